#include "gtk_platform.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "channel_script.h"
#include "command_hooks.h"
#include "icon.h"
#include "language_tags.h"
#include "link_policy.h"
#include "menu_bar.h"
#include "minimum_size.h"
#include "queue_source.h"
#include "scheme_handler.h"
#include "web_process_recovery.h"

extern "C" {
#include "app_icons.h"
}

namespace morlesk::gtk {
namespace {

constexpr const char* kSignInPopupKey = "morlesk-sign-in-popup";
constexpr int kSignInPopupWidth = 500;
constexpr int kSignInPopupHeight = 600;

bool is_sign_in_popup(WebKitWebView* view) {
  return g_object_get_data(G_OBJECT(view), kSignInPopupKey) != nullptr;
}

// WebKit turns the C.UTF-8 locale into the language "C", an invalid tag on which the pages' date
// and number formatting throws; the web view gets the user's languages as valid tags instead.
void set_preferred_languages(WebKitWebContext* context) {
  const std::vector<std::string> tags = preferred_language_tags([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  });
  std::vector<const gchar*> list;
  list.reserve(tags.size() + 1);
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

// GTK draws a page's drop-down lists (and the menu bar) from its own theme, light by default. A
// script of the shell's own, in a world of its own, watches which of its two themes the page has
// put on its root element and tells the window; the page itself never talks to the shell.
constexpr const char* kThemeWorld = "morlesk-theme";
constexpr const char* kThemeMessage = "theme";
constexpr const char* kThemeWatchScript = R"js((() => {
  const root = document.documentElement;
  let told = '';
  const tell = () => {
    const theme = root.getAttribute('data-theme');
    if ((theme === 'dark' || theme === 'light') && theme !== told) {
      told = theme;
      window.webkit.messageHandlers.theme.postMessage(theme);
    }
  };
  new MutationObserver(tell).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  tell();
})();)js";

void follow_page_theme(WebKitUserContentManager*, JSCValue* value, gpointer view) {
  if (!jsc_value_is_string(value)) return;
  const GlibMemory<char> theme(jsc_value_to_string(value));
  const std::string_view name = theme.get() ? theme.get() : "";
  if (name != "dark" && name != "light") return;
  g_object_set(gtk_widget_get_settings(GTK_WIDGET(view)), "gtk-application-prefer-dark-theme",
               name == "dark" ? TRUE : FALSE, nullptr);
}

void watch_page_theme(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(content, kThemeMessage, kThemeWorld);
  g_signal_connect(content, "script-message-received::theme", G_CALLBACK(follow_page_theme), view);
  const std::string allow_pattern(commands::kScriptAllowPattern);
  const char* allow[] = {allow_pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kThemeWatchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kThemeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

// Signal handlers: GTK calls plain functions, these forward to the platform.
struct PlatformCallbacks {
  static void activate(GApplication*, gpointer self) {
    auto& platform = *static_cast<GtkPlatform*>(self);
    if (platform.launched_once_) return;
    platform.launched_once_ = true;
    // Launching has finished: bring every window to the front (none exists yet), then open the
    // windows made at start-up.
    for (GList* l = gtk_application_get_windows(platform.app_.get()); l; l = l->next) {
      gtk_window_present(GTK_WINDOW(l->data));
    }
    platform.launched_();
  }

  static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer self) {
    auto& platform = *static_cast<GtkPlatform*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The sign-in popup needs the web view that "create" makes next, related to this page.
      if (link_destination(uri) == LinkDestination::SignInPopup) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      webkit_policy_decision_ignore(decision);
      platform.open_link(uri);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // A window's own page about to be replaced by one it does not keep: a web address goes to the
      // browser and the window stays as it was. Subframes (the sign-in and human-check frames) load
      // as the content-security policy allows.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const std::string uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      const PageMove move = page_move(uri, is_sign_in_popup(view));
      if (move == PageMove::Load) return FALSE;
      webkit_policy_decision_ignore(decision);
      if (move == PageMove::Browser) platform.open_in_browser(uri);
      return TRUE;
    }
    return FALSE;
  }

  // The same departure when no answer comes (no network, refused): no error page in place of the
  // application. The browser is asked only when the policy above did not already hand it over.
  static gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    const PageMove move = page_move(uri ? uri : "", is_sign_in_popup(view));
    if (move == PageMove::Load) return FALSE;
    const bool handed_over = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                             WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                             g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    if (move == PageMove::Browser && !handed_over) {
      static_cast<GtkPlatform*>(self)->open_in_browser(uri);
    }
    return TRUE;
  }

  // window.open without a policy decision first: same routing. The only web view a page gets is
  // Google's sign-in popup, which must answer its opener.
  static GtkWidget* create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer self) {
    auto& platform = *static_cast<GtkPlatform*>(self);
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (link_destination(uri) == LinkDestination::SignInPopup) return platform.make_sign_in_popup(opener);
    platform.open_link(uri);
    return nullptr;
  }

  static void show_popup(WebKitWebView* view, gpointer) {
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view))) gtk_window_present(GTK_WINDOW(root));
  }

  // The page called window.close().
  static void close_popup(WebKitWebView* view, gpointer) {
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view))) gtk_window_destroy(GTK_WINDOW(root));
  }

  static void popup_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    close_popup(view, nullptr);
  }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& platform = *static_cast<GtkPlatform*>(self);
    if (event == WEBKIT_LOAD_FINISHED && platform.observer_.page_loaded) {
      platform.observer_.page_loaded(platform.label_of_view(view), view);
    }
  }

  static void map(GtkWidget* window, gpointer self) {
    auto& platform = *static_cast<GtkPlatform*>(self);
    if (!platform.observer_.window_shown) return;
    platform.observer_.window_shown(platform.label_of_window(GTK_WINDOW(window)));
  }

  static void destroy(GtkWidget* window, gpointer self) {
    static_cast<GtkPlatform*>(self)->forget_window(GTK_WINDOW(window));
  }
};

GtkPlatform::GtkPlatform() = default;
GtkPlatform::~GtkPlatform() = default;

Status GtkPlatform::create_runtime(const AppContext& context, MainQueue& queue) {
  context_ = &context;
  queue_ = &queue;
  const std::string identifier(context.identifier);
  const std::string product(context.product_name);
  g_set_prgname(identifier.c_str());
  g_set_application_name(product.c_str());
  // GTK's GL renderer only puts a menu bar and one web view on screen here; it cost ~110 MiB and,
  // on software GL, ~5 s before the first frame (measured, scripts/bench-startup). Cairo draws the
  // same. A renderer the user chose still wins.
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  // Even with that renderer GTK sets up GL for the window when the display opens: ~1 s before the
  // first frame on software GL (measured). No widget here draws with GL.
  g_setenv("GDK_DEBUG", "gl-disable", FALSE);
  if (!gtk_init_check()) return Error{"the display cannot be opened"};
  // The logo by name, from the icons compiled into the program (see desktop.cmake), for every
  // window: GTK 4 takes a window icon only from the icon theme.
  morlesk_icons_register_resource();
  gtk_window_set_default_icon_name(identifier.c_str());
  if (!g_application_id_is_valid(identifier.c_str())) return Error{"invalid application identifier " + identifier};
  // Not unique: every launch is its own process with its own window.
  app_ = ObjectRef<GtkApplication>::adopt(gtk_application_new(identifier.c_str(), G_APPLICATION_NON_UNIQUE));
  if (!app_) return Error{"the application object could not be created"};
  g_signal_connect(app_.get(), "activate", G_CALLBACK(PlatformCallbacks::activate), this);
  // Registered now rather than when the loop starts: the menu bar and shortcuts need it.
  ErrorSlot registration;
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, registration.out())) {
    return Error{std::string("the application could not be registered: ") + registration.message()};
  }

  attach_queue_to_main_loop(queue);

  web_context_ = webkit_web_context_get_default();
  // The pages come from memory and there is no back/forward history to keep: no page cache and a
  // small memory cache. Lowers the web process's memory after sign-in.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  set_preferred_languages(web_context_);
  // Lives until the process ends, like the worker pool that reads it: a request may still be
  // served while the program exits.
  page_server_ = new PageServer(*context.assets, context.policy, std::string(config::kOrigin));
  register_app_scheme(web_context_, *page_server_, queue);

  settings_ = ObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings_.get(), FALSE);
  webkit_settings_set_enable_javascript(settings_.get(), TRUE);
  // The pages draw flat boxes, text and 2D canvas charts. GPU compositing set up a GL context in
  // both processes: ~100 MiB more and the first paint seconds later without a GPU (measured,
  // scripts/bench-startup); drawing on the CPU keeps scrolling and charts smooth.
  webkit_settings_set_hardware_acceleration_policy(settings_.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings_.get(), FALSE);
  // Features no page uses: no sound, video, WebGL or old offline stores.
  // Media off also spares the web process its media framework.
  webkit_settings_set_enable_webgl(settings_.get(), FALSE);
  webkit_settings_set_enable_webaudio(settings_.get(), FALSE);
  webkit_settings_set_enable_media(settings_.get(), FALSE);
  webkit_settings_set_enable_mediasource(settings_.get(), FALSE);
  webkit_settings_set_enable_encrypted_media(settings_.get(), FALSE);
  webkit_settings_set_enable_html5_database(settings_.get(), FALSE);
  webkit_settings_set_enable_site_specific_quirks(settings_.get(), FALSE);
  webkit_settings_set_enable_page_cache(settings_.get(), FALSE);
  if (automation_) automation_(*this);
  return Status::success();
}

Status GtkPlatform::register_command_groups(const AppContext& context, const InvokeKey& key) {
  return register_builtin_command_groups(*this, context, key);
}

Status GtkPlatform::install_menu(const MenuModel& menu) {
  return install_menu_bar(app_.get(), menu, [this](MenuAction action) { perform(action); });
}

Status GtkPlatform::register_channel(const AppContext& context) { return register_command_channel(*this, context); }

int GtkPlatform::run(const std::function<void()>& launched) {
  launched_ = launched;
  // No arguments: the program reads no command line.
  return g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
}

Status GtkPlatform::create_window(const config::WindowConfig& config, std::string_view url) {
  const std::string label(config.label);
  const bool taken = windows_.with([&](WindowTable& table) {
    return std::any_of(table.begin(), table.end(), [&](const WindowRecord& r) { return r.label == label; });
  });
  if (taken) return Error{"a window labelled \"" + label + "\" already exists"};

  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app_.get()));
  if (!window) return Error{"the window \"" + label + "\" could not be created"};
  const std::string title(config.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
  // The window's content, menu bar included, never gets smaller than this.
  gtk_widget_set_size_request(GTK_WIDGET(window), static_cast<int>(config.min_width),
                              static_cast<int>(config.min_height));
  hold_minimum_size(window);
  gtk_window_set_resizable(window, TRUE);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);

  // The default persistent session: local storage survives a relaunch, session storage does not.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "network-session",
                                            webkit_network_session_get_default(), "settings", settings_.get(),
                                            "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  gtk_window_set_child(window, GTK_WIDGET(view));
  // Keys go to the page from the start, not to the menu bar.
  gtk_window_set_focus(window, GTK_WIDGET(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(PlatformCallbacks::decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(PlatformCallbacks::create), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(PlatformCallbacks::load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(PlatformCallbacks::load_failed), this);
  watch_page_theme(view);
  g_signal_connect(window, "map", G_CALLBACK(PlatformCallbacks::map), this);
  g_signal_connect(window, "destroy", G_CALLBACK(PlatformCallbacks::destroy), this);

  windows_.with([&](WindowTable& table) { table.push_back({label, window, view}); });
  const std::string uri(url);
  recover_from_web_process_end(window, view, {label, uri, [this] { return ending_; }, [this] { end_application(); }});
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_window_present(window);
  return Status::success();
}

std::string GtkPlatform::label_of_window(GtkWindow* window) {
  return find_record([&](const WindowRecord& r) { return r.window == window; }, &WindowRecord::label);
}

std::string GtkPlatform::label_of_view(WebKitWebView* view) {
  return find_record([&](const WindowRecord& r) { return r.view == view; }, &WindowRecord::label);
}

WebKitWebView* GtkPlatform::view_of(GtkWindow* window) {
  return find_record([&](const WindowRecord& r) { return r.window == window; }, &WindowRecord::view);
}

void GtkPlatform::forget_window(GtkWindow* window) {
  const std::string label = windows_.with([&](WindowTable& table) {
    auto found = std::find_if(table.begin(), table.end(), [&](const WindowRecord& r) { return r.window == window; });
    if (found == table.end()) return std::string();
    std::string gone = found->label;
    table.erase(found);
    return gone;
  });
  // Closing "main" ends the program, whatever other windows are open.
  if (label == config::kMainWindow.label) end_application();
}

void GtkPlatform::end_application() {
  if (ending_) return;
  ending_ = true;
  // Taken out of the registry first: destroying a window calls back into it.
  const std::vector<GtkWindow*> open = windows_.with([](WindowTable& table) {
    std::vector<GtkWindow*> list;
    for (const WindowRecord& r : table) list.push_back(r.window);
    return list;
  });
  for (GtkWindow* window : open) gtk_window_destroy(window);
  g_application_quit(G_APPLICATION(app_.get()));
}

GtkWindow* GtkPlatform::active_window() const { return gtk_application_get_active_window(app_.get()); }

void GtkPlatform::open_link(std::string_view uri) {
  switch (link_destination(uri)) {
    case LinkDestination::AppWindow: {
      const std::string label = "page-" + std::to_string(next_page_window_++);
      config::WindowConfig page = context_->main_window;
      page.label = label;
      // A window that cannot be made leaves the page where it is; nothing else depends on it.
      (void)create_window(page, uri);
      break;
    }
    case LinkDestination::Browser: open_in_browser(uri); break;
    case LinkDestination::SignInPopup:  // made by the "create" signal, which knows the opener
    case LinkDestination::Nowhere: break;
  }
}

GtkWidget* GtkPlatform::make_sign_in_popup(WebKitWebView* opener) {
  GtkWidget* opener_root = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(opener)));
  if (!opener_root || !GTK_IS_WINDOW(opener_root)) return nullptr;

  // Related to the opener: same web process and session, so window.opener and postMessage reach it.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings_.get(), nullptr));
  g_object_set_data(G_OBJECT(view), kSignInPopupKey, GINT_TO_POINTER(1));
  g_signal_connect(view, "decide-policy", G_CALLBACK(PlatformCallbacks::decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(PlatformCallbacks::create), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(PlatformCallbacks::load_failed), this);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(PlatformCallbacks::show_popup), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(PlatformCallbacks::close_popup), nullptr);
  // It shares its opener's process: when that ends, the opener starts over and the popup has no one to answer.
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(PlatformCallbacks::popup_process_ended), nullptr);

  // Not an application window: no menu bar, no command channel, no label. It goes with its opener's
  // window, so closing "main" takes it along.
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  const std::string title(context_->product_name);
  gtk_window_set_title(window, title.c_str());
  g_object_bind_property(view, "title", window, "title", G_BINDING_DEFAULT);
  gtk_window_set_default_size(window, kSignInPopupWidth, kSignInPopupHeight);
  gtk_window_set_transient_for(window, GTK_WINDOW(opener_root));
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_child(window, GTK_WIDGET(view));
  gtk_window_set_focus(window, GTK_WIDGET(view));
  return GTK_WIDGET(view);
}

void GtkPlatform::open_in_browser(std::string_view uri) {
  if (observer_.open_in_browser) {
    observer_.open_in_browser(uri);
    return;
  }
  const std::string target(uri);
  g_app_info_launch_default_for_uri_async(
      target.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        // Without a browser there is nowhere to show the page; the app stays as it is.
        ErrorSlot error;
        g_app_info_launch_default_for_uri_finish(result, error.out());
      },
      nullptr);
}

void GtkPlatform::show_about() {
  const std::string name(context_->product_name);
  const std::string version(context_->version);
  ObjectRef<GdkTexture> logo;
  if (Result<std::vector<std::uint8_t>> png = encode_png(context_->icon_rgba, kAppIconSide, kAppIconSide); png) {
    Bytes bytes(g_bytes_new(png->data(), png->size()));
    ErrorSlot error;
    logo = ObjectRef<GdkTexture>::adopt(gdk_texture_new_from_bytes(bytes.get(), error.out()));
  }
  gtk_show_about_dialog(active_window(), "program-name", name.c_str(), "version", version.c_str(), "logo",
                        logo.get(), nullptr);
}

void GtkPlatform::perform(MenuAction action) {
  GtkWindow* window = active_window();
  const auto edit = [&](const char* command) {
    if (WebKitWebView* view = window ? view_of(window) : nullptr) {
      webkit_web_view_execute_editing_command(view, command);
    }
  };
  switch (action) {
    case MenuAction::About: show_about(); break;
    case MenuAction::Hide:
      for (GList* l = gtk_application_get_windows(app_.get()); l; l = l->next) gtk_window_minimize(GTK_WINDOW(l->data));
      break;
    case MenuAction::Quit: end_application(); break;
    case MenuAction::CloseWindow:
      if (window) gtk_window_close(window);
      break;
    case MenuAction::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case MenuAction::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case MenuAction::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuAction::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuAction::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case MenuAction::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case MenuAction::ToggleFullScreen:
      if (window) gtk_window_is_fullscreen(window) ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
      break;
    case MenuAction::Minimize:
      if (window) gtk_window_minimize(window);
      break;
    case MenuAction::Zoom:
      if (window) gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
      break;
    case MenuAction::Services:
    case MenuAction::HideOthers: break;  // not rendered on this platform
  }
}

}  // namespace morlesk::gtk
