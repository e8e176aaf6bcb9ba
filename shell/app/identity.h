// Application identity: the build settings every part of the shell shares.
#pragma once

#ifndef HALCYRA_BUNDLE_ID
#define HALCYRA_BUNDLE_ID "ai.halcyra.glass"
#endif

namespace app {

inline constexpr const char* kProductName = "HalcyraAI";
inline constexpr const char* kExecutableName = "HalcyraGlass";
inline constexpr const char* kVersion = "1.2.11";
inline constexpr const char* kShortDescription = "HalcyraAI desktop companion";
inline constexpr const char* kBundleId = HALCYRA_BUNDLE_ID;
inline constexpr const char* kDevServerUrl = "http://127.0.0.1:8080/";
inline constexpr const char* kMainWindowLabel = "main";

}  // namespace app
