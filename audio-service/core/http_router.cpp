/*
 * Answers the UI's HTTP requests with JSON. handle_http() checks origin and token first, and only
 * an allowed request reaches route(), which answers preflights, finds the path in a fixed table
 * and runs its handler against ServiceControl. Handlers report bad input by throwing
 * std::invalid_argument, which route() turns into a 400. The CORS and cache headers are added at
 * the end, so handlers need not set them.
 */
#include "core/http_router.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "core/access_policy.h"

namespace audio_service {
namespace {

using nlohmann::json;

HttpResponse reply(int status, const json& body) {
  // Invalid UTF-8 in a string is replaced; with the default handler dump() would throw instead.
  return {status, body.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}
HttpResponse failure(int status, const std::string& message) { return reply(status, json{{"error", message}}); }
HttpResponse ok() { return reply(200, json{{"ok", true}}); }

json body_object(const std::string& body) {
  // Parsing without exceptions marks bad input as discarded, so both failures here leave as
  // invalid_argument and become a 400 with a readable message.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) throw std::invalid_argument("The request body is not valid JSON.");
  if (!parsed.is_object()) throw std::invalid_argument("The request body must be a JSON object.");
  return parsed;
}

struct Route {
  const char* method;
  std::function<HttpResponse(const HttpRequest&, ServiceControl&)> run;
};

// Built on the first call and constant afterwards. A path has one entry and so one method; a new
// route needs only a new entry.
const std::map<std::string, Route>& routes() {
  static const std::map<std::string, Route> table = {
      {"/levels", {"GET", [](const HttpRequest&, ServiceControl& s) { return reply(200, s.levels()); }}},
      {"/audio", {"GET", [](const HttpRequest&, ServiceControl& s) { return reply(200, s.audio_clips()); }}},
      {"/diagnostics", {"GET", [](const HttpRequest&, ServiceControl& s) { return reply(200, s.diagnostics()); }}},
      {"/session/start",
       {"POST",
        [](const HttpRequest&, ServiceControl& s) {
          s.start_session();
          return ok();
        }}},
      {"/session/stop",
       {"POST",
        [](const HttpRequest&, ServiceControl& s) {
          s.stop_session();
          return ok();
        }}},
      {"/levels/watch",
       {"POST",
        [](const HttpRequest& r, ServiceControl& s) {
          json body = body_object(r.body);
          if (!body.contains("seconds") || !body["seconds"].is_number_integer() || body["seconds"].get<int>() < 1 ||
              body["seconds"].get<int>() > max_level_watch_seconds) {
            throw std::invalid_argument("\"seconds\" must be a whole number from 1 to 30.");
          }
          s.watch_levels(body["seconds"].get<int>());
          return ok();
        }}},
      {"/mic_transcription",
       {"POST",
        [](const HttpRequest& r, ServiceControl& s) {
          json body = body_object(r.body);
          // The test for presence comes first, because operator[] on a missing key would insert a
          // null. A number such as 1 or the text "true" is refused.
          if (!body.contains("enabled") || !body["enabled"].is_boolean()) {
            throw std::invalid_argument("\"enabled\" must be true or false.");
          }
          s.set_mic_transcription(body["enabled"].get<bool>());
          return ok();
        }}},
      {"/language",
       {"POST",
        [](const HttpRequest& r, ServiceControl& s) {
          json body = body_object(r.body);
          // Only the type is checked here; an empty string is passed on to the service.
          if (!body.contains("language") || !body["language"].is_string()) {
            throw std::invalid_argument("\"language\" must be a string.");
          }
          s.set_language(body["language"].get<std::string>());
          return ok();
        }}},
      {"/clear",
       {"POST",
        [](const HttpRequest&, ServiceControl& s) {
          s.clear();
          return ok();
        }}},
      {"/flush",
       {"POST",
        [](const HttpRequest&, ServiceControl& s) {
          s.flush();
          return ok();
        }}},
      {"/reconnect",
       {"POST",
        [](const HttpRequest&, ServiceControl& s) {
          s.reconnect();
          return ok();
        }}},
  };
  return table;
}

// The UI's JSON bodies carry Content-Type; its requests are made with caching
// disabled, for which the web engine adds Cache-Control and Pragma.
constexpr const char* allowed_request_headers = "Content-Type, Cache-Control, Pragma";
constexpr const char* preflight_max_age_s = "600";

HttpResponse route(const HttpRequest& request, ServiceControl& service) {
  // Answered before the path lookup, so a preflight gets 204 for unknown paths too. It has already
  // passed check_access(), which means its target must carry the token like any other request.
  if (request.method == "OPTIONS") {
    HttpResponse response{204, "", {}};
    response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    response.headers.emplace_back("Access-Control-Allow-Headers", allowed_request_headers);
    response.headers.emplace_back("Access-Control-Max-Age", preflight_max_age_s);
    return response;
  }
  // The query has to be cut off for the exact lookup: "/levels?token=x" finds "/levels", while
  // "/levels/" is not found.
  auto found = routes().find(std::string(target_path(request.target)));
  if (found == routes().end()) return failure(404, "Not found.");
  if (request.method != found->second.method) {
    HttpResponse response = failure(405, "Use " + std::string(found->second.method) + " for this path.");
    // HTTP requires a 405 to name the allowed methods in this header.
    response.headers.emplace_back("Allow", found->second.method);
    return response;
  }
  // Only invalid_argument is taken as the client's mistake. Other exceptions from the service pass
  // through to the caller of handle_http().
  try {
    return found->second.run(request, service);
  } catch (const std::invalid_argument& e) {
    return failure(400, e.what());
  }
}

}  // namespace

HttpResponse handle_http(const HttpRequest& request, const std::string& token, ServiceControl& service) {
  // A foreign origin gets no Access-Control-Allow-Origin, so a browser keeps even the error text
  // from that page.
  switch (check_access(token, request.target, request.origin)) {
    case Access::foreign_origin:
      return failure(403, "This origin may not use the audio service.");
    case Access::bad_token: {
      HttpResponse response = failure(401, "Invalid or missing token.");
      // Let the app's own page read the refusal.
      if (!request.origin.empty()) response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
      response.headers.emplace_back("Vary", "Origin");
      return response;
    }
    case Access::allowed:
      break;
  }
  HttpResponse response = route(request, service);
  // The origin is echoed back, which is sound only because check_access() has accepted it by now.
  // Requests without an Origin header need no such permission.
  if (!request.origin.empty()) response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
  // The answer differs by origin, so a cache must not reuse one origin's answer for another.
  response.headers.emplace_back("Vary", "Origin");
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

}  // namespace audio_service
