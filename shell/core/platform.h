#pragma once

#include <functional>
#include <string_view>

#include "app_context.h"
#include "config.h"
#include "invoke_key.h"
#include "main_queue.h"
#include "menu_model.h"
#include "result.h"

namespace morlesk {

// What the start-up asks of a native backend. Every call comes from the main thread, in start-up order.
class Platform {
 public:
  virtual ~Platform() = default;

  // The native run time (its event loop must run on this thread), with the queue's waker hooked into it.
  virtual Status create_runtime(const AppContext& context, MainQueue& queue) = 0;
  // The built-in command groups, in their fixed order; the first failure stops the start-up.
  virtual Status register_command_groups(const AppContext& context, const InvokeKey& key) = 0;
  // Installs the menu as the application's main menu.
  virtual Status install_menu(const MenuModel& menu) = 0;
  // The channel for large command answers; then the registered groups are initialised.
  virtual Status register_channel(const AppContext& context) = 0;
  // Runs the event loop and calls `launched` once launching has finished; returns the exit status.
  virtual int run(const std::function<void()>& launched) = 0;
  // Creates and shows a window whose web view opens `url`.
  virtual Status create_window(const config::WindowConfig& window, std::string_view url) = 0;
};

}  // namespace morlesk
