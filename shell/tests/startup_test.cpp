/*
 * Tests the shell's start-up. run_on_startup_thread runs work on a dedicated named thread with a
 * set stack size and turns failures into Status messages. build_app_context checks the assets,
 * policy and icon before making the fixed configuration. run_shell drives a Platform through a
 * fixed order of steps, and any failure ends the process with status 101. A recording FakePlatform
 * shows the order of calls and, in the death tests, writes each step to standard error so that the
 * exit message also shows how far start-up got. The tests also cover error_text under concurrent
 * use and Registry's poisoned-lock exit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fatal.h"
#include "icon.h"
#include "registry.h"
#include "startup.h"

namespace morlesk {
namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

TEST(StartupThread, HasExactlyAnEightMebibyteStackAndItsRoleAsName) {
  std::size_t stack = 0;
  std::array<char, 16> name{};
  bool other_thread = false;
  const std::thread::id caller = std::this_thread::get_id();

  Status done = run_on_startup_thread([&] {
    // Proves the callable runs on a new thread rather than inline on the caller.
    other_thread = std::this_thread::get_id() != caller;
    pthread_attr_t attr;
    // If attributes cannot be read, the failure surfaces at the ASSERT below with this text,
    // before stack or name are compared.
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return Status(Error{"no attributes"});
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // The 16-byte buffer is the size that pthread_getname_np needs on Linux, where names are
    // limited to 15 characters; "context-builder" is exactly 15.
    pthread_getname_np(pthread_self(), name.data(), name.size());
    return Status::success();
  });

  ASSERT_TRUE(done.ok()) << done.error().message;
  EXPECT_TRUE(other_thread);
  // 8'388'608 is 8 × 1024 × 1024, the default stack size when no second argument is given.
  EXPECT_EQ(stack, 8'388'608u);
  EXPECT_STREQ(name.data(), "context-builder");
}

TEST(StartupThread, FailuresComeBackAsTheirFatalMessages) {
  // Half of size_t's maximum cannot be allocated, so thread creation itself fails and the callable
  // never runs.
  Status refused = run_on_startup_thread([] { return Status::success(); },
                                         std::numeric_limits<std::size_t>::max() / 2);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error().message, HasSubstr("could not create a thread with an 8 MiB stack: "));

  Status failed = run_on_startup_thread([] { return Status(Error{"no asset set"}); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "creating the generated context failed: no asset set");

  // An exception from the callable does not propagate; its what() text is appended to the same
  // prefix that an error Status gets.
  Status threw = run_on_startup_thread([]() -> Status { throw std::runtime_error("bad table"); });
  ASSERT_FALSE(threw.ok());
  EXPECT_EQ(threw.error().message, "creating the generated context failed: bad table");
}

// Worker threads describe their failures at the same time; an unknown code's text is made per call,
// so a text shared between threads would show another thread's number.
TEST(ErrorText, EachThreadGetsTheTextOfItsOwnCode) {
  // A known code yields the system's fixed text.
  EXPECT_EQ(error_text(ENOENT), "No such file or directory");
  constexpr int kThreads = 4;
  std::array<int, kThreads> wrong{};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      // Each thread uses a different code, so the text it expects differs from every other
      // thread's. Repeating the call 2000 times gives the threads many chances to interleave.
      const int code = 100000 + t;
      const std::string want = "Unknown error " + std::to_string(code);
      // Each thread writes only its own slot of wrong, so no lock is needed; the joins below come
      // before anything reads it.
      for (int i = 0; i < 2000; ++i) wrong[t] += error_text(code) == want ? 0 : 1;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(wrong, ::testing::Each(0));
}

// A small asset set with or without a start page.
constexpr std::array<std::uint8_t, 1> kSomeBytes{0};
// Keys carry a leading slash, matching the "/index.html" named in the missing-start-page message.
const std::array kWithStartPage{AssetEntry{"/index.html", kSomeBytes}};
const std::array kWithoutStartPage{AssetEntry{"/setup.html", kSomeBytes}};
// Only the entry list is filled; the other two members are left empty.
const AssetSet kGoodAssets{kWithStartPage, {}, {}};
const AssetSet kNoStartPage{kWithoutStartPage, {}, {}};
// Only the length matters to build_app_context here; the refused case differs only by having 16 ×
// 16 × 4 = 1024 bytes.
const std::vector<std::uint8_t> kIcon(kAppIconBytes, 0x80);

TEST(AppContext, HoldsTheCompiledInConfiguration) {
  Result<AppContext> context = build_app_context(kGoodAssets, "default-src 'self'", kIcon);
  ASSERT_TRUE(context.ok()) << context.error().message;
  EXPECT_EQ(context->product_name, "Morlesk Trading Bot");
  EXPECT_EQ(context->version, "1.0.0");
  EXPECT_EQ(context->identifier, "com.morlesk.tradingbot");
  EXPECT_EQ(context->main_window.label, "main");
  EXPECT_EQ(context->main_window.width, 1200.0);
  EXPECT_EQ(context->main_window.height, 800.0);
  EXPECT_EQ(context->main_window.min_width, 900.0);
  EXPECT_EQ(context->main_window.min_height, 600.0);
  EXPECT_EQ(context->policy, "default-src 'self'");
  // Compares addresses, so the context refers to the given asset set rather than holding a copy;
  // the set must outlive the context, which this static one does.
  EXPECT_EQ(context->assets, &kGoodAssets);
  // Takes no context: the start page's URL is the fixed origin plus "/index.html".
  EXPECT_EQ(start_url(), "morlesk://localhost/index.html");
}

TEST(AppContext, RefusesPartsThatDoNotFit) {
  const std::vector<std::uint8_t> small_icon(std::size_t{16} * 16 * 4, 0);
  struct Case {
    const char* name;
    const AssetSet& assets;
    std::string_view policy;
    std::span<const std::uint8_t> icon;
  };
  // Each row breaks exactly one input and keeps the other two as in the good context.
  for (const Case& c : {Case{"icon of the wrong size", kGoodAssets, "default-src 'self'", small_icon},
                        Case{"no start page", kNoStartPage, "default-src 'self'", kIcon},
                        Case{"empty policy", kGoodAssets, "", kIcon}}) {
    EXPECT_FALSE(build_app_context(c.assets, c.policy, c.icon).ok()) << c.name;
  }
}

// Records the start-up's calls; one step can be made to fail. With `announce` each step also
// writes its name to standard error, so a death test sees how far the start-up got.
class FakePlatform : public Platform {
 public:
  // Name of the step that returns "<name> broke"; while it is empty, no step fails.
  std::string failing;
  bool announce = false;
  std::vector<std::string> calls;
  std::string window_label;
  std::string window_url;
  // Set inside create_runtime, so it records whether the runtime step ran on the queue's owner
  // thread.
  bool queue_is_owned_here = false;

  Status create_runtime(const AppContext&, MainQueue& queue) override {
    queue_is_owned_here = queue.on_owner_thread();
    return step("runtime");
  }
  Status register_command_groups(const AppContext&, const InvokeKey& key) override {
    // Also checks the key's length, so a malformed key would break the order test rather than pass
    // silently.
    if (key.text().size() != InvokeKey::kLength) return Error{"bad key"};
    return step("command groups");
  }
  Status install_menu(const MenuModel& menu) override {
    if (menu.menus.empty()) return Error{"no menu"};
    return step("menu");
  }
  Status register_channel(const AppContext&) override { return step("channel"); }
  // Calls launched synchronously before returning, so "window", which comes from inside launched,
  // is recorded after "run".
  int run(const std::function<void()>& launched) override {
    calls.push_back("run");
    if (announce) std::fprintf(stderr, "run\n");
    launched();
    return 0;
  }
  Status create_window(const config::WindowConfig& window, std::string_view url) override {
    window_label = std::string(window.label);
    window_url = std::string(url);
    return step("window");
  }

 private:
  // Records and announces the name before checking for failure, so a failing step still shows in
  // calls and on standard error.
  Status step(const std::string& name) {
    calls.push_back(name);
    if (announce) std::fprintf(stderr, "%s\n", name.c_str());
    if (name == failing) return Error{name + " broke"};
    return Status::success();
  }
};

// Only build_context is set; the entropy source and startup stack keep StartupInputs' defaults.
StartupInputs good_inputs() {
  StartupInputs inputs;
  inputs.build_context = [] { return build_app_context(kGoodAssets, "default-src 'self'", kIcon); };
  return inputs;
}

TEST(RunShell, StartsInOrderAndOpensTheStartPageInWindowMainOnceLaunched) {
  FakePlatform platform;
  EXPECT_EQ(run_shell(platform, good_inputs()), 0);
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"runtime", "command groups", "menu", "channel", "run", "window"}));
  // True means create_runtime was handed a queue owned by the thread it ran on.
  EXPECT_TRUE(platform.queue_is_owned_here);
  EXPECT_EQ(platform.window_label, "main");
  EXPECT_EQ(platform.window_url, "morlesk://localhost/index.html");
}

TEST(RunShellDeathTest, EveryFailureEndsWithStatus101AndItsOwnMessage) {
  // Threadsafe style re-runs the test binary in the child, so threads that earlier tests started
  // do not share the forked process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* failing;
    const char* message;
  };
  // Standard error holds the steps that ran, then the message: nothing runs after a failure.
  for (const Case& c : {
           // Failures up to "channel" carry the running prefix. A failure inside the launched
           // callback carries "setting up the application failed" instead, and both exit with 101.
           Case{"runtime", "runtime\nerror while running Morlesk Trading Bot: runtime broke\n"},
           Case{"command groups",
                "runtime\ncommand groups\nerror while running Morlesk Trading Bot: command groups broke\n"},
           Case{"menu", "runtime\ncommand groups\nmenu\nerror while running Morlesk Trading Bot: menu broke\n"},
           Case{"channel",
                "runtime\ncommand groups\nmenu\nchannel\n"
                "error while running Morlesk Trading Bot: channel broke\n"},
           Case{"window",
                "runtime\ncommand groups\nmenu\nchannel\nrun\nwindow\n"
                "setting up the application failed: window broke\n"},
       }) {
    // Eq compares all of standard error, so any step announced after the failing one would fail
    // the match.
    EXPECT_EXIT(
        {
          FakePlatform platform;
          platform.failing = c.failing;
          platform.announce = true;
          run_shell(platform, good_inputs());
        },
        ExitedWithCode(101), Eq(c.message))
        << c.failing;
  }
}

// These inputs fail before the platform is touched. Each Eq matcher then proves that standard
// error holds only the message.
TEST(RunShellDeathTest, FailuresBeforeTheRunTimeEndWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StartupInputs no_entropy = good_inputs();
  // A random source that fails stops start-up before any platform step, as the key is drawn first.
  no_entropy.random = [](std::span<std::uint8_t>) { return Status(Error{"no entropy"}); };
  StartupInputs no_thread = good_inputs();
  no_thread.startup_stack = std::numeric_limits<std::size_t>::max() / 2;
  StartupInputs bad_context = good_inputs();
  // The context is built on the startup thread, so its error comes back with that thread's prefix.
  bad_context.build_context = [] { return build_app_context(kNoStartPage, "default-src 'self'", kIcon); };

  struct Case {
    const char* name;
    const StartupInputs& inputs;
    ::testing::Matcher<const std::string&> message;
  };
  for (const Case& c : {
           Case{"random source", no_entropy, Eq("could not draw the invoke key: no entropy\n")},
           Case{"thread", no_thread, ::testing::StartsWith("could not create a thread with an 8 MiB stack: ")},
           Case{"context", bad_context,
                Eq("creating the generated context failed: the embedded asset set has no /index.html\n")},
       }) {
    // No step of the platform may announce itself before these failures.
    EXPECT_EXIT(
        {
          FakePlatform platform;
          platform.announce = true;
          run_shell(platform, c.inputs);
        },
        ExitedWithCode(101), c.message)
        << c.name;
  }
}

// The throw comes after the list has already changed inside with(). The thread catches it, yet the
// registry's next use still exits with 101 and names the registry by its constructor argument.
TEST(RegistryDeathTest, ALockPoisonedByAFailedThreadIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Registry<std::vector<int>> windows("window");
        std::thread failing([&] {
          try {
            windows.with([](std::vector<int>& list) {
              list.push_back(1);
              throw std::runtime_error("half-way through");
            });
          } catch (const std::runtime_error&) {
          }
        });
        failing.join();
        windows.with([](std::vector<int>&) {});
      },
      ExitedWithCode(101),
      Eq("error while running Morlesk Trading Bot: the window registry lock was poisoned by a failed thread\n"));
}

TEST(Registry, StaysUsableAfterOrdinaryUse) {
  Registry<std::vector<int>> windows("window");
  windows.with([](std::vector<int>& list) { list.push_back(1); });
  // with() returns whatever the callable returns, so here it yields the list's size.
  EXPECT_EQ(windows.with([](std::vector<int>& list) { return list.size(); }), 1u);
}

}  // namespace
}  // namespace morlesk
