// The application as built for WebDriver tests (MORLESK_AUTOMATION=ON): the same start-up,
// pages and backend as the program, and WebKitWebDriver may drive it, but only when the driver
// started it ("--automation" on the command line). The program itself has none of this.
#include <cstring>

#include "asset_set.h"
#include "gtk_platform.h"
#include "icon.h"
#include "page_server.h"
#include "startup.h"

namespace morlesk::gtk {
namespace {

// WebDriver reports no page errors: the page keeps its own list, window.__pageErrors, of every
// uncaught error and unhandled rejection from the moment a document starts.
constexpr const char* kErrorRecorder = R"js((() => {
  const seen = [];
  Object.defineProperty(window, '__pageErrors', { value: seen });
  addEventListener('error', (e) => seen.push(`uncaught ${e.message} (${e.filename}:${e.lineno}:${e.colno})`));
  addEventListener('unhandledrejection', (e) => {
    const reason = e.reason;
    seen.push(`unhandled rejection ${reason && (reason.stack || reason.message) || String(reason)}`);
  });
})();)js";

void record_page_errors(WebKitWebView* view) {
  WebKitUserScript* script =
      webkit_user_script_new(kErrorRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
  // The start page loaded before the session began: load it again, recorded from its start.
  webkit_web_view_reload(view);
}

// The driver's new browsing context is the main window: the app has one page to test.
WebKitWebView* main_view_for_session(WebKitAutomationSession*, gpointer self) {
  auto& platform = *static_cast<GtkPlatform*>(self);
  const std::string main_label(config::kMainWindow.label);
  WebKitWebView* view = platform.windows().with([&](WindowTable& table) -> WebKitWebView* {
    for (const WindowRecord& record : table)
      if (record.label == main_label) return record.view;
    return nullptr;
  });
  if (view) record_page_errors(view);
  return view;
}

void session_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  const std::string name(config::kProductName);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(main_view_for_session), self);
}

void allow_driver(GtkPlatform& platform) {
  WebKitWebContext* context = platform.web_context();
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(session_started), &platform);
}

}  // namespace
}  // namespace morlesk::gtk

int main(int argc, char** argv) {
  using namespace morlesk;
  // The driver starts the program with exactly this argument; anything else runs it undriven.
  const bool driven = argc == 2 && std::strcmp(argv[1], "--automation") == 0;

  gtk::GtkPlatform platform;
  if (driven) platform.set_automation(gtk::allow_driver);
  StartupInputs inputs;
  inputs.build_context = [] {
    return build_app_context(embedded_assets(), stored_policy(), app_icon_rgba());
  };
  return run_shell(platform, inputs);
}
