// Display-test helper: the real shell, plus one extra window of its own that
// shows a page of another origin (MORLESK_PROBE_URL) in the shell's web
// context. Function bodies read from standard input run in that page, one per
// line. Standard output: "loaded probe <uri>", "result <json>", "error <message>".
#include <cstdlib>
#include <string>

#include "asset_set.h"
#include "gtk_platform.h"
#include "icon.h"
#include "page_server.h"
#include "script_feed.h"
#include "startup.h"

namespace morlesk::gtk {
namespace {

class Probe {
 public:
  Probe(GtkPlatform& platform, ScriptFeed& feed) : platform_(platform), feed_(feed) {}

  // Made like the shell's own windows, so it gets whatever they get.
  void open(const char* url) {
    if (view_) return;
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(platform_.application()));
    gtk_window_set_title(window, "probe");
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", platform_.web_context(),
                                         "network-session", webkit_network_session_get_default(), nullptr));
    gtk_window_set_child(window, GTK_WIDGET(view_));
    g_signal_connect(view_, "load-changed", G_CALLBACK(&Probe::load_changed), this);
    webkit_web_view_load_uri(view_, url);
    gtk_window_present(window);
  }

 private:
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    emit(std::string("loaded probe ") + webkit_web_view_get_uri(view));
    static_cast<Probe*>(self)->feed_.run_in(view);
  }

  GtkPlatform& platform_;
  ScriptFeed& feed_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace
}  // namespace morlesk::gtk

int main() {
  using namespace morlesk;
  const char* url = std::getenv("MORLESK_PROBE_URL");
  if (!url || !*url) {
    std::fputs("MORLESK_PROBE_URL is not set\n", stderr);
    return 2;
  }
  gtk::GtkPlatform platform;
  gtk::ScriptFeed feed;
  gtk::Probe probe(platform, feed);
  gtk::Observer observer;
  observer.window_shown = [](std::string_view label) { gtk::emit("shown " + std::string(label)); };
  observer.page_loaded = [&](std::string_view label, WebKitWebView* view) {
    gtk::emit("loaded " + std::string(label) + " " + webkit_web_view_get_uri(view));
    if (label == "main") probe.open(url);
  };
  platform.set_observer(observer);
  feed.start();

  StartupInputs inputs;
  inputs.build_context = [] { return build_app_context(embedded_assets(), stored_policy(), app_icon_rgba()); };
  return run_shell(platform, inputs);
}
