/*
 * Takes a screenshot by asking the portal over the session bus and waiting for its answer on the
 * calling thread. The method call only starts the request; the result comes later as a Response
 * signal, which on_response stores in an Answer on the caller's stack. A private main context
 * delivers both that signal and the timeout while the wait loop runs, so they share the Answer
 * without a lock. The file named in the answer is then read, deleted and decoded.
 */
#include "platform/portal_desktop.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "halcyra/common/log.h"
#include "screenshot/png_decoder.h"

namespace platform {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// done turns true only for a well-formed response, and code starts at a value that counts as
// failure.
struct Answer {
  bool done = false;
  bool timed_out = false;
  uint32_t code = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                 gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  // A body of another type is ignored and the wait goes on, since unpacking it below would be
  // invalid.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer->code, &results);
  const char* uri = nullptr;
  // "&s" borrows the string from results, so it is copied before the unref.
  if (g_variant_lookup(results, "uri", "&s", &uri)) answer->uri = uri;
  g_variant_unref(results);
  answer->done = true;
}

// No portal on the bus, or one without the Screenshot interface.
bool means_no_portal(const GError* error) {
  // Error codes are numbered per domain, so the same number elsewhere means something different.
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
      return true;
    default:
      return false;
  }
}

// Works out the request's object path before the request exists: sender ":1.42" and token "t" give
// /org/freedesktop/portal/desktop/request/1_42/t.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the ':'
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Reads the file the portal wrote and deletes it: it holds the user's screen.
std::string take_file(const std::string& uri) {
  gchar* name = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (name == nullptr) throw screenshot::DesktopError("The desktop's screenshot is not a local file: " + uri);
  const std::filesystem::path path(name);
  g_free(name);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that did not open is neither good nor at its end, so read becomes false.
  const bool read = in.good() || in.eof();
  in.close();
  std::error_code removed;
  // Deletion comes before the check of read, so a failed read does not leave the picture behind. A
  // failed deletion is only logged.
  if (!std::filesystem::remove(path, removed) || removed)
    common::log::warning("screenshot", "could not delete the desktop's screenshot file " + path.string() + ": " +
                                           (removed ? removed.message() : "it was gone"));
  if (!read || bytes.empty())
    throw screenshot::DesktopError("The desktop's screenshot file could not be read: " + path.string());
  return bytes;
}

// Gives the thread its own main context for one scope. GDBus delivers a signal to the context that
// was thread default when subscribing, so this must be constructed first.
class ThreadContext {
 public:
  ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~ThreadContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

}  // namespace

screenshot::DesktopSnapshot PortalDesktop::capture_main_display(const screenshot::OwnApp&) {
  ThreadContext context;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    // Without a session bus there is no portal to ask; the error says so.
    g_error_free(error);
    throw screenshot::DesktopError(kNoScreenshotPortal);
  }
  const std::string token = "halcyra_screenshot_" + std::to_string(::getpid());
  Answer answer;
  // Listening before the call, so that the answer cannot come first.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, kPortalName, "org.freedesktop.portal.Request", "Response", request_path(bus, token).c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  // g_variant_new consumes the options builder and the call takes over the floating tuple, so
  // neither is freed here.
  GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot",
                                                "Screenshot", g_variant_new("(sa{sv})", "", &options),
                                                G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_object_unref(bus);
    const bool no_portal = means_no_portal(error);
    const bool denied = error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_ACCESS_DENIED;
    // Copied because g_error_free releases the text that the exceptions below still need.
    const std::string message = error->message;
    g_error_free(error);
    if (no_portal) throw screenshot::DesktopError(kNoScreenshotPortal);
    if (denied) throw screenshot::DesktopError(std::string(kScreenshotRefused) + " (" + message + ")");
    throw screenshot::DesktopError("The desktop's Screenshot portal failed: " + message);
  }
  g_variant_unref(reply);

  // The limit starts once the call has returned, so time spent in the call does not count.
  GSource* limit = g_timeout_source_new_seconds(static_cast<guint>(answer_limit_.count()));
  g_source_set_callback(
      limit,
      [](gpointer data) -> gboolean {
        static_cast<Answer*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      &answer, nullptr);
  // Must be the private context, the only one the loop below runs.
  g_source_attach(limit, context.get());
  while (!answer.done && !answer.timed_out) g_main_context_iteration(context.get(), TRUE);
  // The timer and the subscription both point at answer, so they are removed before this function
  // returns or throws.
  g_source_destroy(limit);
  g_source_unref(limit);
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  g_object_unref(bus);

  // Testing done instead of timed_out lets a response that arrives together with the timeout still
  // count.
  if (!answer.done) throw screenshot::DesktopError(kScreenshotNoAnswer);
  // The portal sends 0 for success and 1 when the user cancelled; success without a uri is treated
  // as failure.
  if (answer.code == 1) throw screenshot::DesktopError(kScreenshotRefused);
  if (answer.code != 0 || answer.uri.empty()) throw screenshot::DesktopError(kScreenshotFailed);
  screenshot::DesktopSnapshot snapshot;
  snapshot.screen = screenshot::decode_png(take_file(answer.uri));
  return snapshot;
}

}  // namespace platform
