/*
 * Checks the built-in menu returned by default_menu against a fixed listing. describe flattens
 * each submenu into lines of label plus shortcut, so one comparison covers titles, roles, item
 * order, separators and modifier keys. A second test collects the action of every item that is not
 * a separator, across all menus in menu bar order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_model.h"

namespace morlesk {
namespace {

// One line per item: "label [shortcut]", "-" for a separator.
std::vector<std::string> describe(const Submenu& menu) {
  std::vector<std::string> lines;
  for (const MenuItem& item : menu.items) {
    // A separator prints only "-", whatever label or shortcut it carries.
    if (item.separator) {
      lines.emplace_back("-");
      continue;
    }
    std::string line(item.label);
    // An empty key means there is no shortcut. Modifiers are written in the fixed order Primary,
    // Shift, Alt, so Redo reads "Redo [Primary+Shift+z]" and Hide Others reads "Hide Others
    // [Primary+Alt+h]".
    if (!item.shortcut.key.empty()) {
      line += " [";
      if (item.shortcut.primary) line += "Primary+";
      if (item.shortcut.shift) line += "Shift+";
      if (item.shortcut.alt) line += "Alt+";
      line += std::string(item.shortcut.key) + "]";
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(DefaultMenu, HasTheMenusAndItemsInMenuBarOrderWithTheirShortcuts) {
  const MenuModel& menu = default_menu();
  struct Expected {
    std::string title;
    MenuRole role;
    std::vector<std::string> items;
  };
  const std::vector<Expected> expected{
      {"Morlesk Trading Bot",
       MenuRole::Application,
       {"About Morlesk Trading Bot", "-", "Services", "-", "Hide Morlesk Trading Bot [Primary+h]",
        "Hide Others [Primary+Alt+h]", "-", "Quit Morlesk Trading Bot [Primary+q]"}},
      {"File", MenuRole::Plain, {"Close Window [Primary+w]"}},
      {"Edit",
       MenuRole::Plain,
       {"Undo [Primary+z]", "Redo [Primary+Shift+z]", "-", "Cut [Primary+x]", "Copy [Primary+c]",
        "Paste [Primary+v]", "Select All [Primary+a]"}},
      {"View", MenuRole::Plain, {"Toggle Full Screen [F11]"}},
      {"Window", MenuRole::Window, {"Minimize [Primary+m]", "Zoom", "-", "Close Window [Primary+w]"}},
      {"Help", MenuRole::Help, {}},
  };
  // The size is checked with ASSERT first, so the loop never indexes past the end of either
  // vector.
  ASSERT_EQ(menu.menus.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(menu.menus[i].title, expected[i].title);
    EXPECT_EQ(menu.menus[i].role, expected[i].role) << expected[i].title;
    // Streaming the title after each failure names the menu that differs.
    EXPECT_EQ(describe(menu.menus[i]), expected[i].items) << expected[i].title;
  }
}

TEST(DefaultMenu, EachItemCarriesItsStandardAction) {
  const MenuModel& menu = default_menu();
  std::vector<MenuAction> actions;
  for (const Submenu& submenu : menu.menus) {
    for (const MenuItem& item : submenu.items) {
      if (!item.separator) actions.push_back(item.action);
    }
  }
  using A = MenuAction;
  // Close Window appears twice, once from File and once from Window, because both menus carry it.
  // Separators are skipped, so the list has sixteen actions.
  EXPECT_EQ(actions, (std::vector<MenuAction>{A::About, A::Services, A::Hide, A::HideOthers, A::Quit,
                                              A::CloseWindow, A::Undo, A::Redo, A::Cut, A::Copy, A::Paste,
                                              A::SelectAll, A::ToggleFullScreen, A::Minimize, A::Zoom,
                                              A::CloseWindow}));
}

}  // namespace
}  // namespace morlesk
