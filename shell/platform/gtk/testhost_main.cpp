// The shell as built for the display tests: the same start-up and backend as the program, plus
// hooks driven by test-only environment variables. The program itself reads none of them.
//
//   MORLESK_TEST_FAULT=<step>  makes one start-up step fail: invoke-key, startup-thread, context,
//                              runtime, command-groups, menu, channel, window, registry.
//   MORLESK_TEST_CONTROL=1     reads JavaScript function bodies from standard input, one per line, and
//                              runs each in the main window's page once it has loaded.
//
// Standard output, one event per line: "shown <label>", "loaded <label> <uri>", "browser <uri>",
// "result <json>", "error <message>", and "menubar <title>=<items>|..." each time the menu bar
// that the application's windows show is set (items counted through sections and separators).
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "asset_set.h"
#include "gtk_platform.h"
#include "icon.h"
#include "page_server.h"
#include "script_feed.h"
#include "startup.h"

namespace morlesk::gtk {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Status injected(std::string_view step) { return Error{"injected fault at " + std::string(step)}; }

// What a menu model shows, as GTK draws it: sections flattened into their menu, each entry
// written by `write` (a submenu being one entry).
template <class Write>
void each_entry(GMenuModel* menu, Write&& write) {
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
      each_entry(section, write);
      g_object_unref(section);
    } else {
      write(menu, i);
    }
  }
}

int entries_of(GMenuModel* menu) {
  int count = 0;
  each_entry(menu, [&](GMenuModel*, int) { ++count; });
  return count;
}

void menu_bar_changed(GtkApplication* app, GParamSpec*, gpointer) {
  std::string line = "menubar ";
  if (GMenuModel* bar = gtk_application_get_menubar(app)) {
    bool first = true;
    each_entry(bar, [&](GMenuModel* model, int i) {
      char* title = nullptr;
      g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &title);
      GMenuModel* menu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU);
      line += (first ? "" : "|") + std::string(title ? title : "") + "=" + std::to_string(menu ? entries_of(menu) : 0);
      first = false;
      g_free(title);
      if (menu) g_object_unref(menu);
    });
  }
  emit(line);
}

// Fails the platform step named by MORLESK_TEST_FAULT, forwards everything else.
class FaultyPlatform final : public Platform {
 public:
  FaultyPlatform(GtkPlatform& real, std::string fault) : real_(real), fault_(std::move(fault)) {}

  Status create_runtime(const AppContext& c, MainQueue& q) override {
    if (fault_ == "runtime") return injected(fault_);
    Status status = real_.create_runtime(c, q);
    if (status) g_signal_connect(real_.application(), "notify::menubar", G_CALLBACK(menu_bar_changed), nullptr);
    return status;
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

}  // namespace
}  // namespace morlesk::gtk

int main() {
  using namespace morlesk;
  const std::string fault = gtk::env("MORLESK_TEST_FAULT");

  gtk::GtkPlatform platform;
  gtk::ScriptFeed control;
  gtk::Observer observer;
  observer.window_shown = [](std::string_view label) { gtk::emit("shown " + std::string(label)); };
  observer.page_loaded = [&](std::string_view label, WebKitWebView* view) {
    gtk::emit("loaded " + std::string(label) + " " + webkit_web_view_get_uri(view));
    if (label == "main") control.run_in(view);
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
