// Thread names, as debuggers and ps show them.
#pragma once

#include <string>

namespace common {

// Names the calling thread. Linux keeps at most 15 bytes of a thread name, so
// the named threads carry a short form ("audio-supervise", "audio-stdout").
void name_this_thread(const std::string& name);

}  // namespace common
