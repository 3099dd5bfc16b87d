#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_group.h"
#include "event_group.h"
#include "image_group.h"
#include "resources.h"

namespace morlesk::commands {

enum class MenuKind { Menu, Submenu, Normal, Check, Icon, Predefined };

// One node of a menu tree; the platform renders trees of these.
struct MenuNode final : Resource {
  MenuKind kind = MenuKind::Normal;
  std::string id;
  std::uint64_t serial = 0;  // unique for the life of the process; names the item to the platform
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // in platform form ("<Control><Shift>z"), empty for none
  std::shared_ptr<Image> icon;
  std::string predefined;  // the standard action of a predefined item ("copy", "separator", ...)
  std::vector<std::shared_ptr<MenuNode>> items;
  std::string window;                     // whose page made it
  std::optional<std::uint32_t> callback;  // a menu's page callback for activated items
};

// "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

// "CmdOrCtrl+Shift+Z" -> "<Control><Shift>z"; nullopt when it is not understood.
std::optional<std::string> platform_accelerator(std::string_view accelerator);

// The standard actions a predefined item may carry.
bool is_predefined_action(std::string_view action);

// Shows menus on screen; implemented by the platform.
class MenuPresenter {
 public:
  virtual ~MenuPresenter() = default;
  virtual Answer show_app_menu(const std::shared_ptr<MenuNode>& menu) = 0;
  virtual Answer show_window_menu(std::string_view window, const std::shared_ptr<MenuNode>& menu) = 0;
  virtual Answer popup(std::string_view window, const std::shared_ptr<MenuNode>& menu,
                       std::optional<std::pair<double, double>> at) = 0;
  // Something inside a shown menu changed.
  virtual void refresh() = 0;
};

class MenuGroup final : public CommandGroup {
 public:
  static constexpr std::size_t kMaxItemsPerMenu = 1024;

  MenuGroup(std::shared_ptr<ResourceTable> table, std::shared_ptr<MenuPresenter> presenter,
            std::shared_ptr<PageCallbacks> pages);
  Answer call(std::string_view command, const Json& args, const CallContext& context) override;

  // The platform reports a chosen item: a check item flips, and every menu
  // made with a callback that holds the item hears the item's id.
  void activate(std::uint64_t serial);

  std::shared_ptr<MenuNode> app_menu() const { return app_menu_; }
  std::shared_ptr<MenuNode> window_menu(std::string_view window) const;
  std::shared_ptr<MenuNode> windows_submenu() const { return windows_submenu_; }
  std::shared_ptr<MenuNode> help_submenu() const { return help_submenu_; }

  // The default application menu as a tree (not installed).
  std::shared_ptr<MenuNode> build_default_menu(std::string_view window);

 private:
  struct Made {
    std::shared_ptr<MenuNode> node;
    std::string error;
  };
  Made make(const Json& entry, std::string_view window, int depth);
  Made make_node(MenuKind kind, const Json& options, std::string_view window, int depth);
  std::shared_ptr<MenuNode> predefined(std::string_view action, std::string_view window);
  std::shared_ptr<MenuNode> plain(MenuKind kind, std::string text, std::string_view window);
  Answer add_items(const std::shared_ptr<MenuNode>& menu, const Json* items, std::optional<std::size_t> position,
                   std::string_view window);
  Answer describe(const std::shared_ptr<MenuNode>& node);
  Json handle_of(const std::shared_ptr<MenuNode>& node);
  std::shared_ptr<MenuNode> node_arg(Args& args, std::string_view name);
  Answer changed(Answer answer);

  std::shared_ptr<ResourceTable> table_;
  std::shared_ptr<MenuPresenter> presenter_;
  std::shared_ptr<PageCallbacks> pages_;
  std::map<std::uint64_t, std::weak_ptr<MenuNode>> by_serial_;
  std::uint64_t next_serial_ = 1;
  std::shared_ptr<MenuNode> app_menu_;
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> window_menus_;
  std::shared_ptr<MenuNode> windows_submenu_;
  std::shared_ptr<MenuNode> help_submenu_;
};

}  // namespace morlesk::commands
