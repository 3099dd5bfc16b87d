// The window and web-view command groups. Sizes and positions are physical
// pixels (logical ones times the scale factor).
#include <cmath>
#include <string>

#include "commands_gtk.h"
#include "gtk_platform.h"

// Last: Xlib defines macros (Status, None, Bool) that would clash with the names above.
#include <gdk/x11/gdkx.h>

namespace morlesk::gtk {
namespace {

using commands::Answer;
using commands::Args;
using commands::CallContext;
using commands::Json;

// Both helpers round to the nearest integer with lround, e.g. 100.5 becomes 101 and 99.4 becomes
// 99.
Json point(double x, double y) { return Json{{"x", std::lround(x)}, {"y", std::lround(y)}}; }
Json size(double w, double h) { return Json{{"width", std::lround(w)}, {"height", std::lround(h)}}; }

// The window a command is about: its "label" argument, else the caller's own.
struct Target {
  WindowHandles handles;
  std::string label;
  // A non-empty error means the lookup failed; label is the name that was looked up, so messages
  // can quote it.
  std::string error;
};

// An empty label means the caller's own window, e.g. a call from "main" with label "" looks up
// "main"; a malformed argument returns Args' own error.
Target target_of(GtkPlatform& platform, const Json& json_args, const CallContext& context) {
  Args args(json_args);
  auto label = args.optional_string("label");
  if (args.failed()) return {{}, {}, args.error().error()};
  const std::string name = label->empty() ? std::string(context.window_label) : *label;
  WindowHandles handles = find_window(platform, name);
  if (!handles.window) return {{}, name, "no window labelled \"" + name + "\""};
  return {handles, name, {}};
}

GdkSurface* surface_of(GtkWindow* window) { return gtk_native_get_surface(GTK_NATIVE(window)); }

// The widget's scale factor is an integer; it is returned as a double so that products with it
// stay fractional until point and size round them.
double scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// Where the window's surface sits on the screen. Only X11 says; Wayland keeps
// global positions from clients.
std::optional<std::pair<int, int>> surface_origin(GtkWindow* window) {
  GdkSurface* surface = surface_of(window);
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  Window child = 0;
  int x = 0, y = 0;
  // Translates the surface's (0, 0) into root-window pixels; a false return from the translation
  // gives no position.
  if (!XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &x, &y,
                             &child))
    return std::nullopt;
  return std::make_pair(x, y);
}

GdkToplevelState toplevel_state(GtkWindow* window) {
  GdkSurface* surface = surface_of(window);
  // An unrealised or non-toplevel surface yields the empty state, so is_minimized then answers
  // false.
  return surface && GDK_IS_TOPLEVEL(surface) ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState{};
}

// Geometry is in logical pixels and is scaled here, e.g. 1920×1080 at scale 2 becomes 3840×2160.
// Only X11 supplies a work area; elsewhere it equals the full geometry. The name is the connector,
// else the model, else "".
Json describe_monitor(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle work = geometry;
  if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &work);
  const char* connector = gdk_monitor_get_connector(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Json{
      {"name", connector ? connector : (model ? model : "")},
      {"position", point(geometry.x * scale, geometry.y * scale)},
      {"size", size(geometry.width * scale, geometry.height * scale)},
      {"workArea",
       {{"position", point(work.x * scale, work.y * scale)}, {"size", size(work.width * scale, work.height * scale)}}},
      {"scaleFactor", scale}};
}

std::vector<GdkMonitor*> monitors_of(GdkDisplay* display) {
  std::vector<GdkMonitor*> out;
  GListModel* list = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    // g_list_model_get_item returns a new reference; adopt releases it at the end of the
    // iteration.
    auto monitor = ObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(list, i)));
    out.push_back(monitor.get());  // the display's list keeps its own reference
  }
  return out;
}

class WindowGroup final : public commands::CommandGroup {
 public:
  explicit WindowGroup(GtkPlatform& platform) : platform_(platform) {}

  Answer call(std::string_view command, const Json& json_args, const CallContext& context) override {
    // Listing windows needs no target window, so it is answered before the label is resolved.
    if (command == "get_all_windows") {
      Json labels = Json::array();
      platform_.windows().with([&](WindowTable& table) {
        for (const WindowRecord& r : table) labels.push_back(r.label);
      });
      return Answer::ok(std::move(labels));
    }
    Target target = target_of(platform_, json_args, context);
    if (!target.error.empty()) return Answer::fail(target.error);
    GtkWindow* w = target.handles.window;
    // query and change each return nullopt for commands that are not theirs, so each command is
    // tried in turn and an unknown one reaches the failure below.
    if (auto answer = query(command, w, json_args)) return *answer;
    if (auto answer = change(command, w, json_args)) return *answer;
    return Answer::fail("window." + std::string(command) + " is not available on this platform");
  }

 private:
  std::optional<Answer> query(std::string_view command, GtkWindow* w, const Json& json_args) {
    // Computed once here and used by every size and position answer below.
    const double scale = scale_of(w);
    if (command == "scale_factor") return Answer::ok(scale);
    if (command == "inner_size")
      return Answer::ok(
          size(gtk_widget_get_width(GTK_WIDGET(w)) * scale, gtk_widget_get_height(GTK_WIDGET(w)) * scale));
    if (command == "outer_size") {
      GdkSurface* surface = surface_of(w);
      if (!surface) return Answer::fail("the window is not shown");
      // The surface's size can exceed the widget's inner size by whatever the surface draws around
      // the content.
      return Answer::ok(size(gdk_surface_get_width(surface) * scale, gdk_surface_get_height(surface) * scale));
    }
    if (command == "outer_position" || command == "inner_position") {
      auto origin = surface_origin(w);
      if (!origin) return Answer::fail("this display does not tell window positions");
      double dx = 0, dy = 0;
      // The window's content starts after the surface's client-side shadow.
      if (command == "inner_position") gtk_native_get_surface_transform(GTK_NATIVE(w), &dx, &dy);
      // Example: origin (100, 50), transform (12, 12) and scale 1 give (112, 62); outer_position
      // leaves the transform at zero.
      return Answer::ok(point(origin->first + dx * scale, origin->second + dy * scale));
    }
    if (command == "is_fullscreen") return Answer::ok(static_cast<bool>(gtk_window_is_fullscreen(w)));
    if (command == "is_minimized") return Answer::ok((toplevel_state(w) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0);
    if (command == "is_maximized") return Answer::ok(static_cast<bool>(gtk_window_is_maximized(w)));
    if (command == "is_focused") return Answer::ok(static_cast<bool>(gtk_window_is_active(w)));
    if (command == "is_decorated") return Answer::ok(static_cast<bool>(gtk_window_get_decorated(w)));
    // GTK maximises exactly the resizable windows.
    if (command == "is_resizable" || command == "is_maximizable")
      return Answer::ok(static_cast<bool>(gtk_window_get_resizable(w)));
    // GTK windows can always be minimised, and have no "keep above" any more.
    if (command == "is_minimizable") return Answer::ok(true);
    if (command == "is_always_on_top") return Answer::ok(false);
    if (command == "is_closable") return Answer::ok(static_cast<bool>(gtk_window_get_deletable(w)));
    if (command == "is_visible") return Answer::ok(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
    if (command == "is_enabled") return Answer::ok(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w))));
    if (command == "title") {
      const char* title = gtk_window_get_title(w);
      return Answer::ok(title ? title : "");
    }
    if (command == "theme") return Answer::ok(theme_of(w));
    // Window scenes belong to other platforms.
    if (command == "scene_identifier" || command == "scene_session_identifier") return Answer::ok(nullptr);

    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    if (command == "available_monitors") {
      Json list = Json::array();
      for (GdkMonitor* m : monitors_of(display)) list.push_back(describe_monitor(m));
      return Answer::ok(std::move(list));
    }
    if (command == "current_monitor") {
      GdkSurface* surface = surface_of(w);
      // An unrealised window has no surface, and the answer is then JSON null.
      return Answer::ok(surface ? describe_monitor(gdk_display_get_monitor_at_surface(display, surface)) : Json());
    }
    if (command == "primary_monitor") {
      if (GDK_IS_X11_DISPLAY(display))
        return Answer::ok(describe_monitor(gdk_x11_display_get_primary_monitor(display)));
      // Without X11's notion of a primary monitor, the first one in the display's list stands in;
      // with none, the answer is null.
      auto all = monitors_of(display);
      return Answer::ok(all.empty() ? Json() : describe_monitor(all.front()));
    }
    if (command == "monitor_from_point") {
      Args args(json_args);
      auto x = args.number("x");
      auto y = args.number("y");
      if (args.failed()) return args.error();
      for (GdkMonitor* m : monitors_of(display)) {
        GdkRectangle g{};
        gdk_monitor_get_geometry(m, &g);
        const double s = gdk_monitor_get_scale_factor(m);
        // Bounds are half-open and scaled per monitor, e.g. a 1920-wide scale-1 monitor at x =
        // 1920 holds x = 3839 but not x = 3840; a point on no monitor gives null.
        if (*x >= g.x * s && *x < (g.x + g.width) * s && *y >= g.y * s && *y < (g.y + g.height) * s)
          return Answer::ok(describe_monitor(m));
      }
      return Answer::ok(nullptr);
    }
    if (command == "cursor_position") {
      if (!GDK_IS_X11_DISPLAY(display)) return Answer::fail("this display does not tell the cursor position");
      Display* x = gdk_x11_display_get_xdisplay(display);
      Window root = 0, child = 0;
      int rx = 0, ry = 0, wx = 0, wy = 0;
      unsigned int mask = 0;
      if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return Answer::fail("the cursor is on another screen");
      // The root coordinates are already physical pixels, so they are not scaled.
      return Answer::ok(point(rx, ry));
    }
    if (command == "internal_toggle_maximize") {
      // Unlike toggle_maximize in change(), this leaves a non-resizable window as it is.
      if (gtk_window_get_resizable(w)) gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
      return Answer::ok();
    }
    return std::nullopt;
  }

  // Changes a window; none of these is granted, so pages never reach them.
  std::optional<Answer> change(std::string_view command, GtkWindow* w, const Json& json_args) {
    Args args(json_args);
    if (command == "set_size" || command == "set_min_size") {
      // Both dimensions must lie in 1 to 100000; a missing or out-of-range one returns Args' error
      // before anything changes.
      auto width = args.integer("width", 1, 100000);
      auto height = args.integer("height", 1, 100000);
      if (args.failed()) return args.error();
      // set_size changes the default size, while set_min_size sets the widget's size request,
      // which GTK keeps as a lower bound.
      if (command == "set_size")
        gtk_window_set_default_size(w, static_cast<int>(*width), static_cast<int>(*height));
      else
        gtk_widget_set_size_request(GTK_WIDGET(w), static_cast<int>(*width), static_cast<int>(*height));
      return Answer::ok();
    }
    if (command == "set_title") {
      auto title = args.string("title");
      if (args.failed()) return args.error();
      gtk_window_set_title(w, title->c_str());
      return Answer::ok();
    }
    if (command == "set_resizable" || command == "set_decorations" || command == "set_fullscreen" ||
        command == "set_closable") {
      // All four take the same boolean "value" argument; only the branch matching the command acts
      // on it.
      auto on = args.boolean("value");
      if (args.failed()) return args.error();
      if (command == "set_resizable") gtk_window_set_resizable(w, *on);
      if (command == "set_decorations") gtk_window_set_decorated(w, *on);
      if (command == "set_closable") gtk_window_set_deletable(w, *on);
      if (command == "set_fullscreen") *on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w);
      return Answer::ok();
    }
    if (command == "maximize")
      gtk_window_maximize(w);
    else if (command == "unmaximize")
      gtk_window_unmaximize(w);
    else if (command == "toggle_maximize")
      gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
    else if (command == "minimize")
      gtk_window_minimize(w);
    else if (command == "unminimize" || command == "set_focus")
      gtk_window_present(w);
    else if (command == "show")
      gtk_widget_set_visible(GTK_WIDGET(w), TRUE);
    else if (command == "hide")
      gtk_widget_set_visible(GTK_WIDGET(w), FALSE);
    else if (command == "close")
      gtk_window_close(w);
    else
      return std::nullopt;
    return Answer::ok();
  }

  // Dark if the application prefers a dark theme or the theme name ends in "-dark" in any case,
  // e.g. "Adwaita-dark" is dark and "Adwaita" light; names shorter than five characters can only
  // be dark by preference.
  static std::string theme_of(GtkWindow* w) {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w));
    gboolean prefer_dark = FALSE;
    GlibMemory<char> theme;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", theme.out(), nullptr);
    const std::string name = theme.get() ? theme.get() : "";
    const bool dark_theme = name.size() >= 5 && g_ascii_strcasecmp(name.c_str() + name.size() - 5, "-dark") == 0;
    return prefer_dark || dark_theme ? "dark" : "light";
  }

  GtkPlatform& platform_;
};

class WebviewGroup final : public commands::CommandGroup {
 public:
  explicit WebviewGroup(GtkPlatform& platform) : platform_(platform) {}

  Answer call(std::string_view command, const Json& json_args, const CallContext& context) override {
    // Only windows that have a view are listed; each record holds at most one view, so both labels
    // are the window's own label.
    if (command == "get_all_webviews") {
      Json list = Json::array();
      platform_.windows().with([&](WindowTable& table) {
        for (const WindowRecord& r : table)
          if (r.view) list.push_back(Json{{"label", r.label}, {"windowLabel", r.label}});
      });
      return Answer::ok(std::move(list));
    }
    Target target = target_of(platform_, json_args, context);
    if (!target.error.empty()) return Answer::fail(target.error);
    WebKitWebView* view = target.handles.view;
    GtkWindow* window = target.handles.window;
    // The target window exists by now, but it may hold no web view, and every command below needs
    // one.
    if (!view) return Answer::fail("the window \"" + target.label + "\" has no web view");
    const double scale = scale_of(window);
    if (command == "webview_position") {
      graphene_point_t from{};
      graphene_point_t to{};
      // Maps the view's origin into window coordinates; a false return means no position can be
      // computed, which is reported as the view not being shown.
      if (!gtk_widget_compute_point(GTK_WIDGET(view), GTK_WIDGET(window), &from, &to))
        return Answer::fail("the web view is not shown");
      return Answer::ok(point(to.x * scale, to.y * scale));
    }
    if (command == "webview_size")
      return Answer::ok(
          size(gtk_widget_get_width(GTK_WIDGET(view)) * scale, gtk_widget_get_height(GTK_WIDGET(view)) * scale));
    if (command == "internal_toggle_devtools") {
      // Developer tools are off in this build; the toggle opens them only where they are on.
      if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)))
        return Answer::fail("developer tools are not enabled");
      // The inspector has its own web view only while it is open, so its presence decides whether
      // the toggle closes or shows it.
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      if (webkit_web_inspector_get_web_view(inspector))
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
      return Answer::ok();
    }
    return Answer::fail("webview." + std::string(command) + " is not available on this platform");
  }

 private:
  GtkPlatform& platform_;
};

}  // namespace

// The group keeps a reference to the platform, which must outlive it; make_webview_group below
// works the same way.
std::unique_ptr<commands::CommandGroup> make_window_group(GtkPlatform& platform) {
  return std::make_unique<WindowGroup>(platform);
}

std::unique_ptr<commands::CommandGroup> make_webview_group(GtkPlatform& platform) {
  return std::make_unique<WebviewGroup>(platform);
}

}  // namespace morlesk::gtk
