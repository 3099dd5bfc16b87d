// The guide and legal pages as the app really serves them, from the embedded set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "asset_set.h"
#include "config.h"
#include "page_server.h"

namespace morlesk {
namespace {

// Marker in the stored pages that the server replaces with a per-response nonce, so no served body
// may still contain it.
constexpr std::string_view kPlaceholder = "__SHELL_STYLE_NONCE__";

// One server is built on first use and shared by every test, so the nonce test sees two serves by
// the same instance.
const PageServer& server() {
  static const PageServer instance(embedded_assets(), std::string(stored_policy()), std::string(config::kOrigin));
  return instance;
}

std::string url(std::string_view path) { return std::string(config::kOrigin) + std::string(path); }

// Returns the first header with exactly this name, or an empty string when none is present.
std::string header(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

// Directive name -> its sources, as the browser reads the header.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream text(policy);
  std::string part;
  // Empty parts, as after a trailing semicolon, are skipped; a directive with no sources still
  // gets an empty entry, and a repeated name appends to the first one's sources.
  while (std::getline(text, part, ';')) {
    std::stringstream words(part);
    std::string name;
    if (!(words >> name)) continue;
    auto& sources = out[name];
    for (std::string source; words >> source;) sources.push_back(source);
  }
  return out;
}

std::vector<std::string> nonces_in(const std::vector<std::string>& sources) {
  std::vector<std::string> out;
  for (const auto& s : sources) {
    // Strips the seven characters of 'nonce- and the closing quote: 'nonce-abc' has 11 characters,
    // giving substr(7, 3), which is abc.
    if (s.starts_with("'nonce-") && s.ends_with("'")) out.push_back(s.substr(7, s.size() - 8));
  }
  return out;
}

std::vector<std::string> references(const std::string& html) {
  // The leading whitespace keeps names such as data-src from matching; values come back in
  // document order, repeats included.
  static const std::regex attr(R"re(\s(?:href|src)="([^"]*)")re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), attr); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

class GuidePage : public ::testing::TestWithParam<std::string_view> {};

// Each page is served twice. Both responses must carry one style nonce that also marks the style
// element and no script nonce, and the two nonces must differ.
TEST_P(GuidePage, IsServedWithAFreshStyleNonceThatStandsInItsStyleElement) {
  std::set<std::string> seen;
  for (int request = 0; request < 2; ++request) {
    const HttpResponse response = server().serve(url(GetParam()));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    ASSERT_NE(response.body.find("<h1>"), std::string::npos) << "not a page: " << GetParam();
    EXPECT_EQ(response.body.find(kPlaceholder), std::string::npos);

    const auto policy = directives(header(response, "Content-Security-Policy"));
    ASSERT_TRUE(policy.contains("style-src"));
    const auto& style_src = policy.at("style-src");
    EXPECT_NE(std::find(style_src.begin(), style_src.end(), "'self'"), style_src.end());
    const auto nonces = nonces_in(style_src);
    ASSERT_EQ(nonces.size(), 1u);
    EXPECT_NE(response.body.find("<style nonce=\"" + nonces[0] + "\">"), std::string::npos);
    // at throws when script-src is absent, which gtest reports as a failure of this test.
    EXPECT_TRUE(nonces_in(policy.at("script-src")).empty());
    seen.insert(nonces[0]);
  }
  EXPECT_EQ(seen.size(), 2u) << "two requests must draw two nonces";
}

INSTANTIATE_TEST_SUITE_P(Pages, GuidePage, ::testing::Values("/setup", "/setup.html", "/api-keys.html"),
                         [](const auto& param_info) {
                           std::string name;
                           // Turns every non-alphanumeric character into an underscore, so
                           // /api-keys.html becomes _api_keys_html and the three names stay
                           // distinct.
                           for (const char c : param_info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// lookup resolves the bare path to the stored .html key, and the title in the body confirms it is
// the setup page.
TEST(GuidePages, SetupWithAndWithoutItsExtensionIsTheSamePage) {
  const auto bare = server().lookup(url("/setup"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->key, "/setup.html");
  EXPECT_NE(bare->body.find("<title>Morlesk Free Setup</title>"), std::string::npos);
}

constexpr std::string_view kLegalPages[] = {"/legal/terms.html", "/legal/risk.html", "/legal/privacy.html"};

TEST(LegalPages, GetThePolicyButNoNonce) {
  for (const auto page : kLegalPages) {
    SCOPED_TRACE(std::string(page));
    const HttpResponse response = server().serve(url(page));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    const std::string policy = header(response, "Content-Security-Policy");
    ASSERT_FALSE(policy.empty());
    EXPECT_EQ(policy.find("'nonce-"), std::string::npos);
    // Legal pages keep a fixed style-src of exactly these two sources, in this order.
    EXPECT_EQ(directives(policy).at("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(response.body.find(kPlaceholder), std::string::npos);
  }
}

TEST(LegalPages, RelativeReferencesResolveInsideTheLegalFolder) {
  const std::map<std::string, std::string_view> expected_type = {
      {"site.css", "text/css"}, {"favicon.svg", "image/svg+xml"}, {"terms.html", "text/html"},
      {"risk.html", "text/html"}, {"privacy.html", "text/html"}};
  std::set<std::string> followed;
  for (const auto page : kLegalPages) {
    const auto found = server().lookup(url(page));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->key, page);
    for (const std::string& ref : references(found->body)) {
      SCOPED_TRACE(std::string(page) + " -> " + ref);
      // Absolute web links, http and https alike, are left unfollowed.
      if (ref.starts_with("http")) continue;
      if (ref.starts_with("/")) {
        // "Back to Morlesk" and the brand lead to the start page.
        EXPECT_EQ(ref, "/");
        EXPECT_EQ(server().lookup(url(ref))->key, "/index.html");
        continue;
      }
      // The query is cut for the key check, so site.css?v=2 must be found as /legal/site.css,
      // while followed keeps the full reference for the check below.
      const std::string name = ref.substr(0, ref.find('?'));
      const auto target = server().lookup(url("/legal/" + ref));
      ASSERT_TRUE(target.has_value());
      // A miss would fall back to the start page; the key proves the file itself was found.
      EXPECT_EQ(target->key, "/legal/" + name);
      ASSERT_TRUE(expected_type.contains(name));
      EXPECT_EQ(target->content_type, expected_type.at(name));
      followed.insert(ref);
    }
  }
  // Every listed reference must occur on at least one legal page, so the loop above cannot pass by
  // following nothing.
  for (const char* ref : {"site.css?v=2", "favicon.svg", "terms.html", "risk.html", "privacy.html"}) {
    EXPECT_TRUE(followed.contains(ref)) << "no legal page refers to " << ref;
  }
}

TEST(LegalPages, IconIsTheSameImageAsTheAppIcon) {
  const auto legal = server().lookup(url("/legal/favicon.svg"));
  // The query string takes no part in lookup: /favicon.svg?v=3 is found under the key
  // /favicon.svg.
  const auto app = server().lookup(url("/favicon.svg?v=3"));
  ASSERT_TRUE(legal.has_value() && app.has_value());
  EXPECT_EQ(legal->key, "/legal/favicon.svg");
  EXPECT_EQ(app->key, "/favicon.svg");
  EXPECT_EQ(legal->body, app->body);
  // A stylesheet response carries no policy header, unlike the pages.
  EXPECT_TRUE(header(server().serve(url("/legal/site.css?v=2")), "Content-Security-Policy").empty());
}

}  // namespace
}  // namespace morlesk
