/*
 * Talks to the desktop portal over D-Bus through a chain of asynchronous steps. A Session gets the
 * bus, creates a portal session, subscribes to its signals and then binds the shortcuts; each step
 * starts the next from its answer. A failed step ends the chain through fail, which reports the
 * error as the bind outcome. After a successful bind, the same object keeps turning portal signals
 * into key and changed callbacks.
 */
#include "hotkeys/portal/portal_shortcut_service.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace hotkeys::portal {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Takes ownership of the error and frees it, so callers must not use it afterwards. The message is
// copied first because it lives inside the error.
std::string error_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// Expects a non-zero code: callers treat 0 as success and never pass it here.
std::string response_text(uint32_t code) {
  return code == 1 ? "the request was cancelled"
                   : "the desktop ended the request (response " + std::to_string(code) + ")";
}

// a(sa{sv}) → the ids and the triggers the desktop shows for them.
std::vector<BoundShortcut> read_shortcuts(GVariant* list) {
  std::vector<BoundShortcut> shortcuts;
  // A null or wrongly typed list gives an empty result, so callers can pass on whatever the lookup
  // returned.
  if (list == nullptr || !g_variant_is_of_type(list, G_VARIANT_TYPE("a(sa{sv})"))) return shortcuts;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* id = nullptr;
  GVariant* properties = nullptr;
  // The id is borrowed from the list, while the @ format hands out a new reference to the
  // properties on each round, which is why the loop releases it.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    const char* trigger = nullptr;
    BoundShortcut shortcut{id, {}};
    // A shortcut without a trigger description is still kept, with an empty text. The assignment
    // copies the borrowed string before the properties are released.
    if (g_variant_lookup(properties, "trigger_description", "&s", &trigger)) shortcut.trigger_description = trigger;
    shortcuts.push_back(std::move(shortcut));
    g_variant_unref(properties);
  }
  return shortcuts;
}

// One portal session, alive for the rest of the process once started.
class Session {
 public:
  Session(std::vector<PortalShortcut> shortcuts, ServiceCallbacks callbacks)
      : shortcuts_(std::move(shortcuts)), callbacks_(std::move(callbacks)) {}

  // Passes this as callback data, so the object must stay at the same address and alive until the
  // bus answers, and beyond that for its signals.
  void start() { g_bus_get(G_BUS_TYPE_SESSION, nullptr, &Session::on_bus, this); }

 private:
  using ResponseHandler = void (Session::*)(uint32_t code, GVariant* results);

  // Ties one portal call to the step that handles its answer. It is allocated per call and serves
  // as user data for both the method reply and the Response signal; on_response frees it, or
  // on_called when the call itself fails.
  struct Pending {
    Session* session;
    ResponseHandler handler;
    guint subscription = 0;
  };

  // Reports at most one failure, and none once the binding has succeeded, because on_bound sets
  // the same flag.
  void fail(std::string error) {
    if (finished_) return;
    finished_ = true;
    callbacks_.bound(BindOutcome{false, {}, std::move(error)});
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Session*>(data);
    GError* error = nullptr;
    self->bus_ = g_bus_get_finish(result, &error);
    // The error text is built before fail runs, and error_text also frees the GError.
    if (self->bus_ == nullptr) return self->fail("no session bus: " + error_text(error));
    self->create_session();
  }

  // The portal answers through a Request object whose path follows from our
  // bus name and the token we choose; we listen on it before calling, so the
  // answer cannot come first.
  std::string next_token() { return "halcyra" + std::to_string(++tokens_); }

  // The bus connection must exist by now. With the unique name :1.42 and the token halcyra1 the
  // path ends in /request/1_42/halcyra1: the colon is skipped and dots become underscores, since
  // an object path element cannot contain them.
  std::string request_path(const std::string& token) const {
    std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  // The token must be the one already placed in the options as handle_token, otherwise the
  // subscription listens on a path the portal does not use. A floating parameters variant is
  // consumed by the D-Bus call, so callers do not release it.
  void call(const char* method, GVariant* parameters, const std::string& token, ResponseHandler handler) {
    auto* pending = new Pending{this, handler};
    pending->subscription = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kRequestInterface, "Response", request_path(token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Session::on_response, pending, nullptr);
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &Session::on_called, pending);
  }

  // Success here just means the portal accepted the request; the result itself arrives in
  // on_response, so pending is left untouched. On an error no answer is expected, so the
  // subscription goes first, then the pending record it points to.
  static void on_called(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
      g_dbus_connection_signal_unsubscribe(pending->session->bus_, pending->subscription);
      Session* session = pending->session;
      delete pending;
      return session->fail(error_text(error));
    }
    g_variant_unref(reply);
  }

  static void on_response(GDBusConnection* bus, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    // A reply of unexpected shape keeps this non-zero code and null results, so the handler takes
    // its failure path.
    uint32_t code = 2;
    GVariant* results = nullptr;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
      g_variant_get(parameters, "(u@a{sv})", &code, &results);
    // A request is answered once, so its subscription ends here. Session and handler are copied
    // out before the record is deleted, as the handler may start the next call with a record of
    // its own.
    g_dbus_connection_signal_unsubscribe(bus, pending->subscription);
    Session* session = pending->session;
    ResponseHandler handler = pending->handler;
    delete pending;
    (session->*handler)(code, results);
    // The results live until the handler returns, so a handler must copy whatever it keeps.
    if (results != nullptr) g_variant_unref(results);
  }

  // Two tokens go out: handle_token names the request object whose Response is awaited, and
  // session_handle_token is the name asked for the session itself.
  void create_session() {
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("halcyra_shortcuts"));
    call("CreateSession", g_variant_new("(a{sv})", &options), token, &Session::on_session);
  }

  // Second step of the chain: takes the session handle from the answer, subscribes to the signals
  // and goes on to bind.
  void on_session(uint32_t code, GVariant* results) {
    if (code != 0) return fail("creating the shortcut session: " + response_text(code));
    const char* handle = nullptr;
    GVariant* value = results != nullptr ? g_variant_lookup_value(results, "session_handle", nullptr) : nullptr;
    // The handle is accepted as a plain string or as an object path. In both cases it must also be
    // a valid path, because bind_shortcuts sends it with the object path type, which needs one.
    if (value != nullptr &&
        (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)))
      handle = g_variant_get_string(value, nullptr);
    if (handle == nullptr || !g_variant_is_object_path(handle)) {
      if (value != nullptr) g_variant_unref(value);
      return fail("the portal answered without a session");
    }
    // Copied before the value is released, since the handle pointer refers to memory inside it.
    session_handle_ = handle;
    g_variant_unref(value);
    // Signals of every session of ours arrive on the portal object; ours is picked by its handle.
    g_dbus_connection_signal_subscribe(bus_, kPortalName, kShortcutsInterface, nullptr, kPortalPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &Session::on_signal, this, nullptr);
    // Runs after the signal subscription, so no activation sent once the shortcuts are bound is
    // missed.
    bind_shortcuts();
  }

  // Builds an array with one entry per shortcut: its id and a dictionary holding the description
  // and preferred trigger. Adding the inner builder to the list ends it, and creating the call's
  // tuple ends the outer ones, so none needs clearing.
  void bind_shortcuts() {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const PortalShortcut& shortcut : shortcuts_) {
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                            g_variant_new_string(shortcut.preferred_trigger.c_str()));
      g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &properties);
    }
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // The empty string fills the portal's parent window argument: no window is named.
    call("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_handle_.c_str(), &list, "", &options), token,
         &Session::on_bound);
  }

  void on_bound(uint32_t code, GVariant* results) {
    if (code != 0) return fail("binding the shortcuts: " + response_text(code));
    GVariant* list =
        results != nullptr ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
    // The portal may bind fewer shortcuts than were asked for, even none, and this still counts as
    // success. The caller compares the list with its own table.
    std::vector<BoundShortcut> bound = read_shortcuts(list);
    if (list != nullptr) g_variant_unref(list);
    // Set before the callback so that a later fail cannot report a second outcome.
    finished_ = true;
    callbacks_.bound(BindOutcome{true, std::move(bound), {}});
  }

  // Receives every signal of the shortcuts interface, because the subscription names no member.
  // Each branch checks the parameter type before unpacking, as g_variant_get requires a matching
  // format, and signals with other names are ignored.
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* member,
                        GVariant* parameters, gpointer data) {
    auto* self = static_cast<Session*>(data);
    const std::string_view name(member);
    if (name == "Activated" || name == "Deactivated") {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
      const char* session = nullptr;
      const char* id = nullptr;
      g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
      // Signals carrying another session's handle are dropped. The session and id pointers are
      // borrowed from the parameters, so the callback gets an id valid just for the duration of
      // the call.
      if (self->session_handle_ != session) return;
      self->callbacks_.key(id, name == "Activated" ? HotkeyEventKind::pressed : HotkeyEventKind::released);
    } else if (name == "ShortcutsChanged") {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
      const char* session = nullptr;
      GVariant* list = nullptr;
      g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &list);
      // The list was unpacked as a new reference, so it is released whether or not the session
      // matched.
      if (self->session_handle_ == session) self->callbacks_.changed(read_shortcuts(list));
      g_variant_unref(list);
    }
  }

  std::vector<PortalShortcut> shortcuts_;
  ServiceCallbacks callbacks_;
  GDBusConnection* bus_ = nullptr;
  // Empty until on_session stores it, which happens before the signal subscription that compares
  // against it.
  std::string session_handle_;
  // Numbers the requests, so each gets its own token and with it its own response path.
  unsigned tokens_ = 0;
  bool finished_ = false;
};

}  // namespace

void PortalShortcutService::bind(std::vector<PortalShortcut> shortcuts, ServiceCallbacks callbacks) {
  // Lives for the process: the shortcuts stay bound while the session exists.
  auto* session = new Session(std::move(shortcuts), std::move(callbacks));
  session->start();
}

}  // namespace hotkeys::portal
