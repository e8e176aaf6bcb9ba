#include "platform/gtk/web_view.h"

#include <filesystem>
#include <string>
#include <variant>

#include "app/identity.h"
#include "app/ui_bundle.h"
#include "bridge/call.h"
#include "bridge/origin.h"
#include "halcyra/common/log.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/xdg_paths.h"
#include "window/downloads.h"

namespace gtk_shell {
namespace {

void serve_bundle(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const ui_bundle::Asset* asset = ui_bundle::resolve(ui_bundle::embedded_assets(), path ? path : "/");
  if (asset == nullptr) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "The UI bundle has no index.html");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->data, static_cast<gssize>(asset->size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->size));
  std::string type = ui_bundle::mime_type_for(asset->path);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", ui_bundle::kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// WebKit's user-script patterns have no port, so the script is offered to the
// development host on any port; calls are still only answered for the exact
// origin (scheme, host and port) in on_script_message.
std::string dev_pattern(const std::string& dev_url) {
  std::string origin = bridge::origin_of(dev_url);
  if (origin.empty()) return "";
  size_t host = origin.find("://") + 3;
  size_t port = origin.find(':', host);
  return origin.substr(0, port) + "/*";
}

// A small always-on overlay: its page needs a few tens of MiB, so the web and
// network processes give memory back (caches, unused JIT code, decoded
// images) as soon as they hold more than that, instead of at the desktop
// defaults sized for browsers. Neither is ever killed for its size.
WebKitMemoryPressureSettings* overlay_memory_pressure() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 160);            // MiB
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.2);  // of the limit: 32 MiB
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.4);        // 64 MiB
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);            // never
  webkit_memory_pressure_settings_set_poll_interval(settings, 2.0);           // seconds
  return settings;
}

std::string emit_script(const std::string& event, const nlohmann::ordered_json& payload) {
  return "window.__HALCYRA__&&window.__HALCYRA__.__emit(" + js_literal(event) + "," + js_literal(payload) + ")";
}

// What the shell knows about one of the page's downloads, kept on the download itself.
struct PageDownload {
  std::string requested;         // the name the page gave the file
  std::filesystem::path target;  // where it is being written ("" until chosen)
  bool failed = false;           // WebKit still sends "finished" after "failed"
};

constexpr const char* kPageDownloadKey = "halcyra-page-download";

PageDownload& page_download(WebKitDownload* download) {
  return *static_cast<PageDownload*>(g_object_get_data(G_OBJECT(download), kPageDownloadKey));
}

}  // namespace

std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy_from(std::string_view setting) {
  if (setting == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (setting == "always" || setting == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  return std::nullopt;
}

std::string js_literal(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

AppWebView::AppWebView(const WebViewOptions& options, const bridge::Dispatcher& dispatcher, GtkEventLoop& loop)
    : dispatcher_(dispatcher), loop_(loop), dev_url_(options.dev_url) {
  std::string base = options.data_dir.string();
  std::string cache = (options.data_dir / "cache").string();
  WebKitMemoryPressureSettings* pressure = overlay_memory_pressure();
  // The network process's settings are process-wide and apply to those started after this.
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                             "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  // One page from memory, no back-forward cache, small resource caches.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  webkit_web_context_register_uri_scheme(context_, bridge::kBundleScheme, serve_bundle, nullptr, nullptr);
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, bridge::kBundleScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, bridge::kBundleScheme);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  std::string bundle_pattern = std::string(bridge::kBundleOrigin) + "/*";
  std::string dev = dev_pattern(dev_url_);
  const gchar* allow[] = {bundle_pattern.c_str(), dev.empty() ? nullptr : dev.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  g_signal_connect(content_, "script-message-received::halcyra", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(content_, "halcyra");

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                                       "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  // Transparent before the first load, or WebKit keeps an opaque default.
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, !dev_url_.empty());
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, options.acceleration);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

std::string AppWebView::start_url() const { return dev_url_.empty() ? bridge::kBundleIndex : dev_url_; }

void AppWebView::load() { webkit_web_view_load_uri(view_, start_url().c_str()); }

void AppWebView::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean AppWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* view = static_cast<AppWebView*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The overlay only ever shows the app itself; anything else is refused
  // (sign-in pages open in the user's browser through open_external_url).
  bool main_frame = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  if (main_frame && uri != nullptr && bridge::is_app_origin(uri, view->dev_url_)) return FALSE;
  // A file the page saves (a temporary link to a blob it made) is downloaded, never shown.
  if (uri != nullptr && window::is_app_blob(uri, view->dev_url_)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  common::log::warning("web-view", "refused navigation away from the app");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void AppWebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* view = static_cast<AppWebView*>(self);
  // Only the app's own page may call commands, whatever it was navigated to.
  const char* page = webkit_web_view_get_uri(view->view_);
  if (page == nullptr || !bridge::is_app_origin(page, view->dev_url_)) return;
  // Calls arrive as JSON text; anything else did not come from the bridge object.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* json = jsc_value_to_string(value);
  std::string text(json ? json : "");
  g_free(json);
  view->handle_call(text);
}

void AppWebView::handle_call(const std::string& text) {
  std::variant<bridge::Call, bridge::BadCall> parsed = bridge::parse_call(text);
  if (auto* bad = std::get_if<bridge::BadCall>(&parsed)) {
    if (bad->id) {
      reply(*bad->id, {false, bad->text});
    } else {
      // Nobody to answer; the message itself may carry a secret, so only its size is logged.
      common::log::warning("bridge", bad->text + " (" + std::to_string(text.size()) + " bytes); dropped");
    }
    return;
  }
  bridge::Call& call = std::get<bridge::Call>(parsed);
  const double id = call.id;
  dispatcher_.dispatch(call.cmd, call.args, [this, id](const bridge::Reply& r) { reply(id, r); });
}

void AppWebView::reply(double id, const bridge::Reply& r) {
  std::string script = "window.__HALCYRA__&&window.__HALCYRA__.__resolve(" + js_literal(id) + "," +
                       (r.ok ? "true" : "false") + "," + js_literal(r.value) + ")";
  if (loop_.on_loop_thread()) {
    evaluate(script);
  } else {
    loop_.post([this, script] { evaluate(script); });
  }
}

void AppWebView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app::kExecutableName);
  webkit_application_info_set_version(info, common::identity::kVersionMajor, common::identity::kVersionMinor,
                                      common::identity::kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* AppWebView::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<AppWebView*>(self)->view_;
}

void AppWebView::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  // Only the page's own files; anything else was started by something else and is stopped.
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  auto* view = static_cast<AppWebView*>(self);
  if (uri == nullptr || !window::is_app_blob(uri, view->dev_url_)) {
    common::log::warning("downloads", "refused a download that the app's page did not make");
    webkit_download_cancel(download);
    return;
  }
  g_object_set_data_full(G_OBJECT(download), kPageDownloadKey, new PageDownload,
                         [](gpointer record) { delete static_cast<PageDownload*>(record); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), self);
}

gboolean AppWebView::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  PageDownload& record = page_download(download);
  record.requested = suggested != nullptr ? suggested : "";
  std::filesystem::path dir = XdgPaths().download_dir();
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  std::filesystem::path target =
      window::download_destination(dir, suggested != nullptr ? suggested : "", [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(p, ec);
      });
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    common::log::warning("downloads", "the download folder is not a valid path; download cancelled");
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  record.target = target;
  common::log::info("downloads", "saving a file from the page to " + target.string());
  return TRUE;
}

// The page hears how each of its downloads ended: the saved file, or the failure, never both.
void AppWebView::on_download_failed(WebKitDownload* download, GError* error, gpointer self) {
  std::string reason = error != nullptr ? error->message : "";
  common::log::warning("downloads", "a download failed: " + (reason.empty() ? std::string("?") : reason));
  PageDownload& record = page_download(download);
  record.failed = true;
  static_cast<AppWebView*>(self)->send_event(window::kDownloadSavedEvent,
                                             window::download_failed_payload(record.requested, reason));
}

void AppWebView::on_download_finished(WebKitDownload* download, gpointer self) {
  PageDownload& record = page_download(download);
  if (record.failed) return;
  common::log::info("downloads", "download finished: " + record.target.string());
  static_cast<AppWebView*>(self)->send_event(window::kDownloadSavedEvent,
                                             window::download_saved_payload(record.requested, record.target));
}

void AppWebView::send_event(const std::string& event, const nlohmann::ordered_json& payload) {
  evaluate(emit_script(event, payload));
}

void WebViewEmitter::emit(const std::string& event, const nlohmann::ordered_json& payload) {
  std::string script = emit_script(event, payload);
  if (loop_.on_loop_thread()) {
    view_.evaluate(script);
  } else if (!loop_.post([this, script] { view_.evaluate(script); })) {
    throw platform::Error("the event loop has ended");
  }
}

}  // namespace gtk_shell
