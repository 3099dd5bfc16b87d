/*
 * Turns the shell's menu model into a GTK menu bar. Each kept item becomes an "app."-prefixed
 * action on the application, wired to the shared `perform` callback, and an entry in a GMenu
 * section; separators split a submenu into sections. Items that have no meaning on this desktop
 * are dropped, and so are submenus left with nothing in them. Editing shortcuts appear only as an
 * attribute on their entry. All other shortcuts are gathered and set as application accelerators
 * once the whole bar is built, and the bar is then handed to the application.
 */
#include "menu_bar.h"

#include <map>
#include <string_view>

#include "glib_holders.h"

namespace morlesk::gtk {
namespace {

std::string_view action_name(MenuAction action) {
  switch (action) {
    case MenuAction::About: return "about";
    case MenuAction::Services: return "services";
    case MenuAction::Hide: return "hide";
    case MenuAction::HideOthers: return "hide-others";
    case MenuAction::Quit: return "quit";
    case MenuAction::CloseWindow: return "close-window";
    case MenuAction::Undo: return "undo";
    case MenuAction::Redo: return "redo";
    case MenuAction::Cut: return "cut";
    case MenuAction::Copy: return "copy";
    case MenuAction::Paste: return "paste";
    case MenuAction::SelectAll: return "select-all";
    case MenuAction::ToggleFullScreen: return "toggle-full-screen";
    case MenuAction::Minimize: return "minimize";
    case MenuAction::Zoom: return "zoom";
  }
  // Reached only for a value outside the listed enumerators; all such values share the name
  // "unknown", so only the first of them gets an action.
  return "unknown";
}

// The system menu has nothing to stand for these on this platform: there is no Services menu,
// and the desktop has no "hide the other applications".
bool has_no_meaning_here(MenuAction action) {
  return action == MenuAction::Services || action == MenuAction::HideOthers;
}

// The web view handles its own editing keys (and the page sees them first); binding them as
// application shortcuts would take them away from text fields. The menu only shows them.
bool is_editing(MenuAction action) {
  switch (action) {
    case MenuAction::Undo:
    case MenuAction::Redo:
    case MenuAction::Cut:
    case MenuAction::Copy:
    case MenuAction::Paste:
    case MenuAction::SelectAll: return true;
    default: return false;
  }
}

// One is allocated per action; the destroy notify passed with the handler deletes it when the
// handler goes away with the action.
struct ActionTarget {
  std::function<void(MenuAction)> perform;
  MenuAction action;
};

void add_action(GtkApplication* app, MenuAction action, const std::function<void(MenuAction)>& perform) {
  const std::string name(action_name(action));
  // A name that is already registered keeps its first action and callback. A second item with the
  // same action reuses it, and so does a later install with a different `perform`.
  if (g_action_map_lookup_action(G_ACTION_MAP(app), name.c_str())) return;
  auto simple = ObjectRef<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
  auto* target = new ActionTarget{perform, action};
  g_signal_connect_data(simple.get(), "activate",
                        G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                          auto* t = static_cast<ActionTarget*>(data);
                          t->perform(t->action);
                        }),
                        target, [](gpointer data, GClosure*) { delete static_cast<ActionTarget*>(data); },
                        GConnectFlags{});
  // The action map takes its own reference, so the action outlives `simple` when it is released at
  // scope end.
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(simple.get()));
}

}  // namespace

// Modifiers always come out in the order Control, Shift, Alt. A shortcut with modifiers but no key
// yields an empty string, meaning no accelerator.
std::string accelerator(const Shortcut& shortcut) {
  if (shortcut.key.empty()) return {};
  std::string accel;
  if (shortcut.primary) accel += "<Control>";
  if (shortcut.shift) accel += "<Shift>";
  if (shortcut.alt) accel += "<Alt>";
  accel += shortcut.key;
  return accel;
}

Status install_menu_bar(GtkApplication* app, const MenuModel& model,
                        const std::function<void(MenuAction)>& perform) {
  // An empty model is reported as an error rather than installed as a bar with no menus.
  if (model.menus.empty()) return Error{"the menu \"" + std::string(model.id) + "\" has no submenus"};
  auto bar = ObjectRef<GMenu>::adopt(g_menu_new());
  // Keyed by the detailed action name: a later item with the same action overwrites the earlier
  // accelerator.
  std::map<std::string, std::string> accels;

  for (const Submenu& submenu : model.menus) {
    auto menu = ObjectRef<GMenu>::adopt(g_menu_new());
    auto section = ObjectRef<GMenu>::adopt(g_menu_new());
    // Appends the open section only when it holds entries, then starts a fresh one. Leading or
    // doubled separators, and runs of dropped items, therefore add no empty sections.
    const auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
        g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
        section = ObjectRef<GMenu>::adopt(g_menu_new());
      }
    };
    for (const MenuItem& item : submenu.items) {
      if (item.separator) {
        close_section();
        continue;
      }
      // A dropped item gets neither an action nor an entry.
      if (has_no_meaning_here(item.action)) continue;
      add_action(app, item.action, perform);
      const std::string detailed = "app." + std::string(action_name(item.action));
      const std::string label(item.label);
      auto entry = ObjectRef<GMenuItem>::adopt(g_menu_item_new(label.c_str(), detailed.c_str()));
      const std::string accel = accelerator(item.shortcut);
      if (!accel.empty()) {
        // This only labels the entry; with no accelerator registered, the key still reaches the
        // web view.
        if (is_editing(item.action)) {
          g_menu_item_set_attribute(entry.get(), "accel", "s", accel.c_str());
        } else {
          accels[detailed] = accel;
        }
      }
      g_menu_append_item(section.get(), entry.get());
    }
    // Flushes the items after the last separator, which no separator closed.
    close_section();
    // A menu with nothing to choose would open as an empty sliver (Help here: the system that
    // fills it elsewhere has nothing to offer on this desktop).
    if (g_menu_model_get_n_items(G_MENU_MODEL(menu.get())) == 0) continue;
    const std::string title(submenu.title);
    g_menu_append_submenu(bar.get(), title.c_str(), G_MENU_MODEL(menu.get()));
  }

  // Runs after every submenu is read, so each action gets exactly one accelerator, the last one
  // seen.
  for (const auto& [action, accel] : accels) {
    const char* keys[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app, action.c_str(), keys);
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
  return Status::success();
}

}  // namespace morlesk::gtk
