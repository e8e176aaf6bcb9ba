// Global hot keys on X11: passive key grabs on the root window of a connection
// of our own, read on the GTK loop's thread.
//
// Each combination is grabbed four times, with and without Caps Lock and Num
// Lock, so those locks do not disable the shortcuts. Detectable auto-repeat
// keeps a held key from sending release events until it is really released.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hotkeys/hotkey_backend.h"
#include "hotkeys/x11/glib_fd_watch.h"
#include "hotkeys/x11/key_tracker.h"
#include "hotkeys/x11/keymap.h"

namespace hotkeys::x11 {

class X11HotkeyBackend : public HotkeyBackend {
 public:
  // Takes ownership of the connection and starts reading its events on the
  // default GLib main context.
  explicit X11HotkeyBackend(Display* display);
  ~X11HotkeyBackend() override;
  X11HotkeyBackend(const X11HotkeyBackend&) = delete;
  X11HotkeyBackend& operator=(const X11HotkeyBackend&) = delete;

  int32_t install_handler(HotkeyEventKind kind, HotkeyHandler handler) override;
  int32_t register_hot_key(uint32_t key_code, uint32_t modifiers, HotkeyId id) override;
  int32_t unregister_hot_key(HotkeyId id) override;

  // Handles every event already received or readable without blocking.
  void dispatch_pending();

 private:
  struct Installed {
    HotkeyEventKind kind;
    HotkeyHandler handler;
  };

  // The modifier bit `key` is on in the server's modifier map, else `usual`.
  unsigned modifier_mask_of(KeySym key, unsigned usual) const;
  // The keycode of a key position on this server; nullopt when it has none.
  std::optional<unsigned> keycode_at(const KeyPosition& position) const;
  // The four lock-modifier variants of `modifiers`.
  std::vector<unsigned> with_lock_variants(unsigned modifiers) const;
  void ungrab(unsigned keycode, unsigned modifiers);
  bool is_auto_repeat_release(const XKeyEvent& release);
  void deliver(HotkeyEventKind kind, const HotkeyId& id);

  Display* display_;
  Window root_;
  unsigned num_lock_ = 0;
  unsigned alt_ = Mod1Mask;
  int min_keycode_ = 8;
  int max_keycode_ = 255;
  std::map<std::string, unsigned, std::less<>> key_names_;
  bool detectable_repeat_ = false;
  KeyTracker tracker_;
  std::vector<Installed> handlers_;
  std::unique_ptr<GlibFdWatch> watch_;
};

}  // namespace hotkeys::x11
