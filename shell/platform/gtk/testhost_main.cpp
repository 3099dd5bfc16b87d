// The shell as built for the display tests: the same start-up and backend as the program, plus
// hooks driven by test-only environment variables. The program itself reads none of them.
//
//   MORLESK_TEST_FAULT=<step>  makes one start-up step fail: invoke-key, startup-thread, context,
//                              runtime, command-groups, menu, channel, window, registry.
//   MORLESK_TEST_CONTROL=1     reads JavaScript function bodies from standard input, one per line, and
//                              runs each in the main window's page once it has loaded.
//
// Standard output, one event per line: "shown <label>", "loaded <label> <uri>", "browser <uri>",
// "result <json>", "error <message>".
#include <gio/gunixinputstream.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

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

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Status injected(std::string_view step) { return Error{"injected fault at " + std::string(step)}; }

// Fails the platform step named by MORLESK_TEST_FAULT, forwards everything else.
class FaultyPlatform final : public Platform {
 public:
  FaultyPlatform(GtkPlatform& real, std::string fault) : real_(real), fault_(std::move(fault)) {}

  Status create_runtime(const AppContext& c, MainQueue& q) override {
    return fault_ == "runtime" ? injected(fault_) : real_.create_runtime(c, q);
  }
  Status register_command_groups(const AppContext& c, const InvokeKey& k) override {
    return fault_ == "command-groups" ? injected(fault_) : real_.register_command_groups(c, k);
  }
  Status install_menu(const MenuModel& m) override {
    return fault_ == "menu" ? injected(fault_) : real_.install_menu(m);
  }
  Status register_channel(const AppContext& c) override {
    return fault_ == "channel" ? injected(fault_) : real_.register_channel(c);
  }
  int run(const std::function<void()>& launched) override { return real_.run(launched); }
  Status create_window(const config::WindowConfig& w, std::string_view url) override {
    if (fault_ == "window") return injected(fault_);
    if (fault_ == "registry") poison_window_registry();
    return real_.create_window(w, url);
  }

 private:
  // A thread fails while it holds the window registry's lock.
  void poison_window_registry() {
    std::thread failing([this] {
      try {
        real_.windows().with([](WindowTable&) -> int { throw std::runtime_error("failed mid-update"); });
      } catch (const std::runtime_error&) {
      }
    });
    failing.join();
  }

  GtkPlatform& real_;
  std::string fault_;
};

// Runs JavaScript from standard input in the main window's page.
class Control {
 public:
  void start() {
    auto* raw = g_unix_input_stream_new(0, FALSE);
    input_ = ObjectRef<GDataInputStream>::adopt(g_data_input_stream_new(raw));
    g_object_unref(raw);
    read_next();
  }

  void page_loaded(std::string_view label, WebKitWebView* view) {
    if (label != "main") return;
    main_view_ = view;
    run_waiting();
  }

 private:
  void read_next() {
    g_data_input_stream_read_line_async(input_.get(), G_PRIORITY_DEFAULT, nullptr, &Control::line_read, this);
  }

  static void line_read(GObject* source, GAsyncResult* result, gpointer self) {
    auto& control = *static_cast<Control*>(self);
    GlibMemory<char> line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr));
    if (!line.get()) return;  // end of input
    control.waiting_.emplace_back(line.get());
    control.run_waiting();
    control.read_next();
  }

  void run_waiting() {
    if (!main_view_) return;
    while (!waiting_.empty()) {
      const std::string body = std::move(waiting_.front());
      waiting_.pop_front();
      webkit_web_view_call_async_javascript_function(main_view_, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                     nullptr, &Control::finished, nullptr);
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

  ObjectRef<GDataInputStream> input_;
  WebKitWebView* main_view_ = nullptr;
  std::deque<std::string> waiting_;
};

}  // namespace
}  // namespace morlesk::gtk

int main() {
  using namespace morlesk;
  const std::string fault = gtk::env("MORLESK_TEST_FAULT");

  gtk::GtkPlatform platform;
  gtk::Control control;
  gtk::Observer observer;
  observer.window_shown = [](std::string_view label) { gtk::emit("shown " + std::string(label)); };
  observer.page_loaded = [&](std::string_view label, WebKitWebView* view) {
    gtk::emit("loaded " + std::string(label) + " " + webkit_web_view_get_uri(view));
    control.page_loaded(label, view);
  };
  observer.open_in_browser = [](std::string_view uri) { gtk::emit("browser " + std::string(uri)); };
  platform.set_observer(observer);
  if (gtk::env("MORLESK_TEST_CONTROL") == "1") control.start();

  StartupInputs inputs;
  inputs.build_context = [&]() -> Result<AppContext> {
    if (fault == "context") throw std::runtime_error("injected fault at context");
    return build_app_context(embedded_assets(), stored_policy(), app_icon_rgba());
  };
  if (fault == "invoke-key") {
    inputs.random = [](std::span<std::uint8_t>) { return Status(Error{"injected fault at invoke-key"}); };
  }
  if (fault == "startup-thread") {
    // More stack than any machine can map: the thread cannot be created.
    inputs.startup_stack = std::size_t{1} << 62;
  }
  gtk::FaultyPlatform faulty(platform, fault);
  return run_shell(faulty, inputs);
}
