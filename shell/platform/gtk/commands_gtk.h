#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "command_group.h"
#include "event_group.h"
#include "menu_group.h"
#include "path_group.h"

// The GTK side of the command groups: what needs a window, a web view or the desktop.
namespace morlesk::gtk {

class GtkPlatform;

// The window and web view a label names, or nulls.
struct WindowHandles {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};
WindowHandles find_window(GtkPlatform& platform, std::string_view label);

std::unique_ptr<commands::CommandGroup> make_window_group(GtkPlatform& platform);
std::unique_ptr<commands::CommandGroup> make_webview_group(GtkPlatform& platform);

// Renders menu trees as GMenu models with one application action per item; a chosen
// item goes back to the menu group through `activate`.
std::shared_ptr<commands::MenuPresenter> make_menu_presenter(GtkPlatform& platform,
                                                             std::function<void(std::uint64_t)> activate);

// The user's XDG directories.
std::shared_ptr<const commands::PlatformDirectories> make_directories();

// Runs a page's callback in the page of the window, if that page is still one of ours.
std::shared_ptr<commands::PageCallbacks> make_page_callbacks(GtkPlatform& platform);

}  // namespace morlesk::gtk
