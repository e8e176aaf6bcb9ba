// Feeds arbitrary bytes to the sign-in receiver's request handler, as any
// local program or web page could, and checks what it answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "halcyra/common/utf8.h"
#include "signin/request.h"

namespace {

// Unlike assert(), this also stops a build with NDEBUG, and the fuzzer records the abort as a
// crash.
void require(bool condition) {
  if (!condition) std::abort();
}

// Text counts as valid when the lossy conversion has nothing to replace.
bool valid_utf8(const std::string& text) { return common::utf8_lossy(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Port and state are fixed, so an input reaches the accepted branch only by carrying exactly
  // this state.
  const signin::RequestOutcome outcome = signin::handle_request(bytes, {49152, "fuzz-state-0123456789"});

  if (outcome.payload) {
    require(outcome.response == signin::kResultAccepted);
    require(valid_utf8(outcome.payload->code) && valid_utf8(outcome.payload->access_token) &&
            valid_utf8(outcome.payload->refresh_token) && valid_utf8(outcome.payload->error));
  } else {
    // Without a payload only the refusal or one of the two pages may come back; an acceptance here
    // aborts.
    require(outcome.response == signin::kResultRefused ||
            outcome.response.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n") ||
            outcome.response.starts_with("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n"));
  }
  // Converting a second time must change nothing. The two calls after it get the raw bytes and
  // only have to return.
  require(valid_utf8(common::utf8_lossy(bytes)));
  (void)signin::request_complete(bytes);
  (void)signin::query_value(bytes, "state");
  return 0;
}
