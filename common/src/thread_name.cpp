#include "halcyra/common/thread_name.h"

#include <pthread.h>

namespace common {

void name_this_thread(const std::string& name) {
  // A failure only affects what debuggers show.
  (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace common
