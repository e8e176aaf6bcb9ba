// A test double of the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts, version 1) on the session bus
// given by DBUS_SESSION_BUS_ADDRESS, for desktops whose portal predates it.
//
// It binds every shortcut it is asked for with the trigger the request
// prefers, written as a desktop shows it ("CTRL+ALT+Return" → "Ctrl+Alt+Return"),
// unless --trigger ID=TEXT gives the one "the user picked". Standard output:
// "ready ADDRESS" once it owns the portal's name on the bus at ADDRESS, then "bind ID\tPREFERRED\tDESCRIPTION"
// for each shortcut of a bind request. Standard input: "press ID" emits
// Activated and then Deactivated for that shortcut in every session.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Object path the portal interface is exported on. It is also the prefix of each request and
// session handle built below, and the path press emits its signals from.
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

// The order of the interfaces matters: main registers interfaces[0] on kPath, and CreateSession
// registers interfaces[1] on each new session path. GDBus checks a call against these signatures
// before on_method runs, so the fixed format strings there must be changed together with this
// text.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/><arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}" name="details"/></signal>
  </interface>
</node>)xml";

// One bound shortcut. The trigger is the text shown to the user, not the form the request
// preferred.
struct Shortcut {
  std::string id;
  std::string trigger;
};

// Shared by the D-Bus and input callbacks. They all run from the main loop on one thread, so
// nothing here is locked.
struct State {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* info = nullptr;
  std::map<std::string, std::string> picked;              // id → trigger "the user picked"
  std::map<std::string, std::vector<Shortcut>> sessions;  // session handle → its shortcuts
};

State state;

// "CTRL+ALT+SHIFT+Return" → "Ctrl+Alt+Shift+Return".
std::string shown_trigger(const std::string& preferred) {
  // Only these exact upper-case names are rewritten; any other part is copied as it is, so
  // "LOGO+a" becomes "Super+a".
  static const std::map<std::string, std::string> names = {
      {"CTRL", "Ctrl"}, {"ALT", "Alt"}, {"SHIFT", "Shift"}, {"LOGO", "Super"}, {"NUM", "Num"}};
  std::string out;
  size_t start = 0;
  // The comparison includes the end of the string so that the last part gets its turn. For
  // "CTRL+a" (6 characters) the parts start at 0 and 5, then start becomes 7 and the loop ends.
  while (start <= preferred.size()) {
    size_t end = preferred.find('+', start);
    if (end == std::string::npos) end = preferred.size();
    std::string part = preferred.substr(start, end - start);
    auto it = names.find(part);
    if (!out.empty()) out += "+";
    out += it != names.end() ? it->second : part;
    start = end + 1;
  }
  return out;
}

// Turns a unique bus name into one element of an object path, where neither ":" nor "." may
// appear: ":1.42" becomes "1_42".
std::string sender_part(const char* sender) {
  std::string part = sender + 1;
  for (char& c : part)
    if (c == '.') c = '_';
  return part;
}

// The fallback is used when the key is missing and also when its value is not a string. "&s" only
// borrows the text from options; returning a std::string copies it, so callers may unref options
// afterwards.
std::string option_string(GVariant* options, const char* key, const char* fallback) {
  const char* value = nullptr;
  return g_variant_lookup(options, key, "&s", &value) ? value : fallback;
}

// Builds the a(sa{sv}) value that both the bind and the list answers carry. The type is given up
// front, so an empty vector still makes a valid empty array. The result is a floating reference,
// which the dictionary it is added to takes over.
GVariant* shortcut_list(const std::vector<Shortcut>& shortcuts) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const Shortcut& s : shortcuts) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "trigger_description", g_variant_new_string(s.trigger.c_str()));
    // Passing the inner builder for "a{sv}" also ends it, so it needs no g_variant_builder_end or
    // clear of its own.
    g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &properties);
  }
  return g_variant_builder_end(&list);
}

// The answer goes out on the Request object after the method's reply, as the portal does it.
void respond_later(std::string sender, std::string request, GVariant* results) {
  // Owns copies of everything the idle callback needs, since that runs after respond_later has
  // returned.
  struct Later {
    std::string sender, request;
    GVariant* results;
  };
  // The results arrive as a floating reference; sinking it keeps them alive until the callback
  // drops it.
  auto* later = new Later{std::move(sender), std::move(request), g_variant_ref_sink(results)};
  // The callers queue the method's reply first, and the idle callback can run only once on_method
  // has returned to the loop, so the reply precedes the signal.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* l = static_cast<Later*>(data);
        // Sent to the requesting client alone, with response code 0, which means success. "@a{sv}"
        // takes its own reference to the results, so the unref below releases only the one held by
        // Later.
        g_dbus_connection_emit_signal(state.bus, l->sender.c_str(), l->request.c_str(),
                                      "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(u@a{sv})", 0u, l->results), nullptr);
        g_variant_unref(l->results);
        delete l;
        // Runs once: l is already deleted, so a second call would use freed memory.
        return G_SOURCE_REMOVE;
      },
      later);
}

// The client picks handle_token, so it can work out this path and subscribe to Response before it
// calls. Sender ":1.42" with token "abc" gives "/org/freedesktop/portal/desktop/request/1_42/abc".
std::string request_path(const char* sender, GVariant* options) {
  return std::string(kPath) + "/request/" + sender_part(sender) + "/" + option_string(options, "handle_token", "t");
}

// Handles calls on the portal object and on every session object. A portal method replies at once
// with a request path and delivers its real result through respond_later. Each branch must answer
// the invocation exactly once, or the caller waits until its timeout.
void on_method(GDBusConnection*, const char* sender, const char* path, const char* interface, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  // Close is the only method of this interface, so the method name needs no check. Erasing the
  // entry stops press from emitting for the session; a handle that is already gone is still
  // answered with an empty reply.
  if (std::strcmp(interface, "org.freedesktop.portal.Session") == 0) {
    state.sessions.erase(path);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const std::string name(method);
  if (name == "CreateSession") {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string request = request_path(sender, options);
    const std::string session = std::string(kPath) + "/session/" + sender_part(sender) + "/" +
                                option_string(options, "session_handle_token", "s");
    g_variant_unref(options);
    state.sessions[session] = {};
    static GDBusInterfaceVTable session_vtable{on_method, nullptr, nullptr, {}};
    // Exported before the reply and the Response go out, so the client can call Close as soon as
    // it learns the handle.
    g_dbus_connection_register_object(state.bus, session.c_str(), state.info->interfaces[1], &session_vtable, nullptr,
                                      nullptr, nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // The handle travels as a string here, not as an object path.
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    respond_later(sender, request, g_variant_builder_end(&results));
  } else if (name == "BindShortcuts") {
    const char* session = nullptr;
    GVariant* shortcuts = nullptr;
    const char* parent = nullptr;
    GVariant* options = nullptr;
    // "&" borrows from parameters, while "@" hands over a new reference, so shortcuts and options
    // are unreffed below and the two strings are not.
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
    const std::string request = request_path(sender, options);
    std::vector<Shortcut> bound;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    // Each round yields a new reference to properties, which the end of the loop body releases; id
    // is borrowed.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      const std::string preferred = option_string(properties, "preferred_trigger", "");
      const std::string description = option_string(properties, "description", "");
      // std::endl flushes, so a test reading through a pipe sees the line at once.
      std::cout << "bind " << id << "\t" << preferred << "\t" << description << std::endl;
      auto picked = state.picked.find(id);
      // Text from --trigger is used word for word; only the preferred trigger goes through
      // shown_trigger.
      bound.push_back({id, picked != state.picked.end() ? picked->second : shown_trigger(preferred)});
      g_variant_unref(properties);
    }
    g_variant_unref(shortcuts);
    g_variant_unref(options);
    // Replaces the session's list rather than adding to it: after a second bind only that
    // request's shortcuts remain.
    state.sessions[session] = bound;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", shortcut_list(bound));
    respond_later(sender, request, g_variant_builder_end(&results));
  } else if (name == "ListShortcuts") {
    const char* session = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o@a{sv})", &session, &options);
    const std::string request = request_path(sender, options);
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", shortcut_list(state.sessions[session]));
    respond_later(sender, request, g_variant_builder_end(&results));
  } else {
    // GDBus itself rejects methods absent from kIntrospection, so this is reached only by one
    // declared there without a branch above.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// Needs no look at the property name, since version is the only property declared in
// kIntrospection.
GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
  return g_variant_new_uint32(1);
}

// The id is not looked up in the sessions' lists, so one that nobody bound is emitted as well.
void press(const std::string& id) {
  // Microseconds to milliseconds: 5,000,000 becomes 5000. The type must stay 64 bits wide, because
  // "t" below reads it as a variadic argument.
  const guint64 now = static_cast<guint64>(g_get_monotonic_time() / 1000);
  for (const auto& [session, shortcuts] : state.sessions) {
    for (const char* signal : {"Activated", "Deactivated"}) {
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      // Broadcast from the portal's own path; receivers tell sessions apart by the first argument.
      // The call uses up the options builder, hence a new one for each signal.
      g_dbus_connection_emit_signal(state.bus, nullptr, kPath, kInterface, signal,
                                    g_variant_new("(osta{sv})", session.c_str(), id.c_str(), now, &options), nullptr);
    }
  }
  // Writes the queued signals out before "pressed" is printed, so that line tells the test they
  // have been sent.
  g_dbus_connection_flush_sync(state.bus, nullptr, nullptr);
  std::cout << "pressed " << id << std::endl;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  // A read error ends the program just as the end of input does.
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    std::exit(0);  // the test closed our input: done
  }
  // g_strstrip trims in place, newline included, and returns the same pointer, so line can be
  // freed once text holds the copy.
  std::string text = g_strstrip(line);
  g_free(line);
  // Lines that don't start with "press " are ignored; 6 is the length of that prefix.
  if (text.rfind("press ", 0) == 0) press(text.substr(6));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // Stopping one short of the end guarantees that --trigger has a value to read; as the last
  // argument it is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--trigger") != 0) continue;
    const std::string pick = argv[++i];
    // Splits at the first "=", so the text may contain one: "zoom=Ctrl+=" gives the id "zoom" and
    // the text "Ctrl+=".
    const size_t eq = pick.find('=');
    if (eq != std::string::npos) state.picked[pick.substr(0, eq)] = pick.substr(eq + 1);
  }
  GError* error = nullptr;
  state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (state.bus == nullptr) {
    std::cerr << "no session bus: " << error->message << std::endl;
    return 1;
  }
  // Kept in state because CreateSession needs the session interface from it later.
  state.info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
  g_dbus_connection_register_object(state.bus, kPath, state.info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  // Requested only after the object is exported, so a client that sees the name can call at once.
  // Without queueing, a name already owned leads to the second callback and exit status 1 instead
  // of a silent wait.
  g_bus_own_name_on_connection(
      state.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const char*, gpointer) {
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        std::cout << "ready " << (address != nullptr ? address : "") << std::endl;
      },
      [](GDBusConnection*, const char*, gpointer) {
        std::cerr << "the portal's name is taken on this bus" << std::endl;
        std::exit(1);
      },
      nullptr, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  // G_IO_HUP wakes on_input when the other end closes the pipe, even if no data is left.
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  // Nothing quits this loop; the program ends through std::exit in on_input or in the name-lost
  // callback.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
