// Events from the shell to every page listening.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/error.h"

namespace platform {

class Emitter {
 public:
  virtual ~Emitter() = default;
  // Sends the event to all listeners; callable from any thread. Failures are
  // reported by throwing platform::Error; callers that may ignore them do.
  virtual void emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace platform
