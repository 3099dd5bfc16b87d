#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "menu_model.h"
#include "result.h"

namespace morlesk::gtk {

// "<Control><Shift>z" for Primary+Shift+z; empty when the item has no shortcut.
std::string accelerator(const Shortcut& shortcut);

// Renders the menu as the application's menu bar, with one application action per item that
// calls `perform`.
Status install_menu_bar(GtkApplication* app, const MenuModel& menu, const std::function<void(MenuAction)>& perform);

}  // namespace morlesk::gtk
