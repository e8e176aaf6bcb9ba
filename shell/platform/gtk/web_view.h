// The web view that hosts the UI: serves the embedded bundle, injects the
// bridge into the app's own pages, carries calls and replies, sends events.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "platform/emitter.h"
#include "platform/gtk/gtk_event_loop.h"
#include "window/crash_reload.h"

namespace gtk_shell {

struct WebViewOptions {
  bool automation = false;         // allow WebKitWebDriver to drive this view
  std::string dev_url;             // load the UI from this server instead of the bundle
  std::filesystem::path data_dir;  // page storage (local storage, caches)
  // Off by default: measured under Xvfb, compositing through GL (a software
  // renderer where there is no GPU) costs the overlay far more memory than it
  // saves drawing a small, mostly still page. HALCYRA_HARDWARE_ACCELERATION
  // chooses otherwise (see acceleration_policy_from).
  WebKitHardwareAccelerationPolicy acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
};

// HALCYRA_HARDWARE_ACCELERATION: "never", "always" (and the older
// "on-demand", which WebKit 2.50 treats as always); nullopt for anything else.
std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy_from(std::string_view setting);

class AppWebView {
 public:
  AppWebView(const WebViewOptions& options, const bridge::Dispatcher& dispatcher, GtkEventLoop& loop);
  AppWebView(const AppWebView&) = delete;
  AppWebView& operator=(const AppWebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  void load();
  // Runs script in the page; loop thread only.
  void evaluate(const std::string& script);
  // The address a page loaded again after its web process ended: the marker
  // tells the page to take back the session it was showing.
  std::string recovery_url() const;
  // The address the page was loaded from ("" until it loads).
  std::string start_url() const;
  const std::string& dev_origin() const { return dev_url_; }

 private:
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_reload_due(gpointer self);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_download_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_download_finished(WebKitDownload* download, gpointer self);
  // Sends the page one event; loop thread only.
  void send_event(const std::string& event, const nlohmann::ordered_json& payload);
  void handle_call(const std::string& json);
  void reply(double id, const bridge::Reply& reply);

  const bridge::Dispatcher& dispatcher_;
  GtkEventLoop& loop_;
  std::string dev_url_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  window::CrashReload crash_reload_;
  guint reload_source_ = 0;
};

// Events from any thread, delivered to the page on the loop thread.
class WebViewEmitter : public platform::Emitter {
 public:
  WebViewEmitter(AppWebView& view, GtkEventLoop& loop) : view_(view), loop_(loop) {}
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override;

 private:
  AppWebView& view_;
  GtkEventLoop& loop_;
};

// A JSON value as a JavaScript literal: ASCII only, invalid UTF-8 replaced.
std::string js_literal(const nlohmann::ordered_json& value);

}  // namespace gtk_shell
