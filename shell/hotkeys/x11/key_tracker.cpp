/*
 * Matches key events to grabs using two lists: press() looks the combination up among the grabs
 * and records the key as down, while release() consults only that record. A release therefore
 * matches whatever modifiers are held by then. remove() clears an id from both lists, so a later
 * release cannot report it.
 */
#include "hotkeys/x11/key_tracker.h"

#include <X11/X.h>

#include <algorithm>

namespace hotkeys::x11 {
namespace {

// The eight core modifiers; pointer buttons and keyboard group bits share the state word.
constexpr unsigned kCoreModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}  // namespace

bool KeyTracker::holds(unsigned keycode, unsigned modifiers) const {
  return std::any_of(grabs_.begin(), grabs_.end(),
                     [&](const Grab& g) { return g.keycode == keycode && g.modifiers == modifiers; });
}

std::vector<Grab> KeyTracker::remove(const HotkeyId& id) {
  std::vector<Grab> removed;
  std::erase_if(grabs_, [&](const Grab& g) {
    if (!(g.id == id)) return false;
    removed.push_back(g);
    return true;
  });
  std::erase_if(down_, [&](const Down& d) { return d.id == id; });
  return removed;
}

std::optional<HotkeyId> KeyTracker::press(unsigned keycode, unsigned state) {
  for (const Down& d : down_)
    if (d.keycode == keycode) return std::nullopt;
  // With Num Lock on Mod2, state 0x16 (Control, Caps Lock, Num Lock) reduces to 0x04, which equals
  // a grab stored with ControlMask alone.
  unsigned modifiers = state & kCoreModifiers & ~(ignored_ | LockMask);
  for (const Grab& g : grabs_) {
    if (g.keycode != keycode || g.modifiers != modifiers) continue;
    down_.push_back({keycode, g.id});
    return g.id;
  }
  return std::nullopt;
}

std::optional<HotkeyId> KeyTracker::release(unsigned keycode) {
  for (auto it = down_.begin(); it != down_.end(); ++it) {
    if (it->keycode != keycode) continue;
    HotkeyId id = it->id;
    down_.erase(it);
    return id;
  }
  return std::nullopt;
}

}  // namespace hotkeys::x11
