// Which grabbed combination a key event belongs to. Pure bookkeeping over X
// key codes and modifier states, so it can be tested without a server.
//
// A hot key goes down with a press of its key while exactly its modifiers are
// held (Caps Lock and Num Lock do not count), and comes up with the release of
// that key, whatever happened to the modifiers in between: people often let go
// of Control first. Further presses while it is down are auto-repeat.
#pragma once

#include <optional>
#include <vector>

#include "hotkeys/hotkey_backend.h"

namespace hotkeys::x11 {

struct Grab {
  HotkeyId id;
  unsigned keycode = 0;
  unsigned modifiers = 0;  // X modifier mask without the lock modifiers
};

class KeyTracker {
 public:
  // Bits of an event's state that never decide a match (Lock, Num Lock).
  void set_ignored_modifiers(unsigned mask) { ignored_ = mask; }

  void add(const Grab& grab) { grabs_.push_back(grab); }
  bool holds(unsigned keycode, unsigned modifiers) const;
  // Forgets every grab with this id (and a press of it in progress); returns them.
  std::vector<Grab> remove(const HotkeyId& id);
  const std::vector<Grab>& grabs() const { return grabs_; }

  // The hot key a key press starts; nullopt for other keys and for repeats.
  std::optional<HotkeyId> press(unsigned keycode, unsigned state);
  // The hot key a key release ends; nullopt when none was down on that key.
  std::optional<HotkeyId> release(unsigned keycode);

 private:
  struct Down {
    unsigned keycode;
    HotkeyId id;
  };
  std::vector<Grab> grabs_;
  std::vector<Down> down_;
  unsigned ignored_ = 0;
};

}  // namespace hotkeys::x11
