// The record the audio service announces once it listens (the contract is
// common::ReadyRecord), and what the shell says about a protocol it does not speak.
#pragma once

#include <cstdint>
#include <string>

#include "halcyra/common/ready_record.h"

namespace sidecar {

inline constexpr uint32_t kExpectedProtocol = common::kReadyProtocol;
using common::parse_ready_record;
using common::ReadyRecord;

// Empty for the expected protocol, otherwise the complaint shown to the user.
std::string protocol_complaint(uint32_t protocol);

}  // namespace sidecar
