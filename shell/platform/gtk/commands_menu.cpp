// Menus the pages build, shown as GMenu models: one application action per
// item, so enabled and checked states and accelerators work as GTK's own.
#include <map>
#include <string>
#include <vector>

#include "commands_gtk.h"
#include "gtk_platform.h"
#include "image_group.h"

namespace morlesk::gtk {
namespace {

using commands::Answer;
using commands::MenuKind;
using commands::MenuNode;

// The default menu bar's actions stand for the predefined items; items with no
// meaning on this desktop (Services, Hide Others, Show All) are left out.
const char* predefined_action(std::string_view action) {
  // Each entry pairs a predefined item name with the detailed application action that the default
  // menu bar already provides for it.
  static constexpr std::pair<std::string_view, const char*> kActions[] = {
      {"about", "app.about"},
      {"hide", "app.hide"},
      {"quit", "app.quit"},
      {"close_window", "app.close-window"},
      {"undo", "app.undo"},
      {"redo", "app.redo"},
      {"cut", "app.cut"},
      {"copy", "app.copy"},
      {"paste", "app.paste"},
      {"select_all", "app.select-all"},
      {"fullscreen", "app.toggle-full-screen"},
      {"minimize", "app.minimize"},
      {"maximize", "app.zoom"},
  };
  // The lookup is a linear scan that compares whole names; an unknown name yields null, and fill
  // then drops that item from the menu.
  for (auto [name, detailed] : kActions)
    if (name == action) return detailed;
  return nullptr;
}

// Keeps the tree last shown as the bar, one application action per custom item keyed by the item's
// serial, and the action names whose shortcuts the current bar bound.
class MenuPresenterGtk final : public commands::MenuPresenter {
 public:
  // Shared trees can repeat a submenu; rendering stops here rather than grow without end.
  static constexpr int kRenderBudget = 10000;

  // activate_ is what activated() calls with the chosen item's serial.
  MenuPresenterGtk(GtkPlatform& platform, std::function<void(std::uint64_t)> activate)
      : platform_(platform), activate_(std::move(activate)) {}

  // The tree is kept in shown_ so that refresh() can rebuild the bar from it after items change.
  Answer show_app_menu(const std::shared_ptr<MenuNode>& menu) override {
    shown_ = menu;
    return render_bar();
  }

  // GTK draws the application's bar in each of its windows, so a window's
  // menu is that same bar.
  Answer show_window_menu(std::string_view window, const std::shared_ptr<MenuNode>& menu) override {
    GtkWindow* w = find_window(platform_, window).window;
    // The label is checked before shown_ is replaced, so an unknown window leaves the current bar
    // as it was.
    if (!w) return Answer::fail("no window labelled \"" + std::string(window) + "\"");
    shown_ = menu;
    Answer answer = render_bar();
    // The bar is set on the application either way; the show flag can only be set on a
    // GtkApplicationWindow.
    if (answer.is_ok() && GTK_IS_APPLICATION_WINDOW(w))
      gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w), TRUE);
    return answer;
  }

  Answer popup(std::string_view window, const std::shared_ptr<MenuNode>& menu,
               std::optional<std::pair<double, double>> at) override {
    WindowHandles handles = find_window(platform_, window);
    if (!handles.view) return Answer::fail("no window labelled \"" + std::string(window) + "\"");
    // The popup gets its own model and a fresh budget, and passes no accelerator map, so its
    // shortcuts go onto the items as attributes and are not bound application-wide.
    int budget = kRenderBudget;
    auto model = ObjectRef<GMenu>::adopt(g_menu_new());
    fill(model.get(), *menu, budget, nullptr);
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
    // Parented to the web view, so the pointing rectangle is in the view's coordinates; the cast
    // truncates, e.g. (10.7, 4.2) becomes (10, 4).
    gtk_widget_set_parent(popover, GTK_WIDGET(handles.view));
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    if (at) {
      GdkRectangle rect{static_cast<int>(at->first), static_cast<int>(at->second), 1, 1};
      gtk_popover_set_pointing_to(GTK_POPOVER(popover), &rect);
    }
    // Unparenting is put off to an idle callback so that the popover, which only its parent holds,
    // is not released while its own closed signal is still being emitted.
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) {
                       g_idle_add_once([](gpointer widget) { gtk_widget_unparent(GTK_WIDGET(widget)); }, p);
                     }),
                     nullptr);
    gtk_popover_popup(GTK_POPOVER(popover));
    return Answer::ok();
  }

  // Actions whose items no longer exist are skipped by sync; the bar is rebuilt only once
  // something has been shown.
  void refresh() override {
    for (auto& [serial, entry] : actions_) sync(entry);
    if (shown_) render_bar();
  }

 private:
  // Heap-allocated once per action; the destroy notify given in action_for frees it when the
  // handler's closure goes away.
  struct ActionTarget {
    MenuPresenterGtk* presenter;
    std::uint64_t serial;
  };

  static void activated(GSimpleAction*, GVariant*, gpointer data) {
    auto* target = static_cast<ActionTarget*>(data);
    target->presenter->activate_(target->serial);
  }

  // The weak pointer keeps the entry from holding a removed item alive; the action stays
  // registered on the application.
  struct ActionEntry {
    std::weak_ptr<MenuNode> node;
    ObjectRef<GSimpleAction> action;
  };

  GtkApplication* app() const { return platform_.application(); }

  // The item's action, made on first use and kept in step with the item.
  std::string action_for(const std::shared_ptr<MenuNode>& node) {
    auto it = actions_.find(node->serial);
    if (it == actions_.end()) {
      const std::string name = "page-menu-" + std::to_string(node->serial);
      auto action = ObjectRef<GSimpleAction>::adopt(
          node->kind == MenuKind::Check
              ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(node->checked))
              : g_simple_action_new(name.c_str(), nullptr));
      g_signal_connect_data(
          action.get(), "activate", G_CALLBACK(&MenuPresenterGtk::activated), new ActionTarget{this, node->serial},
          [](gpointer data, GClosure*) { delete static_cast<ActionTarget*>(data); }, GConnectFlags{});
      g_action_map_add_action(G_ACTION_MAP(app()), G_ACTION(action.get()));
      it = actions_.emplace(node->serial, ActionEntry{node, action}).first;
    }
    // This runs on every render, so a reused action also picks up the item's current enabled and
    // checked values.
    sync(it->second);
    return "app.page-menu-" + std::to_string(node->serial);
  }

  static void sync(ActionEntry& entry) {
    auto node = entry.node.lock();
    if (!node) return;
    g_simple_action_set_enabled(entry.action.get(), node->enabled);
    if (node->kind == MenuKind::Check)
      g_simple_action_set_state(entry.action.get(), g_variant_new_boolean(node->checked));
  }

  // Items collect into a running section, and a separator closes it so GTK draws a divider. The
  // budget is shared by the whole recursion, one unit per item. With an accelerator map (the bar),
  // custom items' shortcuts are collected for binding; without one (a popup), they become the
  // item's accel attribute.
  void fill(GMenu* menu, const MenuNode& node, int& budget, std::map<std::string, std::string>* accels) {
    auto section = ObjectRef<GMenu>::adopt(g_menu_new());
    // Only a non-empty section is appended, so a leading separator or two in a row add no empty
    // section.
    const auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
        section = ObjectRef<GMenu>::adopt(g_menu_new());
      }
    };
    for (const auto& item : node.items) {
      // Example: entering with a budget of 1, the first item drops it to 0 and is drawn, and the
      // second drops it to -1 and stops this level; each enclosing level then stops at its next
      // item.
      if (--budget < 0) break;
      if (item->kind == MenuKind::Submenu) {
        auto sub = ObjectRef<GMenu>::adopt(g_menu_new());
        fill(sub.get(), *item, budget, accels);
        // As in the default bar: an empty submenu would open as an empty sliver. It shows once
        // it has items, since every change redraws the bar.
        if (g_menu_model_get_n_items(G_MENU_MODEL(sub.get())) == 0) continue;
        g_menu_append_submenu(section.get(), item->text.c_str(), G_MENU_MODEL(sub.get()));
        continue;
      }
      if (item->kind == MenuKind::Predefined) {
        if (item->predefined == "separator") {
          close_section();
          continue;
        }
        const char* detailed = predefined_action(item->predefined);
        if (!detailed) continue;
        auto entry = ObjectRef<GMenuItem>::adopt(g_menu_item_new(item->text.c_str(), detailed));
        if (!item->accelerator.empty()) g_menu_item_set_attribute(entry.get(), "accel", "s", item->accelerator.c_str());
        g_menu_append_item(section.get(), entry.get());
        continue;
      }
      // Anything that is neither a submenu nor a predefined item gets its own page action.
      const std::string detailed = action_for(item);
      auto entry = ObjectRef<GMenuItem>::adopt(g_menu_item_new(item->text.c_str(), detailed.c_str()));
      if (!item->accelerator.empty()) {
        if (accels)
          (*accels)[detailed] = item->accelerator;
        else
          g_menu_item_set_attribute(entry.get(), "accel", "s", item->accelerator.c_str());
      }
      if (item->icon) {
        // If the image cannot be encoded, the item is shown without an icon.
        if (auto png = commands::encode_png(*item->icon)) {
          Bytes bytes(g_bytes_new(png->data(), png->size()));
          auto icon = ObjectRef<GIcon>::adopt(g_bytes_icon_new(bytes.get()));
          g_menu_item_set_icon(entry.get(), icon.get());
        }
      }
      g_menu_append_item(section.get(), entry.get());
    }
    // Appends the last open section, which no separator closed.
    close_section();
  }

  // The whole bar is rebuilt from shown_ each time, and the application's menubar is replaced with
  // the new model.
  Answer render_bar() {
    int budget = kRenderBudget;
    std::map<std::string, std::string> accels;
    auto bar = ObjectRef<GMenu>::adopt(g_menu_new());
    fill(bar.get(), *shown_, budget, &accels);
    // Shortcuts follow the bar: the previous bar's items lose theirs.
    const char* none[] = {nullptr};
    for (const std::string& action : bound_accels_) gtk_application_set_accels_for_action(app(), action.c_str(), none);
    bound_accels_.clear();
    for (const auto& [action, accel] : accels) {
      const char* keys[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(app(), action.c_str(), keys);
      bound_accels_.push_back(action);
    }
    gtk_application_set_menubar(app(), G_MENU_MODEL(bar.get()));
    return Answer::ok();
  }

  GtkPlatform& platform_;
  std::function<void(std::uint64_t)> activate_;
  std::shared_ptr<MenuNode> shown_;
  std::map<std::uint64_t, ActionEntry> actions_;
  // The action names given shortcuts by the latest render_bar, so the next render can clear them.
  std::vector<std::string> bound_accels_;
};

}  // namespace

std::shared_ptr<commands::MenuPresenter> make_menu_presenter(GtkPlatform& platform,
                                                             std::function<void(std::uint64_t)> activate) {
  return std::make_shared<MenuPresenterGtk>(platform, std::move(activate));
}

}  // namespace morlesk::gtk
