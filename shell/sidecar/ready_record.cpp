/*
 * Compares an announced protocol number with the expected one and words the mismatch for the user.
 */
#include "sidecar/ready_record.h"

namespace sidecar {

std::string protocol_complaint(uint32_t protocol) {
  if (protocol == kExpectedProtocol) return {};
  return "Audio service protocol " + std::to_string(protocol) + " does not match the app (expected " +
         std::to_string(kExpectedProtocol) + "). Reinstall HalcyraAI.";
}

}  // namespace sidecar
