#pragma once

#include <span>
#include <string_view>

namespace morlesk {

// The standard behaviours a default menu item can have.
enum class MenuAction {
  About,
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Zoom,
};

// A key with modifiers; `primary` is the platform's command key (Control here). Empty key: no shortcut.
struct Shortcut {
  std::string_view key;
  bool primary = false;
  bool shift = false;
  bool alt = false;
};

struct MenuItem {
  // A separator has no label and no action.
  bool separator = false;
  std::string_view label;
  MenuAction action = MenuAction::About;
  Shortcut shortcut;
};

// How the system treats a whole submenu.
enum class MenuRole { Application, Plain, Window, Help };

struct Submenu {
  std::string_view title;
  MenuRole role;
  std::span<const MenuItem> items;
};

struct MenuModel {
  std::string_view id;
  std::span<const Submenu> menus;
};

// The application's default menu bar, in menu-bar order.
const MenuModel& default_menu();

}  // namespace morlesk
