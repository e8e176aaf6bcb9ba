// When the web process that draws the overlay ends (a crash, the system's
// out-of-memory killer), the page is loaded again: at once the first time,
// then with growing delays while it keeps ending, so a page that crashes on
// load does not spin the machine.
#pragma once

#include <chrono>
#include <optional>

#include "halcyra/common/backoff.h"

namespace window {

class CrashReload {
 public:
  using Ms = std::chrono::milliseconds;
  // A page that ran this long counts as recovered: the next end starts over.
  static constexpr Ms stable_after{60000};

  // The delay before loading the page again, for an end noticed at `now`
  // (a monotonic time).
  Ms on_terminated(Ms now);

 private:
  common::Backoff backoff_{Ms(500), Ms(30000)};
  std::optional<Ms> last_end_;
};

}  // namespace window
