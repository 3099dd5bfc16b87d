// Feeds the command channel whole requests: "<address>\n<body>". The seeds carry
// the fuzzing key, so requests get past the key check into every group's handler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app_group.h"
#include "command_channel.h"
#include "event_group.h"
#include "fuzz_check.h"
#include "image_group.h"
#include "menu_group.h"
#include "path_group.h"
#include "resources.h"

namespace {

using namespace morlesk::commands;

constexpr std::string_view kKey = "fuzz-key-0123456789a";

struct Quiet final : CommandGroup {
  Answer call(std::string_view, const Json& args, const CallContext&) override { return Answer::ok(args); }
};
struct Directories final : PlatformDirectories {
  std::optional<std::string> directory(std::string_view name) const override {
    return name == "home" ? std::optional<std::string>("/home/fuzz") : std::nullopt;
  }
  std::string current_directory() const override { return "/work"; }
};
struct Pages final : PageCallbacks {
  void deliver(std::string_view, std::uint32_t, const Json& data) override { (void)data.dump(); }
};
struct Menus final : MenuPresenter {
  Answer show_app_menu(const std::shared_ptr<MenuNode>&) override { return Answer::ok(); }
  Answer show_window_menu(std::string_view, const std::shared_ptr<MenuNode>&) override { return Answer::ok(); }
  Answer popup(std::string_view, const std::shared_ptr<MenuNode>&, std::optional<std::pair<double, double>>) override {
    return Answer::ok();
  }
  void refresh() override {}
};

std::unique_ptr<CommandChannel> make_channel() {
  auto channel = std::make_unique<CommandChannel>(std::string(kKey), [](std::string_view) {});
  auto resources = std::make_shared<ResourceTable>();
  auto pages = std::make_shared<Pages>();
  channel->register_group("path", std::make_unique<PathGroup>(std::make_shared<Directories>()));
  channel->register_group("event", std::make_unique<EventGroup>(pages));
  channel->register_group("window", std::make_unique<Quiet>());
  channel->register_group("webview", std::make_unique<Quiet>());
  channel->register_group("app", std::make_unique<AppGroup>());
  channel->register_group("resources", std::make_unique<ResourcesGroup>(resources));
  channel->register_group("image", std::make_unique<ImageGroup>(resources));
  channel->register_group("menu", std::make_unique<MenuGroup>(resources, std::make_shared<Menus>(), pages));
  channel->register_channel_group();
  return channel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view url = input.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  (void)parse_channel_url(url);
  (void)parse_channel_body(body);

  // One channel per run of the fuzzer, so state (resources, menus, pieces) builds up across inputs.
  // Most inputs therefore allocate more than they free, and libFuzzer's leak check after each such
  // input made it eight times slower: fuzz_channel_request.flags turns it off; the check at exit stays.
  static std::unique_ptr<CommandChannel> channel = make_channel();
  ChannelReply reply = channel->handle({url, body, "morlesk://localhost", "morlesk://localhost/index.html", "main"});
  // Dropped requests get no answer; every other answer of the JSON kind is JSON text.
  FUZZ_CHECK(reply.disposition != Disposition::Dropped || reply.body.empty());
  if (reply.content_type == "application/json") FUZZ_CHECK(!Json::parse(reply.body, nullptr, false).is_discarded());
  return 0;
}
