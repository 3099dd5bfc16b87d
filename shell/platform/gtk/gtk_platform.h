#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "glib_holders.h"
#include "page_server.h"
#include "platform.h"
#include "registry.h"

namespace morlesk::gtk {

// One open window. GTK owns the widgets; the record lives as long as the window.
struct WindowRecord {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};
using WindowTable = std::vector<WindowRecord>;

// Hooks for the test host; the program itself sets none of them.
struct Observer {
  std::function<void(std::string_view label)> window_shown;
  std::function<void(std::string_view label, WebKitWebView* view)> page_loaded;
  // When set, replaces launching the default browser.
  std::function<void(std::string_view uri)> open_in_browser;
};

// The GTK 4 + WebKitGTK backend: every GTK and WebKit call of the shell lives behind this class.
class GtkPlatform final : public Platform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  Status create_runtime(const AppContext& context, MainQueue& queue) override;
  Status register_command_groups(const AppContext& context, const InvokeKey& key) override;
  Status install_menu(const MenuModel& menu) override;
  Status register_channel(const AppContext& context) override;
  int run(const std::function<void()>& launched) override;
  Status create_window(const config::WindowConfig& window, std::string_view url) override;

  void set_observer(Observer observer) { observer_ = std::move(observer); }

  // Only the WebDriver test build calls this (automation_main.cpp): once the web context exists,
  // `context_ready` runs, and every window's web view is made controllable by automation.
  void set_automation(std::function<void(GtkPlatform&)> context_ready) { automation_ = std::move(context_ready); }

  // For the command channel: the pieces it hooks into. Valid after create_runtime.
  GtkApplication* application() const { return app_.get(); }
  WebKitWebContext* web_context() const { return web_context_; }
  MainQueue& queue() const { return *queue_; }
  const AppContext& context() const { return *context_; }
  Registry<WindowTable>& windows() { return windows_; }
  // The label of the window that shows `view`, or empty.
  std::string label_of_view(WebKitWebView* view);

 private:
  friend struct PlatformCallbacks;

  void perform(MenuAction action);
  void open_link(std::string_view uri);
  // A hidden window holding a web view related to `opener`, shown when its page is ready.
  GtkWidget* make_sign_in_popup(WebKitWebView* opener);
  void open_in_browser(std::string_view uri);
  void forget_window(GtkWindow* window);
  void end_application();
  GtkWindow* active_window() const;
  WebKitWebView* view_of(GtkWindow* window);
  std::string label_of_window(GtkWindow* window);
  // One field of the first window record that `match` accepts, or an empty value.
  template <class Match, class Field>
  Field find_record(Match match, Field WindowRecord::*field) {
    return windows_.with([&](WindowTable& table) {
      auto found = std::find_if(table.begin(), table.end(), match);
      return found == table.end() ? Field{} : (*found).*field;
    });
  }
  void show_about();

  ObjectRef<GtkApplication> app_;
  WebKitWebContext* web_context_ = nullptr;  // the process-wide default context; not ours to free
  ObjectRef<WebKitSettings> settings_;
  MainQueue* queue_ = nullptr;
  const AppContext* context_ = nullptr;
  const PageServer* page_server_ = nullptr;
  Registry<WindowTable> windows_{"window"};
  std::function<void()> launched_;
  bool launched_once_ = false;
  bool ending_ = false;
  unsigned next_page_window_ = 1;
  Observer observer_;
  std::function<void(GtkPlatform&)> automation_;
};

}  // namespace morlesk::gtk
