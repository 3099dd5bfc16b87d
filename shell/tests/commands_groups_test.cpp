// The portable command groups: paths, events, images, resources, menus.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_group.h"
#include "base64.h"
#include "event_group.h"
#include "image_group.h"
#include "menu_group.h"
#include "path_group.h"
#include "resources.h"

namespace morlesk::commands {
namespace {

// The context of the main window, passed to every group call unless a test needs a second window.
const CallContext kMain{"main"};

// Each row gives the input and then the expected normalize, dirname, basename and extname results.
// normalize resolves ".." lexically: it keeps leading ones in a relative path ("a/../../b" gives
// "../b") and drops them at the root ("/../x" gives "/x"). dirname does not normalize
// ("/a//b/./c/" gives "/a//b/."). A leading-dot name has no extension, and only the last extension
// counts.
TEST(PathOperations, FollowPosixLexicalRules) {
  struct Case {
    std::string in, normalized, dirname, basename, extname;
  };
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"a", "a", ".", "a", ""},
      {"/a/b/c.txt", "/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a//b/./c/", "/a/b/c", "/a//b/.", "c", ""},
      {"a/../../b", "../b", "a/../..", "b", ""},
      {"/../x", "/x", "/..", "x", ""},
      {"/home/u/.bashrc", "/home/u/.bashrc", "/home/u", ".bashrc", ""},
      {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", ".gz"},
      {"dir.d/file", "dir.d/file", "dir.d", "file", ""},
      {"./", ".", ".", ".", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_path(c.in), c.normalized) << c.in;
    EXPECT_EQ(path_dirname(c.in), c.dirname) << c.in;
    EXPECT_EQ(path_basename(c.in), c.basename) << c.in;
    EXPECT_EQ(path_extname(c.in), c.extname) << c.in;
  }
  // The suffix is stripped only if something is left, so "/a/.pdf" stays ".pdf".
  EXPECT_EQ(path_basename("/a/report.pdf", ".pdf"), "report");
  EXPECT_EQ(path_basename("/a/.pdf", ".pdf"), ".pdf");
}

TEST(PathOperations, JoinAndResolve) {
  // Parts are concatenated and then normalized: empty parts add nothing, and an absolute later
  // part is taken as relative ("a", "/b" gives "a/b"). With no parts the result is ".".
  EXPECT_EQ(join_paths({"/a", "b", "../c", "", "d/"}), "/a/c/d");
  EXPECT_EQ(join_paths({}), ".");
  EXPECT_EQ(join_paths({"a", "/b"}), "a/b");
  // resolve restarts at the last absolute part and otherwise starts from the given working
  // directory. In the next line, "/cwd/x" + "a/../b" normalizes to "/cwd/x/b".
  EXPECT_EQ(resolve_paths({"a", "/b", "c"}, "/cwd"), "/b/c");
  EXPECT_EQ(resolve_paths({"a", "../b"}, "/cwd/x"), "/cwd/x/b");
  EXPECT_EQ(resolve_paths({}, "/cwd"), "/cwd");
}

// Answers the four named directories below and nullopt for any other name, with "/work" as the
// working directory.
struct FakeDirectories final : PlatformDirectories {
  std::map<std::string, std::string, std::less<>> dirs{{"home", "/home/u"},
                                                       {"config", "/home/u/.config"},
                                                       {"data", "/home/u/.local/share"},
                                                       {"cache", "/home/u/.cache"}};
  std::optional<std::string> directory(std::string_view name) const override {
    auto it = dirs.find(name);
    if (it == dirs.end()) return std::nullopt;
    return it->second;
  }
  std::string current_directory() const override { return "/work"; }
};

// Each app_ directory is its base with the application identifier appended. app_log is the data
// base plus the identifier plus "logs", and font is the data base plus "fonts". The path argument
// is normalized after joining ("x/../y.json" gives y.json). Names with no base are refused.
TEST(PathGroup, ResolvesWellKnownAndApplicationDirectories) {
  PathGroup group(std::make_shared<FakeDirectories>());
  struct Case {
    std::string directory, path, expected;
  };
  const Case cases[] = {
      {"home", "", "/home/u"},
      {"config", "x/../y.json", "/home/u/.config/y.json"},
      {"app_config", "", "/home/u/.config/com.morlesk.tradingbot"},
      {"app_data", "db", "/home/u/.local/share/com.morlesk.tradingbot/db"},
      {"app_cache", "", "/home/u/.cache/com.morlesk.tradingbot"},
      {"app_log", "", "/home/u/.local/share/com.morlesk.tradingbot/logs"},
      {"font", "", "/home/u/.local/share/fonts"},
  };
  for (const Case& c : cases) {
    Answer a = group.call("resolve_directory", {{"directory", c.directory}, {"path", c.path}}, kMain);
    ASSERT_TRUE(a.is_ok()) << c.directory << ": " << a.error();
    EXPECT_EQ(a.value(), c.expected) << c.directory;
  }
  for (std::string bad : {"video", "nonsense", "resource"})
    EXPECT_FALSE(group.call("resolve_directory", {{"directory", bad}}, kMain).is_ok()) << bad;
  // resolve uses the fake working directory "/work".
  EXPECT_EQ(group.call("resolve", {{"paths", {"a", "b"}}}, kMain).value(), "/work/a/b");
  EXPECT_EQ(group.call("is_absolute", {{"path", "/x"}}, kMain).value(), true);
  EXPECT_EQ(group.call("is_absolute", {{"path", "x"}}, kMain).value(), false);
  // A non-string element in paths, or a missing argument, fails instead of being converted.
  EXPECT_FALSE(group.call("join", {{"paths", {"a", 1}}}, kMain).is_ok());
  EXPECT_FALSE(group.call("dirname", Json::object(), kMain).is_ok());
}

struct Delivery {
  std::string window;
  std::uint32_t callback;
  Json data;
};

// Keeps every delivery in order, so tests can check the window, the callback number and the data
// of each.
struct RecordingPages final : PageCallbacks {
  std::vector<Delivery> seen;
  void deliver(std::string_view window, std::uint32_t callback, const Json& data) override {
    seen.push_back({std::string(window), callback, data});
  }
};

// listen returns an id. emit sends {event, id, payload} to each listener of the event in every
// window, in order of listening. emit_to reaches only the target window. unlisten works only from
// the window that listened.
TEST(EventGroup, EventsReachTheirListenersUntilTheyStopListening) {
  auto pages = std::make_shared<RecordingPages>();
  EventGroup events(pages);
  Answer first = events.call("listen", {{"event", "prices:tick"}, {"handler", 5}}, kMain);
  Answer second = events.call("listen", {{"event", "prices:tick"}, {"handler", 6}}, CallContext{"other"});
  events.call("listen", {{"event", "unrelated"}, {"handler", 7}}, kMain);
  ASSERT_TRUE(first.is_ok() && second.is_ok());

  ASSERT_TRUE(events.call("emit", {{"event", "prices:tick"}, {"payload", {{"p", 1}}}}, kMain).is_ok());
  ASSERT_EQ(pages->seen.size(), 2u);
  EXPECT_EQ(pages->seen[0].callback, 5u);
  EXPECT_EQ(pages->seen[0].data, (Json{{"event", "prices:tick"}, {"id", first.value()}, {"payload", {{"p", 1}}}}));
  EXPECT_EQ(pages->seen[1].window, "other");

  pages->seen.clear();
  events.call("emit_to", {{"target", "other"}, {"event", "prices:tick"}, {"payload", 2}}, kMain);
  ASSERT_EQ(pages->seen.size(), 1u);
  EXPECT_EQ(pages->seen[0].callback, 6u);

  pages->seen.clear();
  // Another window's page cannot remove main's listener.
  events.call("unlisten", {{"event", "prices:tick"}, {"eventId", first.value()}}, CallContext{"other"});
  events.call("emit", {{"event", "prices:tick"}}, kMain);
  // Both listeners still fire, because the unlisten from "other" did not match main's listener.
  EXPECT_EQ(pages->seen.size(), 2u);
  pages->seen.clear();
  events.call("unlisten", {{"event", "prices:tick"}, {"eventId", first.value()}}, kMain);
  events.call("emit", {{"event", "prices:tick"}}, kMain);
  ASSERT_EQ(pages->seen.size(), 1u);
  EXPECT_EQ(pages->seen[0].callback, 6u);
}

// forget_window drops every listener of that window. emit returns how many deliveries it made, and
// its third argument limits delivery to one window.
TEST(EventGroup, APageThatGoesAwayTakesItsListenersWithIt) {
  auto pages = std::make_shared<RecordingPages>();
  EventGroup events(pages);
  events.call("listen", {{"event", "prices:tick"}, {"handler", 3}}, kMain);
  events.call("listen", {{"event", "orders:done"}, {"handler", 4}}, kMain);
  events.call("listen", {{"event", "prices:tick"}, {"handler", 3}}, CallContext{"other"});

  // The next page in "main" numbers its callbacks afresh; the old ones must not reach it.
  events.forget_window("main");
  EXPECT_EQ(events.emit("prices:tick", nullptr), 1u);
  EXPECT_EQ(events.emit("orders:done", nullptr), 0u);
  ASSERT_EQ(pages->seen.size(), 1u);
  EXPECT_EQ(pages->seen[0].window, "other");

  // What the new page listens for reaches it as before.
  events.call("listen", {{"event", "orders:done"}, {"handler", 1}}, kMain);
  EXPECT_EQ(events.emit("orders:done", nullptr, "main"), 1u);
}

// Refused names: empty, containing a space, a quote or a semicolon, or 129 characters long. A
// handler of 0 or a string handler is refused, as is an empty emit_to target.
TEST(EventGroup, RefusesBadEventNamesAndHandlers) {
  EventGroup events(std::make_shared<RecordingPages>());
  for (std::string name : {std::string(), std::string("has space"), std::string("quote\""), std::string(129, 'a'),
                           std::string("semi;colon")})
    EXPECT_FALSE(events.call("listen", {{"event", name}, {"handler", 1}}, kMain).is_ok()) << name;
  EXPECT_FALSE(events.call("listen", {{"event", "ok"}, {"handler", 0}}, kMain).is_ok());
  EXPECT_FALSE(events.call("listen", {{"event", "ok"}, {"handler", "1"}}, kMain).is_ok());
  EXPECT_FALSE(events.call("emit_to", {{"event", "ok"}, {"target", ""}}, kMain).is_ok());
}

// The round trip covers input lengths 0 to 6, so every padding case is hit. The decoder refuses
// missing padding, inner or leading spaces, '=' in the middle, data after padding, too much
// padding, characters outside the alphabet, trailing newlines and the '-' and '_' variant.
TEST(Base64, RoundTripsAndRejectsOffFormText) {
  for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto decoded = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, bytes);
  }
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  // These three bytes encode to the two alphabet characters '+' and '/'.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}), "+/+/");
  for (std::string bad : {"Zm9", "Zm9v YmFy", "Zm=v", "Zg==Zg==", "Z===", "====", "Zm9v!A==", "    Zm9v", "Zm9v\n\n\n\n",
                          "Zm9v-_=="})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

// Each pixel is (v, i, 40, 255 - i), with v alternating 0 and 255. Green and alpha wrap modulo 256
// through the cast, which keeps every pixel distinct for the small sizes used here.
Image checker(std::uint32_t w, std::uint32_t h) {
  Image image;
  image.width = w;
  image.height = h;
  for (std::uint32_t i = 0; i < w * h; ++i) {
    std::uint8_t v = (i % 2) ? 255 : 0;
    image.rgba.insert(image.rgba.end(), {v, static_cast<std::uint8_t>(i), 40, static_cast<std::uint8_t>(255 - i)});
  }
  return image;
}

// Encoding and decoding keep every byte of the pixels. The output starts with 0x89 'P' 'N' 'G'. A
// GIF header is refused, and so is a PNG cut to half its length.
TEST(ImageCodec, PngRoundTripKeepsEveryPixel) {
  Image image = checker(5, 3);
  auto png = encode_png(image);
  ASSERT_TRUE(png);
  EXPECT_EQ(std::vector<std::uint8_t>(png->begin(), png->begin() + 4),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  DecodedImage back = decode_png(*png);
  ASSERT_TRUE(back.image) << back.error;
  EXPECT_EQ(back.image->width, 5u);
  EXPECT_EQ(back.image->height, 3u);
  EXPECT_EQ(back.image->rgba, image.rgba);
  std::vector<std::uint8_t> not_png{'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_FALSE(decode_png(not_png).image);
  png->resize(png->size() / 2);
  EXPECT_FALSE(decode_png(*png).image);
}

// Both groups share one table, so an image closed through the resources group is gone for the
// image group too.
class ImageGroupTest : public ::testing::Test {
 protected:
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  ImageGroup images{table};
  ResourcesGroup resources{table};
};

// new takes base64 RGBA with its width and height and returns an id. from_bytes decodes a PNG to
// the same pixels. After close, size fails on that id and a second close fails too.
TEST_F(ImageGroupTest, ImagesMadeFromPixelsOrBytesReadBackTheSame) {
  Image image = checker(4, 2);
  Answer made = images.call("new", {{"rgba", base64_encode(image.rgba)}, {"width", 4}, {"height", 2}}, kMain);
  ASSERT_TRUE(made.is_ok()) << made.error();
  EXPECT_EQ(images.call("size", {{"rid", made.value()}}, kMain).value(), (Json{{"width", 4}, {"height", 2}}));
  EXPECT_EQ(images.call("rgba", {{"rid", made.value()}}, kMain).value(), base64_encode(image.rgba));

  Answer from_bytes = images.call("from_bytes", {{"bytes", base64_encode(*encode_png(image))}}, kMain);
  ASSERT_TRUE(from_bytes.is_ok()) << from_bytes.error();
  EXPECT_EQ(images.call("rgba", {{"rid", from_bytes.value()}}, kMain).value(), base64_encode(image.rgba));

  ASSERT_TRUE(resources.call("close", {{"rid", made.value()}}, kMain).is_ok());
  EXPECT_FALSE(images.call("size", {{"rid", made.value()}}, kMain).is_ok());
  EXPECT_FALSE(resources.call("close", {{"rid", made.value()}}, kMain).is_ok());
}

// 16 bytes are 4 pixels, but 3 by 1 needs 12 bytes, so the first call is refused. Also refused:
// text that is not base64, a zero width, a 16384 by 16384 size, and from_bytes with bytes that are
// not a PNG.
TEST_F(ImageGroupTest, RefusesPixelsThatDoNotFitTheSize) {
  const std::string four_pixels = base64_encode(std::vector<std::uint8_t>(16, 1));
  EXPECT_FALSE(images.call("new", {{"rgba", four_pixels}, {"width", 3}, {"height", 1}}, kMain).is_ok());
  EXPECT_FALSE(images.call("new", {{"rgba", "***"}, {"width", 1}, {"height", 1}}, kMain).is_ok());
  EXPECT_FALSE(images.call("new", {{"rgba", four_pixels}, {"width", 0}, {"height", 4}}, kMain).is_ok());
  EXPECT_FALSE(images.call("new", {{"rgba", four_pixels}, {"width", 16384}, {"height", 16384}}, kMain).is_ok());
  EXPECT_FALSE(images.call("from_bytes", {{"bytes", four_pixels}}, kMain).is_ok());
}

TEST_F(ImageGroupTest, ReadsOnlyPngFilesByAbsoluteNormalisedPath) {
  const std::string path = ::testing::TempDir() + "/morlesk_image_test.png";
  auto png = encode_png(checker(2, 2));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // TempDir() may end in '/', which with the added '/' gives "//". normalize_path collapses it, so
  // the path passed in is already normal.
  const std::string absolute = normalize_path(path);
  Answer read = images.call("from_path", {{"path", absolute}}, kMain);
  ASSERT_TRUE(read.is_ok()) << read.error();
  EXPECT_EQ(images.call("size", {{"rid", read.value()}}, kMain).value(), (Json{{"width", 2}, {"height", 2}}));

  // Refused: a relative path, a path with a ".." segment that also names a file that does not
  // exist, device and descriptor files, a directory, a missing file, and a regular file that is
  // not a PNG.
  for (std::string bad : {std::string("relative.png"), path_dirname(absolute) + "/../" + path_basename(absolute) + "x",
                          std::string("/dev/zero"), std::string("/proc/self/fd/0"), path_dirname(absolute),
                          std::string("/no/such/file.png"), std::string("/etc/hostname")})
    EXPECT_FALSE(images.call("from_path", {{"path", bad}}, kMain).is_ok()) << bad;
  std::remove(path.c_str());
}

// The identity answers are fixed. register_listener with the same event and handler twice stores
// one entry, remove_listener with the same pair removes it, and exit is refused.
TEST(AppGroup, AnswersTheApplicationsIdentityAndRefusesTheRest) {
  AppGroup app;
  EXPECT_EQ(app.call("name", {}, kMain).value(), "Morlesk Trading Bot");
  EXPECT_EQ(app.call("version", {}, kMain).value(), "1.0.0");
  EXPECT_EQ(app.call("identifier", {}, kMain).value(), "com.morlesk.tradingbot");
  EXPECT_EQ(app.call("supports_multiple_windows", {}, kMain).value(), true);
  ASSERT_TRUE(app.call("register_listener", {{"event", "back-button"}, {"handler", 3}}, kMain).is_ok());
  app.call("register_listener", {{"event", "back-button"}, {"handler", 3}}, kMain);
  EXPECT_EQ(app.listeners().size(), 1u);
  app.call("remove_listener", {{"event", "back-button"}, {"handler", 3}}, kMain);
  EXPECT_TRUE(app.listeners().empty());
  EXPECT_FALSE(app.call("exit", {}, kMain).is_ok());
}

// Accepts a window menu only for "main", records each popup as "window:menu id", and counts
// refresh calls.
struct RecordingMenus final : MenuPresenter {
  std::shared_ptr<MenuNode> app_menu;
  std::vector<std::string> popups;
  int refreshes = 0;
  Answer show_app_menu(const std::shared_ptr<MenuNode>& menu) override {
    app_menu = menu;
    return Answer::ok();
  }
  Answer show_window_menu(std::string_view window, const std::shared_ptr<MenuNode>&) override {
    return window == "main" ? Answer::ok() : Answer::fail("no window " + std::string(window));
  }
  Answer popup(std::string_view window, const std::shared_ptr<MenuNode>& menu,
               std::optional<std::pair<double, double>>) override {
    popups.push_back(std::string(window) + ":" + menu->id);
    return Answer::ok();
  }
  void refresh() override { ++refreshes; }
};

class MenuGroupTest : public ::testing::Test {
 protected:
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  std::shared_ptr<RecordingMenus> presenter = std::make_shared<RecordingMenus>();
  std::shared_ptr<RecordingPages> pages = std::make_shared<RecordingPages>();
  MenuGroup menus{table, presenter, pages};

  // new answers [rid, id, kind], as the next test reads it. EXPECT_TRUE lets a failed build
  // continue with null Json, so later checks fail instead of the test aborting.
  Json make(const Json& args) {
    Answer a = menus.call("new", args, kMain);
    EXPECT_TRUE(a.is_ok()) << (a.is_ok() ? "" : a.error());
    return a.is_ok() ? a.value() : Json();
  }
  // Each entry in the items answer is an array whose element 1 is the item's id.
  std::vector<std::string> item_ids(const Json& rid) {
    std::vector<std::string> ids;
    const Answer items = menus.call("items", {{"rid", rid}}, kMain);
    for (const Json& item : items.value()) ids.push_back(item[1]);
    return ids;
  }
};

// new with nested items builds the whole tree, and get finds a child by id one level down. insert
// at position 1 puts autosave second. The insert and the three setters make at least 4 refreshes.
// Removing "open" by position and autosave by rid leaves the separator and quit, 4 - 2 = 2, and a
// second remove of autosave fails.
TEST_F(MenuGroupTest, BuildsNestedMenusAndEditsTheirItems) {
  Json menu = make({{"kind", "Menu"},
                    {"options",
                     {{"id", "bar"},
                      {"items",
                       {{{"kind", "Submenu"},
                         {"id", "file"},
                         {"text", "File"},
                         {"items",
                          {{{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}},
                           {{"kind", "Predefined"}, {"item", "separator"}},
                           {{"kind", "Predefined"}, {"item", "quit"}}}}}}}}}});
  EXPECT_EQ(menu[1], "bar");
  EXPECT_EQ(menu[2], "Menu");
  Json file = menus.call("get", {{"rid", menu[0]}, {"id", "file"}}, kMain).value();
  ASSERT_TRUE(file.is_array());
  EXPECT_EQ(item_ids(file[0]).size(), 3u);
  Json open = menus.call("get", {{"rid", file[0]}, {"id", "open"}}, kMain).value();
  EXPECT_EQ(menus.call("text", {{"rid", open[0]}}, kMain).value(), "Open");

  Json save = make({{"kind", "Check"}, {"options", {{"id", "autosave"}, {"text", "Autosave"}, {"checked", true}}}});
  ASSERT_TRUE(menus.call("insert", {{"rid", file[0]}, {"items", {save[0]}}, {"position", 1}}, kMain).is_ok());
  EXPECT_EQ(item_ids(file[0])[1], "autosave");
  ASSERT_TRUE(menus.call("set_text", {{"rid", save[0]}, {"text", "Save often"}}, kMain).is_ok());
  ASSERT_TRUE(menus.call("set_enabled", {{"rid", save[0]}, {"enabled", false}}, kMain).is_ok());
  ASSERT_TRUE(menus.call("set_checked", {{"rid", save[0]}, {"checked", false}}, kMain).is_ok());
  EXPECT_EQ(menus.call("text", {{"rid", save[0]}}, kMain).value(), "Save often");
  EXPECT_EQ(menus.call("is_enabled", {{"rid", save[0]}}, kMain).value(), false);
  EXPECT_EQ(menus.call("is_checked", {{"rid", save[0]}}, kMain).value(), false);
  EXPECT_GE(presenter->refreshes, 4);

  Json removed = menus.call("remove_at", {{"rid", file[0]}, {"position", 0}}, kMain).value();
  EXPECT_EQ(removed[1], "open");
  ASSERT_TRUE(menus.call("remove", {{"rid", file[0]}, {"item", save[0]}}, kMain).is_ok());
  EXPECT_EQ(item_ids(file[0]).size(), 2u);
  EXPECT_FALSE(menus.call("remove", {{"rid", file[0]}, {"item", save[0]}}, kMain).is_ok());
}

// Appending a menu into itself or into its own child is refused. A top-level Menu cannot go inside
// a Submenu, and a plain MenuItem cannot hold items.
TEST_F(MenuGroupTest, RefusesMenusThatWouldHoldThemselves) {
  Json outer = make({{"kind", "Submenu"}, {"options", {{"text", "Outer"}}}});
  Json inner = make({{"kind", "Submenu"}, {"options", {{"text", "Inner"}}}});
  ASSERT_TRUE(menus.call("append", {{"rid", outer[0]}, {"items", {inner[0]}}}, kMain).is_ok());
  EXPECT_FALSE(menus.call("append", {{"rid", inner[0]}, {"items", {outer[0]}}}, kMain).is_ok());
  EXPECT_FALSE(menus.call("append", {{"rid", outer[0]}, {"items", {outer[0]}}}, kMain).is_ok());
  Json bar = make({{"kind", "Menu"}});
  EXPECT_FALSE(menus.call("append", {{"rid", outer[0]}, {"items", {bar[0]}}}, kMain).is_ok());
  Json item = make({{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  EXPECT_FALSE(menus.call("append", {{"rid", item[0]}, {"items", {inner[0]}}}, kMain).is_ok());
}

// set_as_app_menu answers null the first time and the previous [rid, id] after that, and the
// presenter holds the same node that app_menu() returns. The presenter refuses "other", so nothing
// is stored for it. popup records "main:second".
TEST_F(MenuGroupTest, InstallsMenusAndReportsThePreviousOne) {
  Json first = menus.call("create_default", {}, kMain).value();
  Json second = make({{"kind", "Menu"}, {"options", {{"id", "second"}}}});
  EXPECT_EQ(menus.call("set_as_app_menu", {{"rid", first[0]}}, kMain).value(), nullptr);
  EXPECT_EQ(presenter->app_menu, menus.app_menu());
  EXPECT_EQ(menus.call("set_as_app_menu", {{"rid", second[0]}}, kMain).value(), (Json{first[0], first[1]}));
  EXPECT_EQ(presenter->app_menu->id, "second");
  EXPECT_TRUE(menus.call("set_as_window_menu", {{"rid", second[0]}}, kMain).is_ok());
  EXPECT_FALSE(menus.call("set_as_window_menu", {{"rid", second[0]}, {"window", "other"}}, kMain).is_ok());
  EXPECT_EQ(menus.window_menu("other"), nullptr);
  ASSERT_TRUE(menus.call("popup", {{"rid", second[0]}, {"at", {{"x", 3}, {"y", 4}}}}, kMain).is_ok());
  EXPECT_EQ(presenter->popups, (std::vector<std::string>{"main:second"}));
  Json item = make({{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  EXPECT_FALSE(menus.call("set_as_app_menu", {{"rid", item[0]}}, kMain).is_ok());
}

// The default menu has six submenus. Their predefined actions are read straight from the table,
// which exposes the predefined field that the commands do not. Only rows 0, 2, 4 and 5 are
// checked, and Help holds no predefined items.
TEST_F(MenuGroupTest, TheDefaultMenuHasTheStandardMenusInMenuBarOrder) {
  Json menu = menus.call("create_default", {}, kMain).value();
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> actions;
  const Answer submenus = menus.call("items", {{"rid", menu[0]}}, kMain);
  for (const Json& sub : submenus.value()) {
    titles.push_back(menus.call("text", {{"rid", sub[0]}}, kMain).value());
    auto node = table->get<MenuNode>(sub[0].get<std::uint32_t>());
    std::vector<std::string> row;
    for (const auto& item : node->items) row.push_back(item->predefined);
    actions.push_back(row);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Morlesk Trading Bot", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(actions[0], (std::vector<std::string>{"about", "separator", "services", "separator", "hide", "hide_others",
                                                  "separator", "quit"}));
  EXPECT_EQ(actions[2], (std::vector<std::string>{"undo", "redo", "separator", "cut", "copy", "paste", "select_all"}));
  EXPECT_EQ(actions[4], (std::vector<std::string>{"minimize", "maximize", "separator", "close_window"}));
  EXPECT_TRUE(actions[5].empty());
}

// Activation is by serial. The check, created without "checked", flips to true, and the callback
// goes to the root menu's handler 9 with the item's id. An unknown serial delivers nothing.
TEST_F(MenuGroupTest, ChoosingAnItemFlipsACheckAndTellsTheMenusCallback) {
  Json menu = make({{"kind", "Menu"},
                    {"handler", 9},
                    {"options",
                     {{"items",
                       {{{"kind", "Submenu"},
                         {"text", "View"},
                         {"items", {{{"kind", "Check"}, {"id", "dark"}, {"text", "Dark"}}}}}}}}}});
  auto root = table->get<MenuNode>(menu[0].get<std::uint32_t>());
  auto check = root->items[0]->items[0];
  menus.activate(check->serial);
  EXPECT_TRUE(check->checked);
  ASSERT_EQ(pages->seen.size(), 1u);
  EXPECT_EQ(pages->seen[0].callback, 9u);
  EXPECT_EQ(pages->seen[0].data, (Json{{"id", "dark"}}));
  menus.activate(999999);  // unknown: nothing happens
  EXPECT_EQ(pages->seen.size(), 1u);
}

// CmdOrCtrl and CommandOrControl become <Control>, and modifiers keep their given order. Letter
// keys are lowercased, Space and ',' become names, PageDown becomes Page_Down, and F11 stays.
// Refused: a repeated modifier, no key, an unknown modifier, F25, an empty string and two keys.
TEST(MenuAccelerators, TranslateToThePlatformForm) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Q", "<Control>q"},
      {"Ctrl+Shift+Z", "<Control><Shift>z"},
      {"shift+alt+F11", "<Shift><Alt>F11"},
      {"Super+Space", "<Super>space"},
      {"CommandOrControl+,", "<Control>comma"},
      {"PageDown", "Page_Down"},
      {"Ctrl+Ctrl+Q", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Hyper+Q", std::nullopt},
      {"F25", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+Q+W", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform_accelerator(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morlesk::commands
