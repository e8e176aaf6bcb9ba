// Who may talk to the service: the run's token and the app's own origins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace audio_service {

// Compares in time that depends only on the lengths, so the token cannot be
// guessed one character at a time.
bool tokens_equal(std::string_view expected, std::string_view given);

// The decoded value of one query parameter of a request target, if present.
std::optional<std::string> query_parameter(std::string_view target, std::string_view name);

// The path of a request target, without its query.
std::string_view target_path(std::string_view target);

// True for "halcyra://app" and http://127.0.0.1:PORT / http://localhost:PORT
// (the development server and browser preview on loopback).
bool is_app_origin(std::string_view origin);

enum class Access { allowed, bad_token, foreign_origin };

// `origin` is empty when the request carried no Origin header (not a browser page).
Access check_access(std::string_view expected_token, std::string_view target, std::string_view origin);

}  // namespace audio_service
