// The page-to-native command channel on GTK: the command scheme, the scripts
// that give own-origin pages their channel, and the groups' registration.
#include <libsoup/soup.h>

#include <algorithm>
#include <string>

#include "app_group.h"
#include "channel_script.h"
#include "command_channel.h"
#include "command_hooks.h"
#include "commands_gtk.h"
#include "gtk_platform.h"
#include "image_group.h"
#include "resources.h"
#include "scheme_handler.h"

namespace morlesk::gtk {
namespace {

using commands::ChannelReply;
using commands::CommandChannel;
using commands::Disposition;

struct ChannelState {
  GtkPlatform* platform = nullptr;
  std::unique_ptr<CommandChannel> channel;
  std::string bridge_script;
  // Owned by the channel, which lives as long as the process.
  commands::EventGroup* events = nullptr;
};

// One channel for the life of the process, used from the main thread only.
ChannelState& state() {
  static ChannelState s;
  return s;
}

std::string read_body(WebKitURISchemeRequest* request) {
  auto stream = ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  std::string body;
  if (!stream) return body;
  char buffer[64 * 1024];
  // One byte past the limit is enough to know the body is too large.
  while (body.size() <= CommandChannel::kMaxBody) {
    gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  return body;
}

void respond(WebKitURISchemeRequest* request, ChannelReply reply) {
  // Only the own origin may read an answer; a page elsewhere gets an opaque failure.
  finish_scheme_request(request, static_cast<guint>(reply.status), reply.content_type, std::move(reply.body),
                        {{"Access-Control-Allow-Origin", std::string(config::kOrigin)}, {"Cache-Control", "no-store"}});
}

void handle_channel_request(WebKitURISchemeRequest* request, gpointer) {
  ChannelState& s = state();
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  const std::string label = view ? s.platform->label_of_view(view) : std::string();
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const std::string body = read_body(request);

  ChannelReply reply = s.channel->handle(
      {webkit_uri_scheme_request_get_uri(request), body, origin ? origin : "", page ? page : "", label});
  if (reply.disposition == Disposition::Dropped) {
    // No answer: the page's request just fails, as if nothing were listening.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "dropped");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  respond(request, std::move(reply));
}

void forget_page_of(WebKitWebView* view) {
  ChannelState& s = state();
  if (!s.events) return;
  const std::string label = s.platform->label_of_view(view);
  if (!label.empty()) s.events->forget_window(label);
}

// A new document replaced the view's page (a reload or a navigation, not a route change inside it):
// the old page's callbacks are gone, and its listeners go with them.
void page_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) forget_page_of(view);
}

// Runs before the platform takes the window out of its table, so the label is still known.
void window_destroyed(GtkWidget* window, gpointer) {
  GtkWidget* child = gtk_window_get_child(GTK_WINDOW(window));
  if (child && WEBKIT_IS_WEB_VIEW(child)) forget_page_of(WEBKIT_WEB_VIEW(child));
}

// Own-origin pages of a web view get the channel: the key-holding bridge in
// its own script world, the page's channel object, then the print script.
void add_channel_scripts(WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(view), "morlesk-channel")) return;
  g_object_set_data(G_OBJECT(view), "morlesk-channel", GINT_TO_POINTER(1));
  g_signal_connect(view, "load-changed", G_CALLBACK(page_committed), nullptr);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string allow_pattern(commands::kScriptAllowPattern);
  const char* allow[] = {allow_pattern.c_str(), nullptr};
  const std::string world(commands::kChannelWorld);
  const std::string page = commands::channel_page_script();
  const std::string print = commands::print_script();

  WebKitUserScript* scripts[] = {
      webkit_user_script_new_for_world(state().bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, nullptr),
      webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr),
      webkit_user_script_new(print.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr),
  };
  for (WebKitUserScript* script : scripts) {
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
}

// A window's web view becomes its child before its first page loads; the
// scripts go in at that moment so the first page already has them.
void child_changed(GObject* window, GParamSpec*, gpointer) {
  GtkWidget* child = gtk_window_get_child(GTK_WINDOW(window));
  if (child && WEBKIT_IS_WEB_VIEW(child)) add_channel_scripts(WEBKIT_WEB_VIEW(child));
}

void window_added(GtkApplication*, GtkWindow* window, gpointer) {
  g_signal_connect(window, "destroy", G_CALLBACK(window_destroyed), nullptr);
  g_signal_connect(window, "notify::child", G_CALLBACK(child_changed), nullptr);
  child_changed(G_OBJECT(window), nullptr, nullptr);
}

class XdgDirectories final : public commands::PlatformDirectories {
 public:
  std::optional<std::string> directory(std::string_view name) const override {
    const char* dir = nullptr;
    if (name == "home")
      dir = g_get_home_dir();
    else if (name == "config")
      dir = g_get_user_config_dir();
    else if (name == "data")
      dir = g_get_user_data_dir();
    else if (name == "cache")
      dir = g_get_user_cache_dir();
    else if (name == "runtime")
      dir = g_get_user_runtime_dir();
    else if (name == "temp")
      dir = g_get_tmp_dir();
    else if (auto special = special_directory(name))
      dir = g_get_user_special_dir(*special);
    if (!dir || !*dir) return std::nullopt;
    return std::string(dir);
  }

  std::string current_directory() const override {
    GlibMemory<char> dir(g_get_current_dir());
    return dir.get() ? dir.get() : "/";
  }

 private:
  static std::optional<GUserDirectory> special_directory(std::string_view name) {
    static constexpr std::pair<std::string_view, GUserDirectory> kSpecial[] = {
        {"desktop", G_USER_DIRECTORY_DESKTOP},    {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD},  {"audio", G_USER_DIRECTORY_MUSIC},
        {"picture", G_USER_DIRECTORY_PICTURES},   {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"template", G_USER_DIRECTORY_TEMPLATES}, {"video", G_USER_DIRECTORY_VIDEOS},
    };
    for (auto [n, d] : kSpecial)
      if (n == name) return d;
    return std::nullopt;
  }
};

class PageCallbacksGtk final : public commands::PageCallbacks {
 public:
  explicit PageCallbacksGtk(GtkPlatform& platform) : platform_(platform) {}

  void deliver(std::string_view window_label, std::uint32_t callback, const commands::Json& data) override {
    WebKitWebView* view = find_window(platform_, window_label).view;
    if (!view) return;
    // The window may have left our pages since it listened; others hear nothing.
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !commands::is_own_page(uri)) return;
    const std::string script = commands::callback_script(callback, data);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

 private:
  GtkPlatform& platform_;
};

Status from(const commands::Answer& answer) {
  if (answer.is_ok()) return Status::success();
  return Error{answer.error()};
}

}  // namespace

WindowHandles find_window(GtkPlatform& platform, std::string_view label) {
  return platform.windows().with([&](WindowTable& table) {
    auto found = std::find_if(table.begin(), table.end(), [&](const WindowRecord& r) { return r.label == label; });
    return found == table.end() ? WindowHandles{} : WindowHandles{found->window, found->view};
  });
}

std::shared_ptr<const commands::PlatformDirectories> make_directories() { return std::make_shared<XdgDirectories>(); }

std::shared_ptr<commands::PageCallbacks> make_page_callbacks(GtkPlatform& platform) {
  return std::make_shared<PageCallbacksGtk>(platform);
}

Status register_builtin_command_groups(GtkPlatform& platform, const AppContext&, const InvokeKey& key) {
  ChannelState& s = state();
  s.platform = &platform;
  s.channel = std::make_unique<CommandChannel>(std::string(key.text()));
  s.bridge_script = commands::channel_bridge_script(key.text());

  auto resources = std::make_shared<commands::ResourceTable>();
  auto pages = make_page_callbacks(platform);
  // The presenter reports chosen items to the menu group, which the channel owns.
  auto menu_group = std::make_shared<commands::MenuGroup*>(nullptr);
  auto presenter = make_menu_presenter(platform, [menu_group](std::uint64_t serial) {
    if (*menu_group) (*menu_group)->activate(serial);
  });
  auto menus = std::make_unique<commands::MenuGroup>(resources, presenter, pages);
  *menu_group = menus.get();
  auto events = std::make_unique<commands::EventGroup>(pages);
  s.events = events.get();

  std::pair<std::string_view, std::unique_ptr<commands::CommandGroup>> groups[] = {
      {"path", std::make_unique<commands::PathGroup>(make_directories())},
      {"event", std::move(events)},
      {"window", make_window_group(platform)},
      {"webview", make_webview_group(platform)},
      {"app", std::make_unique<commands::AppGroup>()},
      {"resources", std::make_unique<commands::ResourcesGroup>(resources)},
      {"image", std::make_unique<commands::ImageGroup>(resources)},
      {"menu", std::move(menus)},
  };
  for (auto& [name, group] : groups) {
    Status registered = from(s.channel->register_group(name, std::move(group)));
    if (!registered) return registered;
  }
  return Status::success();
}

Status register_command_channel(GtkPlatform& platform, const AppContext&) {
  ChannelState& s = state();
  if (!s.channel) return Error{"the command groups were not registered"};
  Status registered = from(s.channel->register_channel_group());
  if (!registered) return registered;

  const std::string scheme(commands::kChannelScheme);
  WebKitWebContext* context = platform.web_context();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_channel_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  g_signal_connect(platform.application(), "window-added", G_CALLBACK(window_added), nullptr);
  return Status::success();
}

}  // namespace morlesk::gtk
