// Display-test helper: the real shell, plus one extra window of its own that
// shows a page of another origin (MORLESK_PROBE_URL) in the shell's web
// context. Function bodies read from standard input run in that page, one per
// line. Standard output: "loaded probe <uri>", "result <json>", "error <message>".
#include <gio/gunixinputstream.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "asset_set.h"
#include "gtk_platform.h"
#include "icon.h"
#include "page_server.h"
#include "startup.h"

namespace morlesk::gtk {
namespace {

void emit(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class Probe {
 public:
  explicit Probe(GtkPlatform& platform) : platform_(platform) {}

  void start_reading() {
    auto* raw = g_unix_input_stream_new(0, FALSE);
    input_ = ObjectRef<GDataInputStream>::adopt(g_data_input_stream_new(raw));
    g_object_unref(raw);
    read_next();
  }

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
    auto& probe = *static_cast<Probe*>(self);
    emit(std::string("loaded probe ") + webkit_web_view_get_uri(view));
    probe.loaded_ = true;
    probe.run_waiting();
  }

  void read_next() {
    g_data_input_stream_read_line_async(input_.get(), G_PRIORITY_DEFAULT, nullptr, &Probe::line_read, this);
  }

  static void line_read(GObject* source, GAsyncResult* result, gpointer self) {
    auto& probe = *static_cast<Probe*>(self);
    GlibMemory<char> line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr));
    if (!line.get()) return;
    probe.waiting_.emplace_back(line.get());
    probe.run_waiting();
    probe.read_next();
  }

  void run_waiting() {
    if (!loaded_) return;
    while (!waiting_.empty()) {
      const std::string body = std::move(waiting_.front());
      waiting_.pop_front();
      webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                     &Probe::finished, nullptr);
    }
  }

  static void finished(GObject* view, GAsyncResult* result, gpointer) {
    ErrorSlot error;
    auto value = ObjectRef<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    if (!value) {
      emit(std::string("error ") + error.message());
      return;
    }
    GlibMemory<char> json(jsc_value_to_json(value.get(), 0));
    emit(std::string("result ") + (json.get() ? json.get() : "undefined"));
  }

  GtkPlatform& platform_;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
  ObjectRef<GDataInputStream> input_;
  std::deque<std::string> waiting_;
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
  gtk::Probe probe(platform);
  gtk::Observer observer;
  observer.window_shown = [](std::string_view label) { gtk::emit("shown " + std::string(label)); };
  observer.page_loaded = [&](std::string_view label, WebKitWebView* view) {
    gtk::emit("loaded " + std::string(label) + " " + webkit_web_view_get_uri(view));
    if (label == "main") probe.open(url);
  };
  platform.set_observer(observer);
  probe.start_reading();

  StartupInputs inputs;
  inputs.build_context = [] { return build_app_context(embedded_assets(), stored_policy(), app_icon_rgba()); };
  return run_shell(platform, inputs);
}
