/*
 * Builds the default menu bar from compile-time constant tables. Small helpers make items and
 * shortcuts, and each submenu's items sit in a static array. The submenus are gathered into one
 * MenuModel, which default_menu() returns by reference. The spans point into these static arrays,
 * so the returned model stays valid for the whole run of the program.
 */
#include "menu_model.h"

#include <array>

#include "config.h"

namespace morlesk {
namespace {

// A separator still needs some action value. About fills the field, and only the separator flag
// marks the item as a separator.
constexpr MenuItem kSeparator{true, {}, MenuAction::About, Shortcut{}};

constexpr MenuItem item(std::string_view label, MenuAction action, Shortcut shortcut = Shortcut{}) {
  return MenuItem{false, label, action, shortcut};
}

// Shortcut fields run in the order key, primary, shift, alt, so primary("q") gives Control+Q on
// this platform.
constexpr Shortcut primary(std::string_view key) { return {key, true, false, false}; }
constexpr Shortcut primary_shift(std::string_view key) { return {key, true, true, false}; }
constexpr Shortcut primary_alt(std::string_view key) { return {key, true, false, true}; }
constexpr Shortcut plain(std::string_view key) { return {key, false, false, false}; }

constexpr std::array kApplicationItems{
    item("About Morlesk Trading Bot", MenuAction::About),
    kSeparator,
    item("Services", MenuAction::Services),
    kSeparator,
    item("Hide Morlesk Trading Bot", MenuAction::Hide, primary("h")),
    item("Hide Others", MenuAction::HideOthers, primary_alt("h")),
    kSeparator,
    item("Quit Morlesk Trading Bot", MenuAction::Quit, primary("q")),
};

constexpr std::array kFileItems{
    item("Close Window", MenuAction::CloseWindow, primary("w")),
};

constexpr std::array kEditItems{
    item("Undo", MenuAction::Undo, primary("z")),
    item("Redo", MenuAction::Redo, primary_shift("z")),
    kSeparator,
    item("Cut", MenuAction::Cut, primary("x")),
    item("Copy", MenuAction::Copy, primary("c")),
    item("Paste", MenuAction::Paste, primary("v")),
    item("Select All", MenuAction::SelectAll, primary("a")),
};

// F11 is this platform's full-screen key.
constexpr std::array kViewItems{
    item("Toggle Full Screen", MenuAction::ToggleFullScreen, plain("F11")),
};

constexpr std::array kWindowItems{
    item("Minimize", MenuAction::Minimize, primary("m")),
    item("Zoom", MenuAction::Zoom),
    kSeparator,
    item("Close Window", MenuAction::CloseWindow, primary("w")),
};

// The Help entry gets an empty item span, so only its title and role are set.
constexpr std::array<Submenu, 6> kMenus{{
    {config::kProductName, MenuRole::Application, kApplicationItems},
    {"File", MenuRole::Plain, kFileItems},
    {"Edit", MenuRole::Plain, kEditItems},
    {"View", MenuRole::Plain, kViewItems},
    {"Window", MenuRole::Window, kWindowItems},
    {"Help", MenuRole::Help, {}},
}};

constexpr MenuModel kDefaultMenu{"default", kMenus};

}  // namespace

const MenuModel& default_menu() { return kDefaultMenu; }

}  // namespace morlesk
