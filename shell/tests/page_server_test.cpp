#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "brotli_stream.h"
#include "fixture_assets.h"
#include "page_server.h"
#include "sha256_source.h"

namespace morlesk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOrigin = "morlesk://localhost";
// The stored policy as resolved for a service at https://api.example.com.
constexpr std::string_view kPolicy =
    "default-src 'self'; "
    "script-src 'self' https://challenges.cloudflare.com https://accounts.google.com/gsi/client; "
    "frame-src https://challenges.cloudflare.com https://accounts.google.com/gsi/; "
    "connect-src 'self' https://api.example.com http://127.0.0.1:8000 http://localhost:8000; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: https:";

std::string fixture_file(const std::string& relative) {
  // Reading in binary mode gives the exact bytes on disk, with no line-ending translation, so they
  // can be compared with the decoded entries.
  std::ifstream in(fs::path(MORLESK_FIXTURE_PAGES_DIR) / relative, std::ios::binary);
  // A missing fixture throws, failing the test that asked for it, instead of comparing against an
  // empty string.
  if (!in) throw std::runtime_error("no fixture file " + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const PageServer& server() {
  // A function-local static, so the server is built on the first call and then shared by every
  // test in this file that uses server().
  static const PageServer s(fixture_assets(), std::string(kPolicy), std::string(kOrigin));
  return s;
}

std::optional<std::string> header(const HttpResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    // Returns the value of the first header with exactly this name; the match is case-sensitive.
    if (n == name) return v;
  }
  return std::nullopt;
}

// The sources of one directive of a policy header.
std::vector<std::string> sources(const std::string& policy, std::string_view directive) {
  const auto parsed = PolicyHeader::parse(policy);
  const auto* d = parsed.find(directive);
  // A directive the policy lacks gives an empty list, not an error.
  return d ? d->sources : std::vector<std::string>{};
}

// The numbers of the 'nonce-N' sources, in order.
std::vector<std::string> nonces(const std::vector<std::string>& srcs) {
  std::vector<std::string> out;
  for (const auto& s : srcs) {
    // Strips the seven characters of the 'nonce- prefix and the closing quote. For 'nonce-42',
    // which has 10 characters, substr(7, 2) gives 42.
    if (s.starts_with("'nonce-")) out.push_back(s.substr(7, s.size() - 8));
  }
  return out;
}

// The page as it must be served: each placeholder holds the nonce that the
// policy admits for it, in order.
std::string with_nonces(std::string page, std::string_view placeholder, const std::vector<std::string>& values) {
  std::size_t at = 0;
  for (const auto& v : values) {
    at = page.find(placeholder, at);
    // Extra nonces do not throw. A marker is appended instead, so the body comparison fails
    // visibly.
    if (at == std::string::npos) return page + "<more nonces than placeholders>";
    page.replace(at, placeholder.size(), v);
    // The search resumes after the inserted value, so each placeholder is filled once, in the
    // order the nonces are listed.
    at += v.size();
  }
  return page;
}

std::string expected_body(const std::string& file, const HttpResponse& r) {
  std::string page = fixture_file(file);
  auto policy = header(r, "Content-Security-Policy");
  // Responses without a policy, such as images, scripts and style sheets, are compared with the
  // file unchanged.
  if (!policy) return page;
  // Script nonces are written first, then style nonces, and each kind only replaces its own
  // placeholder.
  page = with_nonces(page, kScriptNoncePlaceholder, nonces(sources(*policy, "script-src")));
  return with_nonces(page, kStyleNoncePlaceholder, nonces(sources(*policy, "style-src")));
}

struct RouteCase {
  const char* name;
  const char* url;
  const char* file;  // below fixture-pages
  const char* type;
};
// Makes gtest print the URL of a failing case instead of the raw bytes of the struct.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.url; }

class Serving : public testing::TestWithParam<RouteCase> {};

TEST_P(Serving, AnswersEveryUrlWithAFileOfTheSet) {
  const auto& c = GetParam();
  auto r = server().serve(c.url);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, c.type);
  EXPECT_EQ(r.body, expected_body(c.file, r));

  // Only HTML files get a Content-Security-Policy header. Its value is taken from the response
  // itself because nonces change per response, so this check covers header names, values and order
  // apart from the policy text.
  bool html_page = std::string_view(c.file).ends_with(".html");
  std::vector<std::pair<std::string, std::string>> expected_headers{{"Content-Type", c.type},
                                                                    {"Access-Control-Allow-Origin", "morlesk://localhost"}};
  if (html_page) expected_headers.emplace_back("Content-Security-Policy", *header(r, "Content-Security-Policy"));
  EXPECT_EQ(r.headers, expected_headers);
  if (html_page) {
    auto script = sources(*header(r, "Content-Security-Policy"), "script-src");
    // The last script-src source of every page is the hash of the bundle.
    EXPECT_EQ(script.back(), sha256_source(fixture_file("assets/index-fixture.js")));
  }
}

// Each case gives a URL, the fixture file whose body must come back, and the content type. Cases
// after the fallback comment show that unknown paths, folders without an index, undecodable
// percent-escapes and other origins all serve index.html.
INSTANTIATE_TEST_SUITE_P(
    Urls, Serving,
    testing::Values(
        RouteCase{"origin", "morlesk://localhost", "index.html", "text/html"},
        RouteCase{"root", "morlesk://localhost/", "index.html", "text/html"},
        RouteCase{"start_page", "morlesk://localhost/index.html", "index.html", "text/html"},
        RouteCase{"name_without_html", "morlesk://localhost/setup", "setup.html", "text/html"},
        RouteCase{"full_name", "morlesk://localhost/setup.html", "setup.html", "text/html"},
        RouteCase{"query_and_fragment", "morlesk://localhost/setup?from=menu#top", "setup.html", "text/html"},
        RouteCase{"query_naming_another_page", "morlesk://localhost/index.html?next=/setup.html", "index.html",
                  "text/html"},
        RouteCase{"trailing_slash", "morlesk://localhost/legal/terms.html/", "legal/terms.html", "text/html"},
        RouteCase{"encoded_inner_slash", "morlesk://localhost/legal%2Fterms.html", "legal/terms.html", "text/html"},
        RouteCase{"nested_without_html", "morlesk://localhost/legal/terms", "legal/terms.html", "text/html"},
        RouteCase{"folder_index", "morlesk://localhost/help", "help/index.html", "text/html"},
        RouteCase{"folder_index_with_slash", "morlesk://localhost/help/", "help/index.html", "text/html"},
        RouteCase{"icon_with_version", "morlesk://localhost/favicon.svg?v=3", "favicon.svg", "image/svg+xml"},
        RouteCase{"shared_icon", "morlesk://localhost/legal/favicon.svg", "legal/favicon.svg", "image/svg+xml"},
        RouteCase{"png", "morlesk://localhost/favicon.png", "favicon.png", "image/png"},
        RouteCase{"bundle", "morlesk://localhost/assets/index-fixture.js", "assets/index-fixture.js",
                  "text/javascript"},
        RouteCase{"style_sheet", "morlesk://localhost/assets/index-fixture.css", "assets/index-fixture.css", "text/css"},
        // Anything else is the start page, as a page with its policy.
        RouteCase{"folder_without_index", "morlesk://localhost/legal", "index.html", "text/html"},
        RouteCase{"folder_without_index_slash", "morlesk://localhost/legal/", "index.html", "text/html"},
        RouteCase{"unknown_name", "morlesk://localhost/no-such-page", "index.html", "text/html"},
        RouteCase{"unknown_nested", "morlesk://localhost/legal/nothing.html", "index.html", "text/html"},
        RouteCase{"not_utf8", "morlesk://localhost/%FF%FE", "index.html", "text/html"},
        RouteCase{"other_origin", "https://example.com/setup.html", "index.html", "text/html"},
        // The type follows the path asked for, not the page it fell back to.
        RouteCase{"unknown_style_sheet", "morlesk://localhost/missing.css", "index.html", "text/css"}),
    [](const auto& p) { return std::string(p.param.name); });

// index.html holds no placeholders, so its policy is the stored one with only the bundle hash
// appended to script-src.
TEST(PagePolicy, StartPageAdmitsTheBundleHashAndNoNonce) {
  auto r = server().serve("morlesk://localhost/");
  const std::string hash = sha256_source(fixture_file("assets/index-fixture.js"));
  EXPECT_EQ(header(r, "Content-Security-Policy"),
            "default-src 'self'; "
            "script-src 'self' https://challenges.cloudflare.com https://accounts.google.com/gsi/client " +
                hash +
                "; frame-src https://challenges.cloudflare.com https://accounts.google.com/gsi/; "
                "connect-src 'self' https://api.example.com http://127.0.0.1:8000 http://localhost:8000; "
                "style-src 'self' 'unsafe-inline'; img-src 'self' data: https:");
}

TEST(PagePolicy, MarkedStyleGetsTheNonceTheHeaderAdmitsAndAFreshOneEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    auto r = server().serve("morlesk://localhost/setup");
    auto style = sources(*header(r, "Content-Security-Policy"), "style-src");
    // Exactly one nonce follows 'self' and 'unsafe-inline', matching the one marked style element
    // in setup.html.
    ASSERT_EQ(style.size(), 3u);
    EXPECT_EQ(style[0], "'self'");
    EXPECT_EQ(style[1], "'unsafe-inline'");
    auto n = nonces(style);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_FALSE(n[0].empty());
    // The nonce is a decimal number without leading zeros: 7 or 1234 pass, 007 does not.
    EXPECT_TRUE(std::all_of(n[0].begin(), n[0].end(), [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_TRUE(n[0] == "0" || n[0][0] != '0') << "leading zero in " << n[0];
    EXPECT_NE(r.body.find("<style nonce=\"" + n[0] + "\">"), std::string::npos) << r.body;
    // No placeholder text is left anywhere in the body.
    EXPECT_EQ(r.body.find("__SHELL_"), std::string::npos);
    seen.insert(n[0]);
  }
  // Three requests must yield three distinct nonces.
  EXPECT_EQ(seen.size(), 3u) << "a nonce was reused between responses";
}

TEST(PagePolicy, EachMarkedElementOfAPageGetsItsOwnNonce) {
  auto r = server().serve("morlesk://localhost/guide.html");
  const auto policy = *header(r, "Content-Security-Policy");
  auto style = nonces(sources(policy, "style-src"));
  ASSERT_EQ(style.size(), 2u);
  EXPECT_NE(style[0], style[1]);
  // The first nonce in the header belongs to the marked element that comes first in the body.
  EXPECT_LT(r.body.find("nonce=\"" + style[0] + "\""), r.body.find("nonce=\"" + style[1] + "\""))
      << "nonces are not listed in the order of the elements";

  // The script nonce comes before the bundle's hash.
  auto script = sources(policy, "script-src");
  ASSERT_EQ(nonces(script).size(), 1u);
  // end()[-2] is the second-to-last source, which is the nonce placed just before the trailing
  // hash.
  EXPECT_EQ(script.end()[-2], "'nonce-" + nonces(script)[0] + "'");
  EXPECT_EQ(script.back(), sha256_source(fixture_file("assets/index-fixture.js")));
  EXPECT_EQ(r.body, expected_body("guide.html", r));
}

TEST(PackedSet, HoldsEveryFixtureFileUnderItsKey) {
  const auto& set = fixture_assets();
  std::vector<std::string> keys;
  // Walks the fixture folder on disk. Each regular file needs an entry keyed by its path with a
  // leading slash, such as /legal/terms.html, that decodes to the same bytes and records the
  // decoded size.
  for (const auto& item : fs::recursive_directory_iterator(MORLESK_FIXTURE_PAGES_DIR)) {
    if (!item.is_regular_file()) continue;
    auto relative = item.path().lexically_relative(MORLESK_FIXTURE_PAGES_DIR).generic_string();
    keys.push_back("/" + relative);
    const auto* entry = find_asset(set, keys.back());
    ASSERT_NE(entry, nullptr) << keys.back();
    auto body = brotli_decode(entry->brotli);
    ASSERT_TRUE(body.has_value()) << keys.back();
    EXPECT_EQ(*body, fixture_file(relative)) << keys.back();
    EXPECT_EQ(entry->size, body->size()) << keys.back();
  }
  // Sorting the keys from disk and comparing the whole list catches entries that are missing,
  // extra or stored out of sorted order.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> stored;
  for (const auto& e : set.entries) stored.emplace_back(e.key);
  EXPECT_EQ(stored, keys) << "entries missing, extra or out of order";

  ASSERT_EQ(set.global_hashes.size(), 1u);
  EXPECT_EQ(set.global_hashes[0].tag, HashTag::Script);
  EXPECT_EQ(set.global_hashes[0].source, sha256_source(fixture_file("assets/index-fixture.js")));
  // The length is 53: 'sha256- is 8 characters, the base64 of a 32-byte digest is 44, and the
  // closing quote is 1.
  EXPECT_EQ(set.global_hashes[0].source.size(), 53u);
  EXPECT_TRUE(set.page_hashes.empty());
}

TEST(PackedSet, StoresIdenticalFilesOnce) {
  const auto& set = fixture_assets();
  for (const auto& a : set.entries) {
    for (const auto& b : set.entries) {
      bool same_bytes = *brotli_decode(a.brotli) == *brotli_decode(b.brotli);
      // Two entries share a blob address exactly when their decoded bytes are equal. So duplicate
      // files are stored once, and different files never share storage.
      EXPECT_EQ(same_bytes, a.brotli.data() == b.brotli.data()) << a.key << " and " << b.key;
    }
  }
  EXPECT_EQ(find_asset(set, "/favicon.svg")->brotli.data(), find_asset(set, "/legal/favicon.svg")->brotli.data());
}

// A set built by hand, with values that do not decode.
class DamagedSet {
 public:
  // Compresses real text, so the entry decodes correctly and records its true size.
  void add(std::string key, const std::string& text) { add_raw(std::move(key), compress(text), text.size()); }
  // The entry is built from the pointees. Each lives in its own unique_ptr, so its address stays
  // fixed as keys_ and blobs_ grow. Raw entries default to a recorded size of 0.
  void add_raw(std::string key, std::vector<std::uint8_t> bytes, std::size_t size = 0) {
    keys_.push_back(std::make_unique<std::string>(std::move(key)));
    blobs_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    entries_.push_back(AssetEntry{*keys_.back(), *blobs_.back(), size});
  }
  const AssetSet& set() {
    // Entries are sorted by key before the set is handed out, matching the order of the packed
    // set. set_ is overwritten on each call.
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    set_ = AssetSet{entries_, {}, {}};
    return set_;
  }
  static std::vector<std::uint8_t> compress(const std::string& text) {
    // Brotli quality 9 with window bits 22, plus 64 bytes of slack over the bound. size goes in as
    // the buffer length and comes back as the compressed length, which resize then trims to.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
    std::vector<std::uint8_t> out(size);
    BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                          &size, out.data());
    out.resize(size);
    return out;
  }

 private:
  std::vector<std::unique_ptr<std::string>> keys_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> blobs_;
  std::vector<AssetEntry> entries_;
  AssetSet set_;
};

TEST(DamagedValues, CountAsAbsentAndTheNextCandidateIsServed) {
  DamagedSet d;
  // Cut in half, so the stream ends early and cannot decode.
  auto truncated = DamagedSet::compress(std::string(3000, 'b'));
  truncated.resize(truncated.size() / 2);
  auto trailing = DamagedSet::compress("<p>c</p>");
  // A zero byte after a complete stream also makes the value count as damaged.
  trailing.push_back(0);

  // /a is unreadable bytes, so /a falls through to /a.html. /b.html is truncated, so /b falls
  // through to /b/index.html. /c/index.html has trailing bytes, so /c ends at the start page.
  d.add_raw("/a", {0xFF, 0xFF, 0xFF, 0xFF});
  d.add("/a.html", "<p>a.html</p>");
  d.add_raw("/b.html", truncated);
  d.add("/b/index.html", "<p>b/index.html</p>");
  d.add_raw("/c/index.html", trailing);
  d.add("/index.html", "<p>start</p>");
  PageServer s(d.set(), std::string(kPolicy), std::string(kOrigin));

  struct Case {
    const char* url;
    const char* body;
  };
  for (auto [url, body] : {Case{"morlesk://localhost/a", "<p>a.html</p>"},
                           Case{"morlesk://localhost/b", "<p>b/index.html</p>"},
                           Case{"morlesk://localhost/c", "<p>start</p>"}}) {
    auto r = s.serve(url);
    EXPECT_EQ(r.status, 200) << url;
    EXPECT_EQ(r.body, body) << url;
    // The page a request falls back to still carries its policy.
    EXPECT_TRUE(header(r, "Content-Security-Policy").has_value()) << url;
  }
}

TEST(DamagedValues, ADamagedStartPageIsNotFoundRatherThanACrash) {
  DamagedSet d;
  d.add_raw("/index.html", {0x01, 0x02, 0x03});
  d.add("/assets/app.js", "console.log(1)");
  PageServer s(d.set(), std::string(kPolicy), std::string(kOrigin));

  EXPECT_EQ(s.serve("morlesk://localhost/assets/app.js").status, 200);
  auto r = s.serve("morlesk://localhost/");
  // When the start page itself cannot decode there is nothing left to fall back to. The answer is
  // 404 with an empty body and no policy, while other assets are still served.
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.body.empty());
  EXPECT_FALSE(header(r, "Content-Security-Policy").has_value());
}

TEST(ServeAsync, AnswersOffTheCallersThread) {
  const auto caller = std::this_thread::get_id();
  const std::pair<const char*, const char*> requests[] = {{"morlesk://localhost/", "index.html"},
                                                          {"morlesk://localhost/setup", "setup.html"},
                                                          {"morlesk://localhost/favicon.png", "favicon.png"},
                                                          {"morlesk://localhost/guide.html", "guide.html"}};
  std::vector<std::future<std::pair<std::thread::id, HttpResponse>>> answers;
  // Eight rounds of four requests give 32 answers that can be in flight together, and each
  // callback fulfils its own promise.
  for (int round = 0; round < 8; ++round) {
    for (auto [url, file] : requests) {
      auto promise = std::make_shared<std::promise<std::pair<std::thread::id, HttpResponse>>>();
      answers.push_back(promise->get_future());
      serve_async(server(), url, [promise](HttpResponse r) {
        promise->set_value({std::this_thread::get_id(), std::move(r)});
      });
    }
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_EQ(answers[i].wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto [thread, response] = answers[i].get();
    // Futures were pushed in request order, so index i maps back to requests[i % 4].
    auto [url, file] = requests[i % std::size(requests)];
    // Every callback ran on a thread other than the test's own.
    EXPECT_NE(thread, caller);
    EXPECT_EQ(response.status, 200) << url;
    EXPECT_EQ(response.body, expected_body(file, response)) << url;
  }
}

TEST(ServeAsyncDeathTest, AFailedAnswerEndsTheProcessWithStatus101) {
  // The threadsafe style reruns the test binary to execute the death statement, which suits code
  // that starts worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sleep keeps the child alive until the worker's failure ends it. The child must exit with
  // code 101, and its error output must match the given message.
  EXPECT_EXIT(
      {
        serve_async(server(), "morlesk://localhost/",
                    [](const HttpResponse&) { throw std::runtime_error("display gone"); });
        std::this_thread::sleep_for(std::chrono::seconds(30));
      },
      testing::ExitedWithCode(101), "a page server worker failed: display gone");
}

}  // namespace
}  // namespace morlesk
