// A hot-key backend that records what it is asked and lets a test fire events.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "hotkeys/hotkey_backend.h"

namespace hotkeys::testing {

struct Registration {
  uint32_t key_code;
  uint32_t modifiers;
  HotkeyId id;
};

class FakeBackend : public HotkeyBackend {
 public:
  int32_t install_handler(HotkeyEventKind kind, HotkeyHandler handler) override {
    installed_kinds.push_back(kind);
    if (install_status == kStatusOk) handlers.emplace_back(kind, std::move(handler));
    return install_status;
  }
  int32_t register_hot_key(uint32_t key_code, uint32_t modifiers, HotkeyId id) override {
    registrations.push_back({key_code, modifiers, id});
    auto it = taken.find({key_code, modifiers});
    return it == taken.end() ? kStatusOk : it->second;
  }
  int32_t unregister_hot_key(HotkeyId) override { return kStatusOk; }

  // Delivers an event the way the system would, to the handlers of its kind.
  void fire(const HotkeyEvent& event) {
    for (auto& [kind, handler] : handlers)
      if (kind == event.kind) handler(event);
  }

  int32_t install_status = kStatusOk;
  std::map<std::pair<uint32_t, uint32_t>, int32_t> taken;  // (key code, modifiers) -> status
  std::vector<HotkeyEventKind> installed_kinds;
  std::vector<Registration> registrations;
  std::vector<std::pair<HotkeyEventKind, HotkeyHandler>> handlers;
};

}  // namespace hotkeys::testing
