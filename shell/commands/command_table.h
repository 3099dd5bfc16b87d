/*
 * Describes every command group as a table of commands, each marked as in or out of its group's
 * default set, and describes the main window's capability as a list of permission references. At
 * compile time resolve() walks those references through detail::expand. It adds each allowed
 * command to a fixed-size ResolvedGrant and then removes the denied ones. Static_asserts stop the
 * build on duplicate names, unknown names or a grant of a different size. At run time
 * admits_caller checks the window and origin, and kMainGrant.contains() checks a single command.
 */
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "config.h"

// The built-in command groups, their permissions and the grant of the window
// "main", all compiled in and resolved while the program is built.
namespace morlesk::commands {

// One command of a group; in_default_set decides whether the group's default set, and through it
// the core set, grants the command.
struct CommandEntry {
  std::string_view name;
  bool in_default_set;
};

// A group's name and its command table; kGroups holds one entry per group, and the span points at
// one of the arrays below.
struct GroupEntry {
  std::string_view name;
  std::span<const CommandEntry> commands;
  // The tray group is named by the core default set but has no handler.
  bool registered;
};

inline constexpr CommandEntry kPathCommands[] = {
    {"resolve_directory", true}, {"resolve", true}, {"normalize", true}, {"join", true},
    {"dirname", true},           {"extname", true}, {"basename", true},  {"is_absolute", true},
};

inline constexpr CommandEntry kEventCommands[] = {
    {"listen", true},
    {"unlisten", true},
    {"emit", true},
    {"emit_to", true},
};

inline constexpr CommandEntry kWindowCommands[] = {
    // Read-only queries, granted.
    {"get_all_windows", true},
    {"scale_factor", true},
    {"inner_position", true},
    {"outer_position", true},
    {"inner_size", true},
    {"outer_size", true},
    {"is_fullscreen", true},
    {"is_minimized", true},
    {"is_maximized", true},
    {"is_focused", true},
    {"is_decorated", true},
    {"is_resizable", true},
    {"is_maximizable", true},
    {"is_minimizable", true},
    {"is_closable", true},
    {"is_visible", true},
    {"is_enabled", true},
    {"is_always_on_top", true},
    {"title", true},
    {"theme", true},
    {"current_monitor", true},
    {"primary_monitor", true},
    {"available_monitors", true},
    {"monitor_from_point", true},
    {"cursor_position", true},
    {"scene_identifier", true},
    {"scene_session_identifier", true},
    // The shell's own maximise toggle (the title bar's double click), granted.
    {"internal_toggle_maximize", true},
    // Everything that changes a window, not granted.
    {"create", false},
    {"center", false},
    {"request_user_attention", false},
    {"set_resizable", false},
    {"set_enabled", false},
    {"set_maximizable", false},
    {"set_minimizable", false},
    {"set_closable", false},
    {"set_title", false},
    {"maximize", false},
    {"unmaximize", false},
    {"minimize", false},
    {"unminimize", false},
    {"show", false},
    {"hide", false},
    {"close", false},
    {"destroy", false},
    {"set_decorations", false},
    {"set_shadow", false},
    {"set_effects", false},
    {"set_always_on_top", false},
    {"set_always_on_bottom", false},
    {"set_content_protected", false},
    {"set_size", false},
    {"set_min_size", false},
    {"set_max_size", false},
    {"set_size_constraints", false},
    {"set_position", false},
    {"set_fullscreen", false},
    {"set_simple_fullscreen", false},
    {"set_focus", false},
    {"set_focusable", false},
    {"set_skip_taskbar", false},
    {"set_cursor_grab", false},
    {"set_cursor_visible", false},
    {"set_cursor_icon", false},
    {"set_cursor_position", false},
    {"set_ignore_cursor_events", false},
    {"start_dragging", false},
    {"start_resize_dragging", false},
    {"set_badge_count", false},
    {"set_badge_label", false},
    {"set_overlay_icon", false},
    {"set_progress_bar", false},
    {"set_icon", false},
    {"set_visible_on_all_workspaces", false},
    {"set_title_bar_style", false},
    {"set_theme", false},
    {"set_background_color", false},
    {"toggle_maximize", false},
};

// Only the first four web-view commands are in the default set; the rest are not granted through
// it.
inline constexpr CommandEntry kWebviewCommands[] = {
    {"get_all_webviews", true},
    {"webview_position", true},
    {"webview_size", true},
    {"internal_toggle_devtools", true},
    {"create_webview", false},
    {"create_webview_window", false},
    {"webview_close", false},
    {"webview_show", false},
    {"webview_hide", false},
    {"set_webview_position", false},
    {"set_webview_size", false},
    {"set_webview_auto_resize", false},
    {"set_webview_focus", false},
    {"set_webview_zoom", false},
    {"reparent", false},
    {"set_webview_background_color", false},
    {"clear_all_browsing_data", false},
    {"print", false},
};

inline constexpr CommandEntry kAppCommands[] = {
    {"name", true},
    {"version", true},
    {"identifier", true},
    {"shell_version", true},
    {"bundle_type", true},
    {"supports_multiple_windows", true},
    {"register_listener", true},
    {"remove_listener", true},
    {"app_show", false},
    {"app_hide", false},
    {"exit", false},
    {"set_app_theme", false},
    {"set_dock_visibility", false},
    {"default_window_icon", false},
    {"fetch_data_store_identifiers", false},
    {"remove_data_store", false},
};

inline constexpr CommandEntry kResourcesCommands[] = {
    {"close", true},
};

inline constexpr CommandEntry kImageCommands[] = {
    {"new", true}, {"from_bytes", true}, {"from_path", true}, {"rgba", true}, {"size", true},
};

inline constexpr CommandEntry kMenuCommands[] = {
    {"new", true},
    {"create_default", true},
    {"append", true},
    {"prepend", true},
    {"insert", true},
    {"remove", true},
    {"remove_at", true},
    {"items", true},
    {"get", true},
    {"popup", true},
    {"set_as_app_menu", true},
    {"set_as_window_menu", true},
    {"set_as_windows_menu", true},
    {"set_as_help_menu", true},
    {"text", true},
    {"set_text", true},
    {"is_enabled", true},
    {"set_enabled", true},
    {"is_checked", true},
    {"set_checked", true},
    {"set_accelerator", true},
    {"set_icon", true},
};

// All twelve tray commands are in the default set, so the grant names them even though the tray
// group is never registered; the static_asserts below count them separately.
inline constexpr CommandEntry kTrayCommands[] = {
    {"new", true},
    {"get_by_id", true},
    {"remove_by_id", true},
    {"set_icon", true},
    {"set_menu", true},
    {"set_tooltip", true},
    {"set_title", true},
    {"set_visible", true},
    {"set_temp_dir_path", true},
    {"set_icon_as_template", true},
    {"set_show_menu_on_left_click", true},
    {"set_icon_and_template", true},
};

// Registered groups in the order the shell registers them, then the unregistered tray.
inline constexpr GroupEntry kGroups[] = {
    {"path", kPathCommands, true},       {"event", kEventCommands, true}, {"window", kWindowCommands, true},
    {"webview", kWebviewCommands, true}, {"app", kAppCommands, true},     {"resources", kResourcesCommands, true},
    {"image", kImageCommands, true},     {"menu", kMenuCommands, true},   {"tray", kTrayCommands, false},
};

// Carries large answers to the page in pieces; it has no permissions.
inline constexpr std::string_view kChannelGroup = "channel";

// A linear search that returns the first entry with this name, or nullptr; being constexpr, it
// lets the grant resolve, and fail, at compile time.
constexpr const GroupEntry* find_group(std::string_view name) {
  for (const GroupEntry& g : kGroups)
    if (g.name == name) return &g;
  return nullptr;
}

// The same first-match search within one group; command names only need to be unique inside a
// group, so "close" appears under both window and resources.
constexpr const CommandEntry* find_command(const GroupEntry& group, std::string_view name) {
  for (const CommandEntry& c : group.commands)
    if (c.name == name) return &c;
  return nullptr;
}

// Relies on first-match lookup: if a name appears twice, looking up the later entry returns the
// earlier entry's address, the pointers differ and the check fails.
constexpr bool names_are_unique() {
  for (const GroupEntry& g : kGroups) {
    if (find_group(g.name) != &g) return false;
    for (const CommandEntry& c : g.commands)
      if (find_command(g, c.name) != &c) return false;
  }
  return true;
}
static_assert(names_are_unique(), "a group or a command is listed twice");

// Counts the groups marked registered by adding each bool as 0 or 1; with the table above the
// count is 8, with tray the one left out.
constexpr std::size_t registered_group_count() {
  std::size_t n = 0;
  for (const GroupEntry& g : kGroups) n += g.registered;
  return n;
}

// The sum of all table sizes, used as ResolvedGrant's capacity; equal names in different groups
// count separately, because a grant entry is keyed by both group and command.
constexpr std::size_t total_commands() {
  std::size_t n = 0;
  for (const GroupEntry& g : kGroups) n += g.commands.size();
  return n;
}

// ---- Permissions -----------------------------------------------------------

// Every command has an allow and a deny permission; every group a default set;
// the core set names the default sets of all nine groups.
enum class PermissionKind { Allow, Deny, DefaultSet };

// Names one permission; kind decides whether command is read, and group may be kCoreSet only
// together with DefaultSet, since expand looks up any other group in kGroups and fails on "core".
struct PermissionRef {
  std::string_view group;  // "core" for the core set
  PermissionKind kind;
  std::string_view command;  // empty for a set
};

inline constexpr std::string_view kCoreSet = "core";

// The core set expands to each group's default set, tray included, so a grant built on it also
// reaches the tray commands.
inline constexpr PermissionRef kCoreDefaultSet[] = {
    {"path", PermissionKind::DefaultSet, {}},   {"event", PermissionKind::DefaultSet, {}},
    {"window", PermissionKind::DefaultSet, {}}, {"webview", PermissionKind::DefaultSet, {}},
    {"app", PermissionKind::DefaultSet, {}},    {"resources", PermissionKind::DefaultSet, {}},
    {"image", PermissionKind::DefaultSet, {}},  {"menu", PermissionKind::DefaultSet, {}},
    {"tray", PermissionKind::DefaultSet, {}},
};

// "window:allow-inner-size", "window:deny-set-size", "window:default", "core:default".
std::string permission_identifier(const PermissionRef& permission);

// ---- The grant -------------------------------------------------------------

struct Capability {
  std::string_view identifier;
  // Window labels that may use this capability, matched exactly by admits_caller; an empty span
  // admits no window.
  std::span<const std::string_view> windows;
  // Exact origins that may call; remote origins are never listed.
  std::span<const std::string_view> origins;
  // Empty: no web-view restriction.
  std::span<const std::string_view> webviews;
  std::span<const PermissionRef> permissions;
};

inline constexpr std::string_view kMainWindows[] = {config::kMainWindow.label};
inline constexpr std::string_view kOwnOrigins[] = {config::kOrigin};
inline constexpr PermissionRef kMainPermissions[] = {{kCoreSet, PermissionKind::DefaultSet, {}}};

// The main window's capability: its label, the single origin config::kOrigin, no web-view
// restriction, and only the core default set, which resolve() turns into kMainGrant.
inline constexpr Capability kMainCapability{"main-window", kMainWindows, kOwnOrigins, {}, kMainPermissions};

struct GrantedCommand {
  std::string_view group;
  std::string_view command;
};

// An unordered set of (group, command) pairs in a fixed array, so it can be built and queried in
// constant expressions; valid() turns false once a referenced name is unknown or the capacity runs
// out.
class ResolvedGrant {
 public:
  constexpr bool contains(std::string_view group, std::string_view command) const {
    for (std::size_t i = 0; i < size_; ++i)
      if (commands_[i].group == group && commands_[i].command == command) return true;
    return false;
  }
  constexpr std::size_t size() const { return size_; }
  constexpr bool valid() const { return valid_; }
  constexpr std::span<const GrantedCommand> commands() const { return {commands_.data(), size_}; }
  constexpr std::size_t count_in(std::string_view group) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size_; ++i) n += commands_[i].group == group;
    return n;
  }

  // Adding a pair that is already present does nothing, so a command reached by several
  // permissions is stored once; a full array marks the grant invalid instead of writing past its
  // end.
  constexpr void add(GrantedCommand c) {
    if (contains(c.group, c.command)) return;
    if (size_ == commands_.size()) {
      valid_ = false;
      return;
    }
    commands_[size_++] = c;
  }
  // Compacts the array in place and keeps the order of the remaining pairs; removing a pair that
  // was never added leaves the grant unchanged.
  constexpr void remove(GrantedCommand c) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < size_; ++i)
      if (!(commands_[i].group == c.group && commands_[i].command == c.command)) commands_[out++] = commands_[i];
    size_ = out;
  }
  // Marks the grant unusable; resolve calls this on an unknown name, and the static_assert on
  // valid() then stops the build with its own message.
  constexpr void invalidate() { valid_ = false; }

 private:
  std::array<GrantedCommand, total_commands()> commands_{};
  std::size_t size_ = 0;
  bool valid_ = true;
};

namespace detail {

// Calls `each` for every command a permission reaches; false for a name that
// the tables do not know, so a typo fails the build.
template <typename Each>
constexpr bool expand(const PermissionRef& p, PermissionKind want, Each each) {
  // A default set reaches commands only in the Allow pass; in the Deny pass it still checks that
  // its group exists, but it calls each for nothing.
  if (p.kind == PermissionKind::DefaultSet) {
    if (p.group == kCoreSet) {
      for (const PermissionRef& inner : kCoreDefaultSet)
        if (!expand(inner, want, each)) return false;
      return true;
    }
    const GroupEntry* g = find_group(p.group);
    if (!g) return false;
    if (want == PermissionKind::Allow)
      for (const CommandEntry& c : g->commands)
        if (c.in_default_set) each(GrantedCommand{g->name, c.name});
    return true;
  }
  // An allow or deny permission is checked in both passes, but each runs only in the pass that
  // matches its kind, so a deny never adds and an allow never removes.
  const GroupEntry* g = find_group(p.group);
  if (!g || !find_command(*g, p.command)) return false;
  if (p.kind == want) each(GrantedCommand{g->name, p.command});
  return true;
}

}  // namespace detail

// Allows first, then denies win, as a deny permission always overrides.
constexpr ResolvedGrant resolve(const Capability& capability) {
  // Every allow lands before any deny, so the order of the list does not matter. For example, the
  // core set plus a deny of window inner_size first adds 92 commands, then removes one, leaving
  // 91.
  ResolvedGrant grant;
  for (const PermissionRef& p : capability.permissions)
    if (!detail::expand(p, PermissionKind::Allow, [&](GrantedCommand c) { grant.add(c); })) grant.invalidate();
  for (const PermissionRef& p : capability.permissions)
    if (!detail::expand(p, PermissionKind::Deny, [&](GrantedCommand c) { grant.remove(c); })) grant.invalidate();
  return grant;
}

inline constexpr ResolvedGrant kMainGrant = resolve(kMainCapability);

static_assert(kMainGrant.valid(), "the grant names a group or command that does not exist");
// 92 is the sum of the default-set commands: path 8, event 4, window 28, webview 4, app 8,
// resources 1, image 5, menu 22 and tray 12.
static_assert(kMainGrant.size() == 92, "the main window's grant must resolve to 92 commands");
static_assert(kMainGrant.count_in("tray") == 12);
// Taking away tray's 12 leaves the 80 commands that belong to registered groups.
static_assert(kMainGrant.size() - kMainGrant.count_in("tray") == 80, "80 of them in registered groups");

// Whether `capability` admits this caller at all (window label and exact origin).
constexpr bool admits_caller(const Capability& capability, std::string_view window, std::string_view origin) {
  // Both tests are exact string comparisons with no normalising; an empty windows or origins span
  // turns every caller away, and the webviews field is not consulted here.
  bool window_ok = false;
  for (std::string_view w : capability.windows) window_ok = window_ok || w == window;
  bool origin_ok = false;
  for (std::string_view o : capability.origins) origin_ok = origin_ok || o == origin;
  return window_ok && origin_ok;
}

}  // namespace morlesk::commands
