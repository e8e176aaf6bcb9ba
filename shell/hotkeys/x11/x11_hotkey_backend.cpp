#include "hotkeys/x11/x11_hotkey_backend.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <exception>
#include <string>

#include "halcyra/common/log.h"
#include "hotkeys/x11/error_trap.h"
#include "hotkeys/x11/keymap.h"

namespace hotkeys::x11 {
namespace {

// The server's keycode for every XKB key name, e.g. "AE12" -> 21.
std::map<std::string, unsigned, std::less<>> read_key_names(Display* display) {
  std::map<std::string, unsigned, std::less<>> names;
  XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (keyboard == nullptr) return names;
  if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr &&
      keyboard->names->keys != nullptr) {
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
      const char* name = keyboard->names->keys[code].name;
      std::string text(name, strnlen(name, XkbKeyNameLength));
      if (!text.empty()) names.emplace(std::move(text), static_cast<unsigned>(code));
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return names;
}

}  // namespace

X11HotkeyBackend::X11HotkeyBackend(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display_, True, &supported);
  // Without it a held key sends release/press pairs; is_auto_repeat_release
  // then tells them apart from a real release.
  detectable_repeat_ = supported == True;
  if (!detectable_repeat_) common::log::warning("hotkeys", "the X server has no detectable auto-repeat");
  num_lock_ = modifier_mask_of(XK_Num_Lock, Mod2Mask);
  alt_ = modifier_mask_of(XK_Alt_L, Mod1Mask);
  key_names_ = read_key_names(display_);
  if (key_names_.empty()) common::log::warning("hotkeys", "the X server names no keys; assuming evdev keycodes");
  XDisplayKeycodes(display_, &min_keycode_, &max_keycode_);
  tracker_.set_ignored_modifiers(LockMask | num_lock_);
  watch_ = std::make_unique<GlibFdWatch>(ConnectionNumber(display_), [this] { dispatch_pending(); });
}

X11HotkeyBackend::~X11HotkeyBackend() {
  watch_.reset();
  // Closing the connection releases every grab it holds.
  XCloseDisplay(display_);
}

unsigned X11HotkeyBackend::modifier_mask_of(KeySym key, unsigned usual) const {
  // Num Lock is Mod2 and Alt is Mod1 on nearly every keyboard map, but the map decides.
  unsigned mask = usual;
  KeyCode keycode = XKeysymToKeycode(display_, key);
  XModifierKeymap* map = XGetModifierMapping(display_);
  if (map == nullptr || keycode == 0) {
    if (map != nullptr) XFreeModifiermap(map);
    return mask;
  }
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == keycode) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

std::optional<unsigned> X11HotkeyBackend::keycode_at(const KeyPosition& position) const {
  auto named = key_names_.find(position.xkb_name);
  unsigned keycode = named != key_names_.end() ? named->second : position.x_keycode();
  if (keycode < static_cast<unsigned>(min_keycode_) || keycode > static_cast<unsigned>(max_keycode_))
    return std::nullopt;
  return keycode;
}

std::vector<unsigned> X11HotkeyBackend::with_lock_variants(unsigned modifiers) const {
  return {modifiers, modifiers | LockMask, modifiers | num_lock_, modifiers | LockMask | num_lock_};
}

int32_t X11HotkeyBackend::install_handler(HotkeyEventKind kind, HotkeyHandler handler) {
  handlers_.push_back({kind, std::move(handler)});
  return kStatusOk;
}

int32_t X11HotkeyBackend::register_hot_key(uint32_t key_code, uint32_t modifiers, HotkeyId id) {
  std::optional<KeyPosition> position = key_position_for_macos_key(key_code);
  std::optional<unsigned> x_modifiers = x_modifiers_for(modifiers, alt_);
  if (!position || !x_modifiers) return kStatusUnsupportedKey;
  std::optional<unsigned> found = keycode_at(*position);
  if (!found) return kStatusUnsupportedKey;  // not on this keyboard
  const unsigned keycode = *found;
  if (tracker_.holds(keycode, *x_modifiers)) return kStatusHotKeyTaken;

  ErrorTrap trap(display_);
  for (unsigned variant : with_lock_variants(*x_modifiers))
    XGrabKey(display_, keycode, variant, root_, False, GrabModeAsync, GrabModeAsync);
  if (std::optional<unsigned char> error = trap.sync_and_take_error()) {
    // Keep none of the variants: a half-grabbed combination would work only
    // with some lock keys on.
    ungrab(keycode, *x_modifiers);
    trap.sync_and_take_error();
    return *error == BadAccess ? kStatusHotKeyTaken : kStatusHotKeyRefused;
  }
  tracker_.add({id, keycode, *x_modifiers});
  return kStatusOk;
}

void X11HotkeyBackend::ungrab(unsigned keycode, unsigned modifiers) {
  // Ungrabbing only ever releases this connection's own grabs.
  for (unsigned variant : with_lock_variants(modifiers))
    XUngrabKey(display_, static_cast<int>(keycode), variant, root_);
}

int32_t X11HotkeyBackend::unregister_hot_key(HotkeyId id) {
  std::vector<Grab> removed = tracker_.remove(id);
  if (removed.empty()) return kStatusUnknownHotKey;
  // Trapped, so that an error here never reaches the toolkit's handler.
  ErrorTrap trap(display_);
  for (const Grab& grab : removed) ungrab(grab.keycode, grab.modifiers);
  return trap.sync_and_take_error() ? kStatusHotKeyRefused : kStatusOk;
}

bool X11HotkeyBackend::is_auto_repeat_release(const XKeyEvent& release) {
  // A repeat shows up as a release directly followed by a press of the same
  // key with the same server time. Only a guess: typed input (XTest) can do
  // the same, so it is used only when the server cannot tell us.
  if (detectable_repeat_) return false;
  if (XEventsQueued(display_, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(display_, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

void X11HotkeyBackend::dispatch_pending() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress) {
      if (std::optional<HotkeyId> id = tracker_.press(event.xkey.keycode, event.xkey.state))
        deliver(HotkeyEventKind::pressed, *id);
    } else if (event.type == KeyRelease && !is_auto_repeat_release(event.xkey)) {
      if (std::optional<HotkeyId> id = tracker_.release(event.xkey.keycode)) deliver(HotkeyEventKind::released, *id);
    }
  }
}

void X11HotkeyBackend::deliver(HotkeyEventKind kind, const HotkeyId& id) {
  HotkeyEvent event{kind, id};
  // A copy: a handler may install or unregister while we go through them.
  std::vector<Installed> handlers = handlers_;
  for (const Installed& installed : handlers) {
    if (installed.kind != kind) continue;
    try {
      installed.handler(event);
    } catch (const std::exception& e) {
      // Nothing may unwind into Xlib and GLib, which called us.
      common::log::error("hotkeys", std::string("a shortcut handler failed: ") + e.what());
    }
  }
}

}  // namespace hotkeys::x11
