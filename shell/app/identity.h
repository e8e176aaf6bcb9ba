// Application identity: the build settings every part of the shell shares.
#pragma once

#include "halcyra/common/identity.h"

namespace app {

inline constexpr const char* kProductName = common::identity::kProductName;
inline constexpr const char* kExecutableName = common::identity::kExecutableName;
inline constexpr const char* kVersion = common::identity::kVersion;
inline constexpr const char* kShortDescription = "HalcyraAI desktop companion";
inline constexpr const char* kBundleId = common::identity::kBundleId;
inline constexpr const char* kDevServerUrl = "http://127.0.0.1:8080/";
inline constexpr const char* kMainWindowLabel = "main";

}  // namespace app
