// The seam to the system's global hot keys, shaped like the Carbon event
// manager: install a callback for pressed and/or released hot keys, then
// register key combinations under an identifier. Every call returns a status:
// 0 for success, a negative value otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace hotkeys {

// Statuses shared by every backend.
inline constexpr int32_t kStatusOk = 0;
// An unsupported key or modifier combination (Carbon's paramErr).
inline constexpr int32_t kStatusUnsupportedKey = -50;
// The combination is already held by another client (Carbon's eventHotKeyExistsErr).
inline constexpr int32_t kStatusHotKeyTaken = -9878;
// The system refused the registration for another reason (Carbon's eventHotKeyInvalidErr).
inline constexpr int32_t kStatusHotKeyRefused = -9879;
// No identifier registered under these values.
inline constexpr int32_t kStatusUnknownHotKey = -9877;
// This session offers no way to grab keys system-wide (no display to talk to).
inline constexpr int32_t kStatusNoDisplay = -9890;
// A Wayland session: X11 grabs through XWayland only see keys while one of our
// own windows has focus, so they would look registered and never fire.
inline constexpr int32_t kStatusWaylandSession = -9891;

struct HotkeyId {
  uint32_t signature = 0;
  uint32_t id = 0;
  bool operator==(const HotkeyId&) const = default;
};

enum class HotkeyEventKind { pressed, released };

struct HotkeyEvent {
  HotkeyEventKind kind = HotkeyEventKind::released;
  // nullopt when the event's identifier cannot be read.
  std::optional<HotkeyId> id;
};

// Returns the status the callback reports for the event.
using HotkeyHandler = std::function<int32_t(const HotkeyEvent&)>;

class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  // Calls `handler` on the event-loop thread for every event of `kind`.
  virtual int32_t install_handler(HotkeyEventKind kind, HotkeyHandler handler) = 0;
  // `key_code` is a macOS key code, `modifiers` a Carbon modifier mask.
  virtual int32_t register_hot_key(uint32_t key_code, uint32_t modifiers, HotkeyId id) = 0;
  virtual int32_t unregister_hot_key(HotkeyId id) = 0;
};

// A backend for a session where hot keys cannot work: every call fails with
// the one status that says why.
class UnavailableBackend : public HotkeyBackend {
 public:
  explicit UnavailableBackend(int32_t status) : status_(status) {}
  int32_t install_handler(HotkeyEventKind, HotkeyHandler) override { return status_; }
  int32_t register_hot_key(uint32_t, uint32_t, HotkeyId) override { return status_; }
  int32_t unregister_hot_key(HotkeyId) override { return status_; }

 private:
  int32_t status_;
};

}  // namespace hotkeys
