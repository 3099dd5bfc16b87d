/*
 * Turns JSON menu commands into trees of MenuNode, registers the nodes in the shared resource
 * table, and sends item activations from the platform back to pages. call creates nodes for "new"
 * and "create_default" through make_node, plain and predefined. Every other command first looks up
 * a node by its resource number and then reads or edits it. Successful edits go through changed so
 * the presenter redraws. Each node also gets a process-wide serial, kept as a weak entry in
 * by_serial_; activate uses it to find the chosen item and every menu with a callback that
 * contains it. Installed application and window menus and the designated submenus are kept as
 * strong references in members.
 */
#include "menu_group.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "config.h"

namespace morlesk::commands {

namespace {

// make_node refuses any depth above this. Depth grows by one for each nested "items" level,
// starting at 0 for "new" and at 1 for entries given to add_items.
constexpr int kMaxMenuDepth = 16;
// A limit on the byte length of item text, checked both when an item is made and in set_text.
constexpr std::size_t kMaxText = 512;

// The accelerator is written in the portable "Ctrl+X" form and converted with platform_accelerator
// when a predefined item is built.
struct PredefinedAction {
  std::string_view action;
  std::string_view text;  // "@" stands for the product name
  std::string_view accelerator;
};

// Searched linearly by find_predefined. Each action name appears once, so the first match is the
// only match.
constexpr PredefinedAction kPredefined[] = {
    {"separator", "", ""},
    {"about", "About @", ""},
    {"services", "Services", ""},
    {"hide", "Hide @", "Ctrl+H"},
    {"hide_others", "Hide Others", "Ctrl+Alt+H"},
    {"show_all", "Show All", ""},
    {"quit", "Quit @", "Ctrl+Q"},
    {"close_window", "Close Window", "Ctrl+W"},
    {"undo", "Undo", "Ctrl+Z"},
    {"redo", "Redo", "Ctrl+Shift+Z"},
    {"cut", "Cut", "Ctrl+X"},
    {"copy", "Copy", "Ctrl+C"},
    {"paste", "Paste", "Ctrl+V"},
    {"select_all", "Select All", "Ctrl+A"},
    {"fullscreen", "Toggle Full Screen", "F11"},
    {"minimize", "Minimize", "Ctrl+M"},
    {"maximize", "Zoom", ""},
};

const PredefinedAction* find_predefined(std::string_view action) {
  for (const PredefinedAction& p : kPredefined)
    if (p.action == action) return &p;
  return nullptr;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127. Only single-byte case
// changes happen, so the result has the same length as the input.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Maps the last part of an accelerator to a platform key name. A single character gives a
// lowercase letter, a digit, or a listed punctuation name; any other single character is rejected.
// Longer names are matched without regard to case, either as F1 to F24 or against the named-key
// table. For example, "F05" lowers to "f05", stoi gives 5 and the result is "F5". "f25" yields
// nullopt.
std::optional<std::string> key_name(std::string_view key) {
  if (key.size() == 1) {
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    if (std::isdigit(c)) return std::string(1, static_cast<char>(c));
    static constexpr std::pair<char, std::string_view> kPunctuation[] = {
        {',', "comma"},        {'.', "period"},     {'/', "slash"},       {'=', "equal"},
        {'-', "minus"},        {';', "semicolon"},  {'\'', "apostrophe"}, {'[', "bracketleft"},
        {']', "bracketright"}, {'\\', "backslash"}, {'`', "grave"}};
    for (auto [ch, name] : kPunctuation)
      if (key[0] == ch) return std::string(name);
    return std::nullopt;
  }
  // A lone "+" can never reach this point, because '+' splits the parts: "Ctrl++" gives an empty
  // modifier and is rejected. The plus key must therefore be written "plus".
  const std::string k = lower(key);
  // The size limit of three characters keeps stoi within range. A name such as "F100" falls
  // through to the named table, finds no match and gets nullopt.
  if (k.size() >= 2 && k[0] == 'f' &&
      std::all_of(k.begin() + 1, k.end(), [](char c) { return c >= '0' && c <= '9'; }) && k.size() <= 3) {
    int n = std::stoi(k.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"space", "space"},   {"tab", "Tab"},     {"enter", "Return"},        {"return", "Return"},
      {"escape", "Escape"}, {"esc", "Escape"},  {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"home", "Home"},     {"end", "End"},     {"pageup", "Page_Up"},      {"pagedown", "Page_Down"},
      {"up", "Up"},         {"down", "Down"},   {"left", "Left"},           {"right", "Right"},
      {"plus", "plus"},     {"minus", "minus"}, {"insert", "Insert"},
  };
  for (auto [name, gdk] : kNamed)
    if (k == name) return std::string(gdk);
  return std::nullopt;
}

}  // namespace

// Normal is named "MenuItem", not after its enumerator. The return after the switch covers values
// outside the enumeration.
std::string_view menu_kind_name(MenuKind kind) {
  switch (kind) {
    case MenuKind::Menu:
      return "Menu";
    case MenuKind::Submenu:
      return "Submenu";
    case MenuKind::Normal:
      return "MenuItem";
    case MenuKind::Check:
      return "Check";
    case MenuKind::Icon:
      return "Icon";
    case MenuKind::Predefined:
      return "Predefined";
  }
  return "MenuItem";
}

// Inverts menu_kind_name by trying each kind in turn. The match is exact and case-sensitive, so
// "menuitem" is unknown.
std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (MenuKind k :
       {MenuKind::Menu, MenuKind::Submenu, MenuKind::Normal, MenuKind::Check, MenuKind::Icon, MenuKind::Predefined})
    if (menu_kind_name(k) == name) return k;
  return std::nullopt;
}

// Splits on '+'. Every part except the last must be a different modifier, and the last part is the
// key. Modifiers are written in the fixed order Control, Shift, Alt, Super, whatever order the
// input used. For example, "Shift+CmdOrCtrl+Z" becomes "<Control><Shift>z". Empty input and input
// longer than 64 characters are rejected.
std::optional<std::string> platform_accelerator(std::string_view accelerator) {
  if (accelerator.empty() || accelerator.size() > 64) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  // Empty parts are kept, so there is always one more part than there are '+' signs. "A" gives one
  // part.
  while (true) {
    std::size_t plus = accelerator.find('+', at);
    parts.push_back(accelerator.substr(at, plus == std::string_view::npos ? std::string_view::npos : plus - at));
    if (plus == std::string_view::npos) break;
    at = plus + 1;
  }
  bool control = false, shift = false, alt = false, super = false;
  // The condition i + 1 < size skips the last part, which is the key, not a modifier.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string m = lower(parts[i]);
    bool* flag = nullptr;
    if (m == "ctrl" || m == "control" || m == "cmdorctrl" || m == "commandorcontrol")
      flag = &control;
    else if (m == "cmd" || m == "command" || m == "super" || m == "meta")
      flag = &super;
    else if (m == "shift")
      flag = &shift;
    else if (m == "alt" || m == "option")
      flag = &alt;
    // An unknown modifier, or one given twice such as "Ctrl+Control+X", makes the whole
    // accelerator invalid.
    if (!flag || *flag) return std::nullopt;
    *flag = true;
  }
  auto key = key_name(parts.back());
  if (!key) return std::nullopt;
  std::string out;
  if (control) out += "<Control>";
  if (shift) out += "<Shift>";
  if (alt) out += "<Alt>";
  if (super) out += "<Super>";
  return out + *key;
}

bool is_predefined_action(std::string_view action) { return find_predefined(action) != nullptr; }

MenuGroup::MenuGroup(std::shared_ptr<ResourceTable> table, std::shared_ptr<MenuPresenter> presenter,
                     std::shared_ptr<PageCallbacks> pages)
    : table_(std::move(table)), presenter_(std::move(presenter)), pages_(std::move(pages)) {}

// std::less<> on window_menus_ lets a string_view look up the map without building a string. The
// result is null when that window has no installed menu.
std::shared_ptr<MenuNode> MenuGroup::window_menu(std::string_view window) const {
  auto it = window_menus_.find(window);
  return it == window_menus_.end() ? nullptr : it->second;
}

// Creates a node with the next serial and the default id "menu-item-<serial>", and records it
// weakly for activate. The node is not added to the resource table; callers decide whether it gets
// a resource number.
std::shared_ptr<MenuNode> MenuGroup::plain(MenuKind kind, std::string text, std::string_view window) {
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  node->serial = next_serial_++;
  node->id = "menu-item-" + std::to_string(node->serial);
  node->text = std::move(text);
  node->window = std::string(window);
  // Items live as long as a page or a menu holds them; forget the ones gone.
  if (by_serial_.size() >= 2 * ResourceTable::kMaxResources)
    std::erase_if(by_serial_, [](const auto& entry) { return entry.second.expired(); });
  // Serials only increase, so this always inserts a new entry and never replaces one.
  by_serial_[node->serial] = node;
  return node;
}

// Precondition: action must be in kPredefined, since p is used without a check. make_node checks
// this with is_predefined_action, and build_default_menu passes only listed names. Only the first
// '@' is replaced. An accelerator that fails to convert leaves the item with none.
std::shared_ptr<MenuNode> MenuGroup::predefined(std::string_view action, std::string_view window) {
  const PredefinedAction* p = find_predefined(action);
  std::string text(p->text);
  if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, config::kProductName);
  auto node = plain(MenuKind::Predefined, std::move(text), window);
  node->predefined = std::string(action);
  if (!p->accelerator.empty()) node->accelerator = platform_accelerator(p->accelerator).value_or("");
  return node;
}

// An entry is either the resource number of an existing MenuNode, which is reused as the same
// shared node, or an object with a "kind". A negative integer becomes 0 and is reported as
// missing. For example, -3 gives "no menu item -3".
MenuGroup::Made MenuGroup::make(const Json& entry, std::string_view window, int depth) {
  if (entry.is_number_unsigned() || entry.is_number_integer()) {
    auto rid = entry.is_number_unsigned() ? entry.get<unsigned long long>() : 0ull;
    auto node = rid > 0 && rid <= std::numeric_limits<std::uint32_t>::max()
                    ? table_->get<MenuNode>(static_cast<std::uint32_t>(rid))
                    : nullptr;
    if (!node) return {nullptr, "no menu item " + entry.dump()};
    return {node, {}};
  }
  if (!entry.is_object()) return {nullptr, "a menu item is a resource number or an object with a kind"};
  auto kind_it = entry.find("kind");
  if (kind_it == entry.end() || !kind_it->is_string()) return {nullptr, "a new menu item needs a kind"};
  auto kind = menu_kind_from_name(kind_it->get<std::string>());
  if (!kind) return {nullptr, "unknown menu item kind"};
  return make_node(*kind, entry, window, depth);
}

// Checks the options one by one and returns the first error. Options that are absent keep the
// defaults set by plain or predefined. The node gets its resource number only after every option
// and child has succeeded.
MenuGroup::Made MenuGroup::make_node(MenuKind kind, const Json& options, std::string_view window, int depth) {
  if (depth > kMaxMenuDepth) return {nullptr, "menus nest too deeply"};
  if (!options.is_object()) return {nullptr, "argument 'options' must be an object"};
  Args args(options);
  std::shared_ptr<MenuNode> node;
  // A predefined item takes its text and accelerator from kPredefined. Later options may still
  // override its id, text, enabled state or accelerator.
  if (kind == MenuKind::Predefined) {
    auto action = args.string("item");
    if (args.failed()) return {nullptr, args.error().error()};
    if (!is_predefined_action(*action)) return {nullptr, "unknown predefined item '" + *action + "'"};
    node = predefined(*action, window);
  } else {
    node = plain(kind, {}, window);
  }
  if (args.find("id")) {
    auto id = args.string("id");
    if (args.failed()) return {nullptr, args.error().error()};
    // An id must have 1 to 128 bytes. Uniqueness is not checked, so "get" returns the first match.
    if (id->empty() || id->size() > 128) return {nullptr, "a menu item id has 1 to 128 characters"};
    node->id = *id;
  }
  if (args.find("text")) {
    auto text = args.string("text");
    if (args.failed()) return {nullptr, args.error().error()};
    if (text->size() > kMaxText) return {nullptr, "the menu text is too long"};
    node->text = *text;
  }
  if (args.find("enabled")) {
    auto enabled = args.boolean("enabled");
    if (args.failed()) return {nullptr, args.error().error()};
    node->enabled = *enabled;
  }
  if (args.find("checked")) {
    if (kind != MenuKind::Check) return {nullptr, "only check items have a checked state"};
    auto checked = args.boolean("checked");
    if (args.failed()) return {nullptr, args.error().error()};
    node->checked = *checked;
  }
  if (args.find("accelerator")) {
    auto text = args.string("accelerator");
    if (args.failed()) return {nullptr, args.error().error()};
    auto accel = platform_accelerator(*text);
    if (!accel) return {nullptr, "unknown accelerator '" + *text + "'"};
    node->accelerator = *accel;
  }
  if (args.find("icon")) {
    if (kind != MenuKind::Icon) return {nullptr, "only icon items have an icon"};
    // The node holds its own shared_ptr to the image, so it does not depend on the table to keep
    // the image alive.
    auto rid = args.integer("icon", 1, std::numeric_limits<std::uint32_t>::max());
    if (args.failed()) return {nullptr, args.error().error()};
    node->icon = table_->get<Image>(static_cast<std::uint32_t>(*rid));
    if (!node->icon) return {nullptr, "no image " + std::to_string(*rid)};
  }
  // A child given by number may already sit in other menus, so one node can appear in several
  // trees. No cycle check is needed here: the new node has no resource number yet, so no child can
  // refer to it.
  if (const Json* items = args.find("items")) {
    if (kind != MenuKind::Menu && kind != MenuKind::Submenu) return {nullptr, "only menus hold items"};
    if (!items->is_array()) return {nullptr, "argument 'items' must be a list"};
    for (const Json& entry : *items) {
      // The count is checked before each child is made, which keeps a menu at no more than
      // kMaxItemsPerMenu children.
      if (node->items.size() >= kMaxItemsPerMenu) return {nullptr, "too many items in one menu"};
      Made child = make(entry, window, depth + 1);
      if (!child.node) return child;
      if (child.node->kind == MenuKind::Menu) return {nullptr, "a menu cannot hold a top-level menu"};
      node->items.push_back(child.node);
    }
  }
  // Fails when the table is full. Children made from objects have already been added by their own
  // make_node calls.
  if (!table_->add(node)) return {nullptr, "too many resources are held"};
  return {node, {}};
}

// A handle is [resource number or null, id, kind name]. The number is null for nodes that were
// never added to the table, such as the submenus built by build_default_menu.
Json MenuGroup::handle_of(const std::shared_ptr<MenuNode>& node) {
  auto rid = table_->number_of(node);
  return Json::array({rid ? Json(*rid) : Json(nullptr), node->id, menu_kind_name(node->kind)});
}

Answer MenuGroup::describe(const std::shared_ptr<MenuNode>& node) { return Answer::ok(handle_of(node)); }

// Returns null both when the argument is missing or out of range, which Args records as a failure,
// and when the number names no MenuNode. Callers check args.failed() first to tell these two cases
// apart.
std::shared_ptr<MenuNode> MenuGroup::node_arg(Args& args, std::string_view name) {
  auto rid = args.integer(name, 1, std::numeric_limits<std::uint32_t>::max());
  if (!rid) return nullptr;
  return table_->get<MenuNode>(static_cast<std::uint32_t>(*rid));
}

// The presenter redraws only after a successful change, so failed commands cause no refresh.
Answer MenuGroup::changed(Answer answer) {
  if (answer.is_ok()) presenter_->refresh();
  return answer;
}

namespace {

// Whether `inner` sits anywhere in the tree below `outer` (or is `outer`).
bool holds(const MenuNode* outer, const MenuNode* inner, std::set<const MenuNode*>& seen) {
  // Depth-first search. seen stops a node shared by several menus from being visited twice. The
  // equality test comes before the insert, so reaching inner through an already-seen path still
  // counts.
  if (outer == inner) return true;
  if (!seen.insert(outer).second) return false;
  for (const auto& child : outer->items)
    if (holds(child.get(), inner, seen)) return true;
  return false;
}

bool holds(const MenuNode* outer, const MenuNode* inner) {
  std::set<const MenuNode*> seen;
  return holds(outer, inner, seen);
}

}  // namespace

// Every entry is built and checked before the menu is touched, so a bad entry leaves the menu's
// items unchanged. With no position, items go at the end. For example, with 3 items, position 3
// appends and position 4 fails.
Answer MenuGroup::add_items(const std::shared_ptr<MenuNode>& menu, const Json* items,
                            std::optional<std::size_t> position, std::string_view window) {
  if (!items || !items->is_array()) return Answer::fail("argument 'items' must be a list");
  std::vector<std::shared_ptr<MenuNode>> made;
  for (const Json& entry : *items) {
    Made child = make(entry, window, 1);
    if (!child.node) return Answer::fail(child.error);
    if (child.node->kind == MenuKind::Menu) return Answer::fail("a menu cannot hold a top-level menu");
    // Menus form trees: nothing may end up inside itself.
    if (holds(child.node.get(), menu.get())) return Answer::fail("a menu cannot hold itself");
    made.push_back(child.node);
  }
  // The capacity is checked against the total after insertion, not against each item.
  if (menu->items.size() + made.size() > kMaxItemsPerMenu) return Answer::fail("too many items in one menu");
  std::size_t at = position ? *position : menu->items.size();
  if (at > menu->items.size()) return Answer::fail("position is past the end of the menu");
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), made.begin(), made.end());
  return Answer::ok();
}

// Builds the tree with plain and predefined only, so none of its nodes are in the resource table.
// create_default adds only the top menu. "close_window" appears as two separate nodes, and the
// Help submenu starts empty.
std::shared_ptr<MenuNode> MenuGroup::build_default_menu(std::string_view window) {
  auto submenu = [&](std::string text, std::initializer_list<std::string_view> actions) {
    auto sub = plain(MenuKind::Submenu, std::move(text), window);
    for (std::string_view a : actions) sub->items.push_back(predefined(a, window));
    return sub;
  };
  auto menu = plain(MenuKind::Menu, {}, window);
  menu->items = {
      submenu(std::string(config::kProductName),
              {"about", "separator", "services", "separator", "hide", "hide_others", "separator", "quit"}),
      submenu("File", {"close_window"}),
      submenu("Edit", {"undo", "redo", "separator", "cut", "copy", "paste", "select_all"}),
      submenu("View", {"fullscreen"}),
      submenu("Window", {"minimize", "maximize", "separator", "close_window"}),
      submenu("Help", {}),
  };
  return menu;
}

// Serials whose node has expired are removed as they are met. A check item flips and redraws
// before any page is notified.
void MenuGroup::activate(std::uint64_t serial) {
  auto it = by_serial_.find(serial);
  if (it == by_serial_.end()) return;
  auto node = it->second.lock();
  if (!node) {
    by_serial_.erase(it);
    return;
  }
  if (node->kind == MenuKind::Check) {
    node->checked = !node->checked;
    presenter_->refresh();
  }
  // Every live registered node with a callback that contains the item, including the item itself,
  // is collected before any delivery. Delivery therefore runs over a fixed list instead of during
  // the walk over by_serial_. Each listener receives {"id": item id} in its own window.
  std::vector<std::shared_ptr<MenuNode>> listeners;
  for (const auto& [s, weak] : by_serial_)
    if (auto menu = weak.lock(); menu && menu->callback && holds(menu.get(), node.get())) listeners.push_back(menu);
  for (const auto& menu : listeners) pages_->deliver(menu->window, *menu->callback, Json{{"id", node->id}});
}

// "new" and "create_default" need no existing node. All other commands take the node's resource
// number from "rid".
Answer MenuGroup::call(std::string_view command, const Json& json_args, const CallContext& context) {
  Args args(json_args);
  if (command == "new") {
    auto kind_name = args.string("kind");
    if (args.failed()) return args.error();
    auto kind = menu_kind_from_name(*kind_name);
    if (!kind) return Answer::fail("unknown menu item kind '" + *kind_name + "'");
    const Json* options = args.find("options");
    Made made = make_node(*kind, options ? *options : Json::object(), context.window_label, 0);
    if (!made.node) return Answer::fail(made.error);
    // The handler is stored after the node is already in the table, so an invalid handler returns
    // an error but leaves the node registered.
    if (args.find("handler")) {
      auto callback = args.integer("handler", 1, std::numeric_limits<std::uint32_t>::max());
      if (args.failed()) return args.error();
      made.node->callback = static_cast<std::uint32_t>(*callback);
    }
    return describe(made.node);
  }
  if (command == "create_default") {
    auto menu = build_default_menu(context.window_label);
    if (!table_->add(menu)) return Answer::fail("too many resources are held");
    return describe(menu);
  }

  auto node = node_arg(args, "rid");
  if (args.failed()) return args.error();
  if (!node) return Answer::fail("no menu or menu item with that number");
  const bool is_menu = node->kind == MenuKind::Menu || node->kind == MenuKind::Submenu;

  // "append" uses no position, "prepend" uses 0, and "insert" uses a number from 0 to
  // kMaxItemsPerMenu. add_items then checks that number against the current item count.
  if (command == "append" || command == "prepend" || command == "insert") {
    if (!is_menu) return Answer::fail("only menus hold items");
    std::optional<std::size_t> position;
    if (command == "prepend") position = 0;
    if (command == "insert") {
      auto at = args.integer("position", 0, kMaxItemsPerMenu);
      if (args.failed()) return args.error();
      position = static_cast<std::size_t>(*at);
    }
    return changed(add_items(node, args.find("items"), position, context.window_label));
  }
  // "remove" finds the first direct child that is the given node. "remove_at" takes an index, and
  // an index past the end returns null without failing. On success, "remove" returns nothing while
  // "remove_at" returns the removed item's handle.
  if (command == "remove" || command == "remove_at") {
    if (!is_menu) return Answer::fail("only menus hold items");
    std::ptrdiff_t index = -1;
    if (command == "remove") {
      auto item = node_arg(args, "item");
      if (args.failed()) return args.error();
      auto it = std::find(node->items.begin(), node->items.end(), item);
      if (!item || it == node->items.end()) return Answer::fail("the item is not in this menu");
      index = it - node->items.begin();
    } else {
      auto at = args.integer("position", 0, kMaxItemsPerMenu);
      if (args.failed()) return args.error();
      if (static_cast<std::size_t>(*at) >= node->items.size()) return Answer::ok(nullptr);
      index = static_cast<std::ptrdiff_t>(*at);
    }
    auto removed = node->items[static_cast<std::size_t>(index)];
    node->items.erase(node->items.begin() + index);
    presenter_->refresh();
    return command == "remove" ? Answer::ok() : describe(removed);
  }
  if (command == "items") {
    if (!is_menu) return Answer::fail("only menus hold items");
    Json list = Json::array();
    for (const auto& item : node->items) list.push_back(handle_of(item));
    return Answer::ok(std::move(list));
  }
  // Searches only the direct children and returns the first one with the matching id, or null when
  // none matches.
  if (command == "get") {
    if (!is_menu) return Answer::fail("only menus hold items");
    auto id = args.string("id");
    if (args.failed()) return args.error();
    for (const auto& item : node->items)
      if (item->id == *id) return describe(item);
    return Answer::ok(nullptr);
  }
  // "at" is optional and, when present, must be an object with numeric x and y. An empty or
  // missing "window" means the caller's window.
  if (command == "popup") {
    if (!is_menu) return Answer::fail("only menus pop up");
    std::optional<std::pair<double, double>> at;
    if (const Json* point = args.find("at")) {
      Args p(*point);
      auto x = p.number("x");
      auto y = p.number("y");
      if (p.failed()) return p.error();
      at = std::make_pair(*x, *y);
    }
    auto window = args.optional_string("window");
    if (args.failed()) return args.error();
    return presenter_->popup(window->empty() ? context.window_label : *window, node, at);
  }
  // The menu is recorded only if the presenter shows it, so a failed show leaves the earlier menu
  // in place. The reply is the earlier menu's [resource number, id], where the number may be null,
  // or null when there was no earlier menu.
  if (command == "set_as_app_menu" || command == "set_as_window_menu") {
    if (node->kind != MenuKind::Menu) return Answer::fail("only a top-level menu can be installed");
    auto window = args.optional_string("window");
    if (args.failed()) return args.error();
    const std::string label = window->empty() ? std::string(context.window_label) : *window;
    std::shared_ptr<MenuNode> previous = command == "set_as_app_menu" ? app_menu_ : window_menu(label);
    Answer shown =
        command == "set_as_app_menu" ? presenter_->show_app_menu(node) : presenter_->show_window_menu(label, node);
    if (!shown.is_ok()) return shown;
    if (command == "set_as_app_menu")
      app_menu_ = node;
    else
      window_menus_[label] = node;
    return previous ? Answer::ok(Json::array({handle_of(previous)[0], previous->id})) : Answer::ok(nullptr);
  }
  // Only records the submenu; nothing is redrawn.
  if (command == "set_as_windows_menu" || command == "set_as_help_menu") {
    if (node->kind != MenuKind::Submenu) return Answer::fail("only a submenu can be designated");
    (command == "set_as_windows_menu" ? windows_submenu_ : help_submenu_) = node;
    return Answer::ok();
  }
  if (command == "text") return Answer::ok(node->text);
  if (command == "is_enabled") return Answer::ok(node->enabled);
  if (command == "is_checked") {
    if (node->kind != MenuKind::Check) return Answer::fail("only check items have a checked state");
    return Answer::ok(node->checked);
  }
  if (command == "set_text") {
    auto text = args.string("text");
    if (args.failed()) return args.error();
    if (text->size() > kMaxText) return Answer::fail("the menu text is too long");
    node->text = *text;
    return changed(Answer::ok());
  }
  if (command == "set_enabled") {
    auto enabled = args.boolean("enabled");
    if (args.failed()) return args.error();
    node->enabled = *enabled;
    return changed(Answer::ok());
  }
  if (command == "set_checked") {
    if (node->kind != MenuKind::Check) return Answer::fail("only check items have a checked state");
    auto checked = args.boolean("checked");
    if (args.failed()) return args.error();
    node->checked = *checked;
    return changed(Answer::ok());
  }
  // A missing "accelerator" clears it. Every kind except Menu and Submenu may have one, including
  // predefined, check and icon items.
  if (command == "set_accelerator") {
    if (is_menu) return Answer::fail("menus have no accelerator");
    if (!args.find("accelerator")) {
      node->accelerator.clear();
      return changed(Answer::ok());
    }
    auto text = args.string("accelerator");
    if (args.failed()) return args.error();
    auto accel = platform_accelerator(*text);
    if (!accel) return Answer::fail("unknown accelerator '" + *text + "'");
    node->accelerator = *accel;
    return changed(Answer::ok());
  }
  // A missing "icon" removes it. Otherwise the number must name an Image in the table.
  if (command == "set_icon") {
    if (node->kind != MenuKind::Icon) return Answer::fail("only icon items have an icon");
    if (!args.find("icon")) {
      node->icon.reset();
      return changed(Answer::ok());
    }
    auto rid = args.integer("icon", 1, std::numeric_limits<std::uint32_t>::max());
    if (args.failed()) return args.error();
    auto icon = table_->get<Image>(static_cast<std::uint32_t>(*rid));
    if (!icon) return Answer::fail("no image " + std::to_string(*rid));
    node->icon = icon;
    return changed(Answer::ok());
  }
  return Answer::fail("unknown command menu." + std::string(command));
}

}  // namespace morlesk::commands
