// The command channel: the compiled grant, the order of its checks and the
// wire form of requests and answers.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_group.h"
#include "channel_script.h"
#include "command_channel.h"
#include "command_table.h"
#include "event_group.h"
#include "image_group.h"
#include "menu_group.h"
#include "path_group.h"
#include "resources.h"

namespace morlesk::commands {
namespace {

// The key every request body must carry. The fixture builds the channel with it and invoke() puts
// it into each body, so a test that needs a wrong key edits a copy instead.
constexpr std::string_view kKey = "rB3/(jw8^fq.Yz0!kLm]";  // 20 Z85 characters

// Records what reached it and answers with a fixed value.
struct RecordingGroup final : CommandGroup {
  // Points at a vector the test owns, so that vector must outlive the group. Only the command name
  // is appended, without the group, so tests that share one vector across groups can count calls
  // but cannot tell which group took them.
  std::vector<std::string>* calls;
  // Wrapped in Answer::ok on every call. The fixture gives the window group the string "Title" and
  // the webview group null.
  Json reply;
  RecordingGroup(std::vector<std::string>* c, Json r) : calls(c), reply(std::move(r)) {}
  // Arguments and context are ignored, so any args get the same answer. Whether this runs at all
  // is decided only by the channel's checks.
  Answer call(std::string_view command, const Json&, const CallContext&) override {
    calls->push_back(std::string(command));
    return Answer::ok(reply);
  }
};

// Knows no named directory and reports "/" as the working directory, which is just enough for
// PathGroup to be built and registered.
struct NoDirectories final : PlatformDirectories {
  std::optional<std::string> directory(std::string_view) const override { return std::nullopt; }
  std::string current_directory() const override { return "/"; }
};

// Discards every delivery. The fixture shares one instance between the event and menu groups.
struct NoPages final : PageCallbacks {
  void deliver(std::string_view, std::uint32_t, const Json&) override {}
};

// Accepts every show and popup request without doing anything, so menu commands that install or
// pop up menus answer ok.
struct NoMenus final : MenuPresenter {
  Answer show_app_menu(const std::shared_ptr<MenuNode>&) override { return Answer::ok(); }
  Answer show_window_menu(std::string_view, const std::shared_ptr<MenuNode>&) override { return Answer::ok(); }
  Answer popup(std::string_view, const std::shared_ptr<MenuNode>&, std::optional<std::pair<double, double>>) override {
    return Answer::ok();
  }
  void refresh() override {}
};

// Who sends a request; by default the start page of the main window.
struct Caller {
  // The defaults pass the origin, page and window checks. Tests override one field at a time to
  // see which check refuses.
  std::string origin = "morlesk://localhost";
  std::string page = "morlesk://localhost/index.html";
  std::string window = "main";
};

// Each test gets a fresh channel with all eight groups registered in their required order and the
// channel group last. The window and webview groups are recorders, so a test can see exactly which
// commands got past the checks.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every log line the channel writes is appended to log; tests count these lines to check that
    // a refused or dropped request logs exactly once.
    channel = std::make_unique<CommandChannel>(std::string(kKey), [this](std::string_view l) { log.emplace_back(l); });
    // One resource table is shared by the resources, image and menu groups, so an id handed out by
    // one group can be used or closed through another.
    auto resources = std::make_shared<ResourceTable>();
    auto pages = std::make_shared<NoPages>();
    ASSERT_TRUE(
        channel->register_group("path", std::make_unique<PathGroup>(std::make_shared<NoDirectories>())).is_ok());
    ASSERT_TRUE(channel->register_group("event", std::make_unique<EventGroup>(pages)).is_ok());
    ASSERT_TRUE(channel->register_group("window", std::make_unique<RecordingGroup>(&window_calls, "Title")).is_ok());
    ASSERT_TRUE(channel->register_group("webview", std::make_unique<RecordingGroup>(&webview_calls, nullptr)).is_ok());
    ASSERT_TRUE(channel->register_group("app", std::make_unique<AppGroup>()).is_ok());
    ASSERT_TRUE(channel->register_group("resources", std::make_unique<ResourcesGroup>(resources)).is_ok());
    ASSERT_TRUE(channel->register_group("image", std::make_unique<ImageGroup>(resources)).is_ok());
    ASSERT_TRUE(
        channel->register_group("menu", std::make_unique<MenuGroup>(resources, std::make_shared<NoMenus>(), pages))
            .is_ok());
    // Must come after "menu"; the registration test shows that this call is refused earlier and on
    // a second try.
    ASSERT_TRUE(channel->register_channel_group().is_ok());
  }

  // Clears the log first, so log.size() afterwards counts only the lines written for this one
  // request.
  ChannelReply send(const std::string& url, const std::string& body, const Caller& caller = {}) {
    log.clear();
    return channel->handle({url, body, caller.origin, caller.page, caller.window});
  }
  // Wraps args together with the right key into the body and builds the address as kChannelBase +
  // group + "/" + command. For example, ("window", "title") becomes the base followed by
  // "window/title".
  ChannelReply invoke(std::string_view group, std::string_view command, Json args = Json::object(),
                      const Caller& caller = {}) {
    Json body{{"key", std::string(kKey)}, {"args", std::move(args)}};
    return send(std::string(kChannelBase) + std::string(group) + "/" + std::string(command), body.dump(), caller);
  }
  // Dropped replies carry an empty body, so tests only parse the bodies of Refused or Answered
  // replies.
  static Json json_of(const ChannelReply& reply) { return Json::parse(reply.body); }

  std::unique_ptr<CommandChannel> channel;
  std::vector<std::string> log;
  std::vector<std::string> window_calls;
  // Each recorder vector receives the command names that reached its group, in the order they
  // arrived.
  std::vector<std::string> webview_calls;
};

// The command counts per group add up to 164 and the granted counts to 92, which matches
// kMainGrant.size().
TEST(CommandGrant, ResolvesToTheDefaultSetsOfAllNineGroups) {
  EXPECT_EQ(kMainGrant.size(), 92u);
  struct Expect {
    std::string_view group;
    std::size_t commands;
    std::size_t granted;
  };
  const Expect table[] = {{"path", 8, 8},      {"event", 4, 4}, {"window", 78, 28}, {"webview", 18, 4}, {"app", 16, 8},
                          {"resources", 1, 1}, {"image", 5, 5}, {"menu", 22, 22},   {"tray", 12, 12}};
  std::size_t registered_granted = 0;
  for (const Expect& e : table) {
    const GroupEntry* g = find_group(e.group);
    ASSERT_NE(g, nullptr) << e.group;
    EXPECT_EQ(g->commands.size(), e.commands) << e.group;
    EXPECT_EQ(kMainGrant.count_in(e.group), e.granted) << e.group;
    // Only entries flagged registered are counted, so tray's 12 granted commands drop out: 92 - 12
    // = 80.
    if (g->registered) registered_granted += e.granted;
  }
  EXPECT_EQ(registered_granted, 80u);
}

TEST(CommandGrant, RegistersTheEightGroupsInOrderAndNotTheTray) {
  std::vector<std::string_view> registered;
  for (const GroupEntry& g : kGroups)
    if (g.registered) registered.push_back(g.name);
  EXPECT_EQ(registered,
            (std::vector<std::string_view>{"path", "event", "window", "webview", "app", "resources", "image", "menu"}));
  // find_group is dereferenced without a null check; the first test already asserts that "tray"
  // exists in the tables.
  EXPECT_FALSE(find_group("tray")->registered);
}

// The set fails on any repeat, so two commands of one group whose identifiers collide are caught.
// Underscores become hyphens, e.g. inner_size gives allow-inner-size, so names that differ only in
// that way would collide.
TEST(CommandGrant, EveryCommandHasItsOwnAllowAndDenyPermission) {
  std::set<std::string> seen;
  for (const GroupEntry& g : kGroups) {
    for (const CommandEntry& c : g.commands) {
      std::string allow = permission_identifier({g.name, PermissionKind::Allow, c.name});
      std::string deny = permission_identifier({g.name, PermissionKind::Deny, c.name});
      EXPECT_TRUE(seen.insert(allow).second) << allow;
      EXPECT_TRUE(seen.insert(deny).second) << deny;
    }
  }
  EXPECT_EQ(permission_identifier({"window", PermissionKind::Allow, "inner_size"}), "window:allow-inner-size");
  EXPECT_EQ(permission_identifier({"window", PermissionKind::Deny, "set_size"}), "window:deny-set-size");
  // The default-set kind carries no command and gives the bare "<group>:default" form.
  EXPECT_EQ(permission_identifier({"core", PermissionKind::DefaultSet, {}}), "core:default");
}

TEST(CommandGrant, ADenyOverridesTheSameCommandsAllow) {
  static constexpr PermissionRef kPermissions[] = {{"core", PermissionKind::DefaultSet, {}},
                                                   {"window", PermissionKind::Deny, "title"},
                                                   {"window", PermissionKind::Allow, "set_size"}};
  constexpr Capability kCapability{"test", kMainWindows, kOwnOrigins, {}, kPermissions};
  // resolve runs at compile time here, so static_assert rejects an invalid grant before any test
  // runs. The deny of window.title must win over the default set that would otherwise include it.
  constexpr ResolvedGrant grant = resolve(kCapability);
  static_assert(grant.valid());
  EXPECT_FALSE(grant.contains("window", "title"));
  EXPECT_TRUE(grant.contains("window", "set_size"));
  EXPECT_EQ(grant.size(), 92u);
}

// A single unknown command name marks the whole resolved grant invalid; it is not silently
// skipped.
TEST(CommandGrant, AnUnknownPermissionMakesTheGrantInvalid) {
  static constexpr PermissionRef kPermissions[] = {{"window", PermissionKind::Allow, "no_such_command"}};
  constexpr Capability kCapability{"test", kMainWindows, kOwnOrigins, {}, kPermissions};
  EXPECT_FALSE(resolve(kCapability).valid());
}

// Walks every command in the tables that the grant lacks and sends it with width and height args,
// so a group that read them would have something to act on. Refusal must still come first: 403,
// the text "<group>.<command> not allowed", one log line, and empty recorders.
TEST_F(ChannelTest, EveryCommandOutsideTheGrantIsRefusedBeforeItRuns) {
  std::size_t refused = 0;
  for (const GroupEntry& g : kGroups) {
    for (const CommandEntry& c : g.commands) {
      if (kMainGrant.contains(g.name, c.name)) continue;
      ChannelReply reply = invoke(g.name, c.name, {{"width", 10}, {"height", 10}});
      const std::string name = std::string(g.name) + "." + std::string(c.name);
      EXPECT_EQ(reply.disposition, Disposition::Refused) << name;
      EXPECT_EQ(reply.status, 403) << name;
      EXPECT_EQ(json_of(reply), (Json{{"error", name + " not allowed"}})) << name;
      EXPECT_EQ(log.size(), 1u) << name;
      ++refused;
    }
  }
  // The eight registered groups hold 164 - 12 = 152 commands and 80 of them are granted, so 72 are
  // refused. Tray's commands are all granted and are skipped by the loop.
  EXPECT_EQ(refused, 152u - 80u);
  EXPECT_TRUE(window_calls.empty());
  EXPECT_TRUE(webview_calls.empty());
}

// Unknown groups and unknown commands of known groups, tray included, are refused with the same
// "<group>.<command> not allowed" form as a known but ungranted command.
TEST_F(ChannelTest, NamesOutsideTheTablesAreNotAllowed) {
  for (auto [group, command] : {std::pair{"window", "no_such_command"}, std::pair{"shell", "execute"},
                                std::pair{"fs", "read_file"}, std::pair{"tray", "no_such_command"}}) {
    ChannelReply reply = invoke(group, command);
    EXPECT_EQ(reply.disposition, Disposition::Refused) << group << "." << command;
    EXPECT_EQ(json_of(reply)["error"], std::string(group) + "." + command + " not allowed");
  }
}

// Tray passes the grant check, so the group lookup is what refuses it: status 404 with "group tray
// not found", not the 403 of a grant refusal. The grant is therefore checked before the group is
// looked up.
TEST_F(ChannelTest, EveryTrayCommandIsGrantedButItsGroupIsNotFound) {
  for (const CommandEntry& c : kTrayCommands) {
    ASSERT_TRUE(kMainGrant.contains("tray", c.name));
    ChannelReply reply = invoke("tray", c.name);
    EXPECT_EQ(reply.disposition, Disposition::Refused) << c.name;
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(json_of(reply), (Json{{"error", "group tray not found"}})) << c.name;
  }
}

// Each granted command of a registered group answers 200 even with empty args. The recorders count
// 28 and 4, the granted column for window and webview in the first test.
TEST_F(ChannelTest, EveryGrantedCommandOfARegisteredGroupReachesItsGroup) {
  for (const GrantedCommand& c : kMainGrant.commands()) {
    if (c.group == "tray") continue;
    ChannelReply reply = invoke(c.group, c.command);
    EXPECT_EQ(reply.disposition, Disposition::Answered) << c.group << "." << c.command;
    EXPECT_EQ(reply.status, 200);
  }
  EXPECT_EQ(window_calls.size(), 28u);
  EXPECT_EQ(webview_calls.size(), 4u);
}

TEST_F(ChannelTest, AGrantedQueryAnswersWithItsValue) {
  ChannelReply reply = invoke("window", "title");
  EXPECT_EQ(reply.disposition, Disposition::Answered);
  EXPECT_EQ(reply.content_type, "application/json");
  EXPECT_EQ(json_of(reply), (Json{{"ok", "Title"}}));
  // A successful call writes no log line.
  EXPECT_TRUE(log.empty());
  // The app group answers its fixed name, version and identifier through the same wire form,
  // {"ok": value}.
  EXPECT_EQ(json_of(invoke("app", "name")), (Json{{"ok", "Morlesk Trading Bot"}}));
  EXPECT_EQ(json_of(invoke("app", "version")), (Json{{"ok", "1.0.0"}}));
  EXPECT_EQ(json_of(invoke("app", "identifier")), (Json{{"ok", "com.morlesk.tradingbot"}}));
}

// Each body fails the key check in its own way: empty, no key, empty key, wrong, off by one
// character, one character too long, not a string, not JSON, or valid JSON with trailing text.
// Each must be dropped with an empty body and exactly one log line that mentions the key check but
// never contains the key.
TEST_F(ChannelTest, ARequestWithoutTheRightKeyIsDroppedWithOneLogLine) {
  const std::string url = std::string(kChannelBase) + "window/title";
  std::string near_miss(kKey);
  // Replaces the last character with 'x', or with 'y' if it already is 'x', so near_miss always
  // differs from the key in exactly one place.
  near_miss.back() = near_miss.back() == 'x' ? 'y' : 'x';
  const std::string bodies[] = {
      "",
      "{}",
      R"({"args":{}})",
      R"({"key":"","args":{}})",
      R"({"key":"wrong","args":{}})",
      Json{{"key", near_miss}, {"args", Json::object()}}.dump(),
      Json{{"key", std::string(kKey) + "x"}}.dump(),
      R"({"key":12345,"args":{}})",
      "not json",
      Json{{"key", std::string(kKey)}, {"args", Json::object()}}.dump() + "trailing",
  };
  for (const std::string& body : bodies) {
    ChannelReply reply = send(url, body);
    EXPECT_EQ(reply.disposition, Disposition::Dropped) << body;
    EXPECT_TRUE(reply.body.empty()) << body;
    ASSERT_EQ(log.size(), 1u) << body;
    EXPECT_NE(log[0].find("invoke key"), std::string::npos);
    EXPECT_EQ(log[0].find(kKey), std::string::npos) << "the key must never be logged";
  }
  EXPECT_TRUE(window_calls.empty());

  // The same address with the right body is answered, so the earlier drops came from the body
  // alone.
  ChannelReply right = send(url, Json{{"key", std::string(kKey)}, {"args", Json::object()}}.dump());
  EXPECT_EQ(right.disposition, Disposition::Answered);
  EXPECT_EQ(window_calls.size(), 1u);
}

// The origin must match the own origin exactly: a different case, a port, a longer host, "null" or
// empty are all refused. The page must also be on that origin. Each refusal is 403 "origin not
// allowed" with one log line.
TEST_F(ChannelTest, OnlyTheOwnOriginOnItsOwnPagesMayCall) {
  struct Case {
    std::string origin;
    std::string page;
  };
  const Case refused[] = {
      {"", "morlesk://localhost/index.html"},
      {"null", "morlesk://localhost/index.html"},
      {"http://127.0.0.1:8000", "morlesk://localhost/index.html"},
      {"https://accounts.google.com", "morlesk://localhost/index.html"},
      {"morlesk://localhost.evil", "morlesk://localhost/index.html"},
      {"morlesk://localhost:1", "morlesk://localhost/index.html"},
      {"MORLESK://LOCALHOST", "morlesk://localhost/index.html"},
      {"morlesk://localhost", "http://127.0.0.1:8000/"},
      {"morlesk://localhost", "morlesk://localhost.evil/index.html"},
      {"morlesk://localhost", "morlesk://localhostx/"},
      {"morlesk://localhost", "data:text/html,hi"},
      {"morlesk://localhost", ""},
  };
  for (const Case& c : refused) {
    ChannelReply reply = invoke("window", "title", Json::object(), {c.origin, c.page, "main"});
    EXPECT_EQ(reply.disposition, Disposition::Refused) << c.origin << " " << c.page;
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(json_of(reply), (Json{{"error", "origin not allowed"}}));
    EXPECT_EQ(log.size(), 1u);
  }
  // A page address that is exactly the origin, with no path, is accepted.
  EXPECT_EQ(
      invoke("window", "title", Json::object(), {"morlesk://localhost", "morlesk://localhost", "main"}).disposition,
      Disposition::Answered);
  EXPECT_EQ(window_calls.size(), 1u);
}

TEST_F(ChannelTest, OnlyTheMainWindowMayCall) {
  // The label is compared exactly: empty, another name, a different case or a trailing space are
  // all refused.
  for (std::string label : {"", "other", "Main", "main "}) {
    ChannelReply reply =
        invoke("window", "title", Json::object(), {"morlesk://localhost", "morlesk://localhost/", label});
    EXPECT_EQ(reply.disposition, Disposition::Refused) << label;
    EXPECT_EQ(json_of(reply), (Json{{"error", "window not allowed"}}));
  }
  EXPECT_TRUE(window_calls.empty());
}

TEST_F(ChannelTest, TheKeyIsCheckedBeforeTheOrigin) {
  // A forged request from another origin learns nothing: no answer at all.
  ChannelReply reply = send(std::string(kChannelBase) + "window/title", R"({"key":"guess","args":{}})",
                            {"http://127.0.0.1:8000", "http://127.0.0.1:8000/", "main"});
  // The key is checked first, so a request that has both a wrong key and a foreign origin is
  // Dropped with no body. It is not Refused with "origin not allowed".
  EXPECT_EQ(reply.disposition, Disposition::Dropped);
}

// Only the morlesk-ipc scheme in lower case is accepted, with host localhost and no port, and
// exactly two non-empty segments. Refused are a trailing slash, extra segments, a query or
// fragment, upper case, percent escapes, dot segments and a 65-character command.
TEST(ChannelRequestParsing, AcceptsOnlyTheExactAddressForm) {
  EXPECT_TRUE(parse_channel_url("morlesk-ipc://localhost/window/inner_size"));
  auto target = parse_channel_url("morlesk-ipc://localhost/window/inner_size");
  EXPECT_EQ(target->group, "window");
  EXPECT_EQ(target->command, "inner_size");
  const std::string bad[] = {
      "",
      "morlesk-ipc://localhost/",
      "morlesk-ipc://localhost/window",
      "morlesk-ipc://localhost/window/",
      "morlesk-ipc://localhost//title",
      "morlesk-ipc://localhost/window/title/",
      "morlesk-ipc://localhost/window/title/extra",
      "morlesk-ipc://localhost/window/title?x=1",
      "morlesk-ipc://localhost/window/title#x",
      "morlesk-ipc://localhost/Window/title",
      "morlesk-ipc://localhost/window/set%5Fsize",
      "morlesk-ipc://localhost/window/../title",
      "morlesk-ipc://localhost:80/window/title",
      "morlesk-ipc://evil/window/title",
      "morlesk://localhost/window/title",
      "MORLESK-IPC://localhost/window/title",
      "morlesk-ipc://localhost/window/" + std::string(65, 'a'),
  };
  for (const std::string& url : bad) EXPECT_FALSE(parse_channel_url(url)) << url;
}

// A missing args member becomes an empty object. args given as an array or string, an extra member
// such as "id", a null key, truncated text, or deep nesting are all refused. Deep nesting is
// refused both at the top, 100 levels, and inside args, 70 levels.
TEST(ChannelRequestParsing, TheBodyIsAKeyAndAnObjectOfArgumentsAndNothingElse) {
  auto body = parse_channel_body(R"({"key":"k","args":{"a":[1,2]}})");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->key, "k");
  EXPECT_EQ(body->args, (Json{{"a", {1, 2}}}));
  EXPECT_EQ(parse_channel_body(R"({"key":"k"})")->args, Json::object());

  const std::string bad[] = {
      R"([])",
      R"("key")",
      R"({"key":"k","args":[]})",
      R"({"key":"k","args":"x"})",
      R"({"key":"k","args":{},"id":1})",
      R"({"key":null})",
      R"({"key":"k",)",
      std::string(100, '[') + std::string(100, ']'),
      R"({"key":"k","args":{"a":)" + std::string(70, '[') + std::string(70, ']') + "}}",
  };
  for (const std::string& text : bad) EXPECT_FALSE(parse_channel_body(text)) << text;

  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_channel_body(R"({"key":"k","args":{"a":")" + std::string(200, '[') + "\"}}"));
}

// The key passes here, so the bad address is not dropped. It is refused with 400 "malformed
// request", which shows that the address is parsed after the key check.
TEST_F(ChannelTest, AMalformedAddressWithTheRightKeyIsRefusedWithOneLine) {
  ChannelReply reply = send("morlesk-ipc://localhost/window/title?x=1",
                            Json{{"key", std::string(kKey)}, {"args", Json::object()}}.dump());
  EXPECT_EQ(reply.disposition, Disposition::Refused);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(json_of(reply), (Json{{"error", "malformed request"}}));
  EXPECT_EQ(log.size(), 1u);
  EXPECT_TRUE(window_calls.empty());
}

TEST_F(ChannelTest, LogLinesShowOutsideTextOnlyAsOnePrintableLine) {
  // The body "{}" fails the key check. The origin it logs holds CR, LF and an escape sequence,
  // none of which may survive into the single log line.
  send(std::string(kChannelBase) + "window/title", "{}", {"evil\r\norigin\x1b[2J", "x", "main"});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].find_first_of("\r\n\x1b"), std::string::npos) << log[0];
}

// The required order is path, event, window, webview, app, resources, image, menu. A group out of
// turn is refused, and tray is refused both before and after menu. The channel group is accepted
// only after menu, and only once.
TEST(ChannelRegistration, GroupsComeInTheirFixedOrderAndTheChannelGroupLast) {
  CommandChannel channel("k", [](std::string_view) {});
  std::vector<std::string> calls;
  auto group = [&] { return std::make_unique<RecordingGroup>(&calls, nullptr); };
  // "event" before "path" is out of turn.
  EXPECT_FALSE(channel.register_group("event", group()).is_ok());
  EXPECT_FALSE(channel.register_channel_group().is_ok());
  for (std::string_view name : {"path", "event", "window", "webview", "app", "resources", "image"})
    ASSERT_TRUE(channel.register_group(name, group()).is_ok()) << name;
  EXPECT_FALSE(channel.register_channel_group().is_ok());
  EXPECT_FALSE(channel.register_group("tray", group()).is_ok());
  ASSERT_TRUE(channel.register_group("menu", group()).is_ok());
  EXPECT_FALSE(channel.register_group("tray", group()).is_ok());
  EXPECT_FALSE(channel.is_registered("channel"));
  EXPECT_TRUE(channel.register_channel_group().is_ok());
  EXPECT_FALSE(channel.register_channel_group().is_ok());
  EXPECT_TRUE(channel.is_registered("channel"));
  EXPECT_FALSE(channel.is_registered("tray"));
}

// Only "window" answers the large value, and register_rest is kept separate so a test can leave
// the channel group out.
class LargeAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel = std::make_unique<CommandChannel>(std::string(kKey), [](std::string_view) {});
    // 200 000 characters with multi-byte ones across the piece borders.
    std::string big;
    while (big.size() < 200'000) big += "\xc3\xa9\xe2\x82\xac-";
    // Each pass adds 6 bytes, one 2-byte sequence, one 3-byte sequence and '-', so the loop stops
    // after 33 334 passes at 200 004 bytes.
    value = big;
    for (std::string_view name : {"path", "event", "window"}) {
      // path and event answer null; only the window group returns the large string.
      Json reply = name == "window" ? value : Json(nullptr);
      ASSERT_TRUE(channel->register_group(name, std::make_unique<RecordingGroup>(&calls, reply)).is_ok());
    }
  }
  void register_rest() {
    for (std::string_view name : {"webview", "app", "resources", "image", "menu"})
      ASSERT_TRUE(channel->register_group(name, std::make_unique<RecordingGroup>(&calls, nullptr)).is_ok());
  }
  // Origin and page are always the accepted ones; only the window label varies.
  ChannelReply call(std::string_view path, Json args, std::string_view window = "main") {
    Json body{{"key", std::string(kKey)}, {"args", std::move(args)}};
    return channel->handle({std::string(kChannelBase) + std::string(path), body.dump(), "morlesk://localhost",
                            "morlesk://localhost/index.html", window});
  }
  std::unique_ptr<CommandChannel> channel;
  std::vector<std::string> calls;
  Json value;
};

// The first reply holds a "pieces" descriptor with id, count and size instead of the answer.
// Fetching indexes 0 to count-1 and joining them gives the JSON text {"ok": value}, whose length
// in bytes equals size. Each piece is raw octets no larger than kPieceSize.
TEST_F(LargeAnswerTest, ALargeAnswerComesInPiecesThatJoinUpToTheWholeAnswer) {
  register_rest();
  ASSERT_TRUE(channel->register_channel_group().is_ok());
  ChannelReply first = call("window/title", Json::object());
  Json pieces = Json::parse(first.body)["pieces"];
  ASSERT_TRUE(pieces.is_object()) << first.body.substr(0, 200);
  // The answer must span more than one piece, or this test would not exercise the joining.
  const std::size_t count = pieces["count"];
  EXPECT_GT(count, 1u);
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    ChannelReply piece = call("channel/fetch", {{"id", pieces["id"]}, {"index", i}});
    ASSERT_EQ(piece.status, 200) << i;
    EXPECT_EQ(piece.content_type, "application/octet-stream");
    EXPECT_LE(piece.body.size(), CommandChannel::kPieceSize);
    joined += piece.body;
  }
  EXPECT_EQ(joined.size(), pieces["size"].get<std::size_t>());
  EXPECT_EQ(Json::parse(joined), (Json{{"ok", value}}));
  // Handed out in full: gone.
  EXPECT_EQ(call("channel/fetch", {{"id", pieces["id"]}, {"index", 0}}).status, 404);
}

// Fetch goes through the same key, origin, window and grant checks as any command, so another
// window's label is refused. An index at or past count gives 404, and only channel/fetch is
// granted in the channel group.
TEST_F(LargeAnswerTest, PiecesGoOnlyToTheWindowThatAsked) {
  register_rest();
  ASSERT_TRUE(channel->register_channel_group().is_ok());
  Json pieces = Json::parse(call("window/title", Json::object()).body)["pieces"];
  // The channel group is reachable only past the same checks as every command.
  EXPECT_EQ(call("channel/fetch", {{"id", pieces["id"]}, {"index", 0}}, "other").disposition, Disposition::Refused);
  EXPECT_EQ(call("channel/fetch", {{"id", pieces["id"]}, {"index", 99}}).status, 404);
  EXPECT_EQ(call("channel/fetch", {{"id", 12345}, {"index", 0}}).status, 200);  // id out of range: an error answer
  EXPECT_EQ(call("channel/other", Json::object()).disposition, Disposition::Refused);
}

// Without the channel group, a fetch for the id from the descriptor is refused at group lookup
// with "group channel not found".
TEST_F(LargeAnswerTest, WithoutTheChannelGroupThereAreNoPieces) {
  register_rest();
  Json pieces = Json::parse(call("window/title", Json::object()).body)["pieces"];
  ChannelReply reply = call("channel/fetch", {{"id", pieces["id"]}, {"index", 0}});
  EXPECT_EQ(reply.disposition, Disposition::Refused);
  EXPECT_EQ(Json::parse(reply.body), (Json{{"error", "group channel not found"}}));
}

// The bridge script embeds the key as a JSON string literal together with the quoted channel base
// address. The page script and the print script never contain the key, and the print script calls
// invoke("webview", "print").
TEST(ChannelScripts, OnlyTheIsolatedBridgeHoldsTheKey) {
  const std::string bridge = channel_bridge_script(kKey);
  const std::string page = channel_page_script();
  EXPECT_NE(bridge.find(Json(std::string(kKey)).dump()), std::string::npos);
  EXPECT_EQ(page.find(kKey), std::string::npos);
  EXPECT_EQ(print_script().find(kKey), std::string::npos);
  EXPECT_NE(bridge.find("\"morlesk-ipc://localhost/\""), std::string::npos);
  EXPECT_NE(page.find("__MORLESK_CHANNEL__"), std::string::npos);
  EXPECT_NE(print_script().find(R"(invoke("webview", "print")"), std::string::npos);
}

// A key holding a quote, a backslash and the "@ORIGIN@" marker is written as one escaped JSON
// string, so it neither ends the literal early nor gets replaced as a marker.
TEST(ChannelScripts, AKeyWithQuotesOrMarkersStaysOneStringLiteral) {
  const std::string bridge = channel_bridge_script("a\"b@ORIGIN@\\");
  EXPECT_NE(bridge.find(R"("a\"b@ORIGIN@\\")"), std::string::npos);
}

TEST(ChannelScripts, DeliveredDataIsAnAsciiJsonLiteral) {
  std::string script = callback_script(7, Json{{"text", "</script>\xe2\x80\xa8\"'"}});
  EXPECT_EQ(script,
            "window.__MORLESK_CHANNEL__ && window.__MORLESK_CHANNEL__.deliver(7, "
            "{\"text\":\"</script>\\u2028\\\"'\"});");
}

}  // namespace
}  // namespace morlesk::commands
