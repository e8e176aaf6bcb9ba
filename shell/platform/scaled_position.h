// The toolkit places windows in logical units; the shell's rules use physical
// pixels. At a scale of 2 a window can only stand on even physical pixels, so
// a move by one pixel cannot show, but it must not be lost or doubled either:
// the physical position asked for is remembered for as long as the window
// stays where it was put, and further moves start from it.
#pragma once

#include <optional>

#include "platform/window.h"

namespace platform {

class ScaledPosition {
 public:
  // The logical position to give the toolkit for `physical` (rounded down).
  Position to_logical(Position physical, int scale);
  // The physical position of a window the toolkit reports at `logical`.
  Position to_physical(Position logical, int scale) const;

 private:
  struct Placed {
    Position physical;
    Position logical;
    int scale;
  };
  std::optional<Placed> placed_;
};

}  // namespace platform
