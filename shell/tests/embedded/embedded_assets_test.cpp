/*
 * Checks the embedded asset set the shell is built with. The start page must reference exactly the
 * stored /assets/ files, and the policy must carry the hash of the single script bundle. Every
 * entry must decode to its recorded size, with keys in order and no content stored twice.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "brotli_stream.h"
#include "config.h"
#include "page_server.h"
#include "../sha256_source.h"

namespace morlesk {
namespace {

// Returns empty both for a missing key and for a body that fails to decode, so one emptiness check
// covers both.
std::string decoded(std::string_view key) {
  const auto* entry = find_asset(embedded_assets(), key);
  if (entry == nullptr) return {};
  return brotli_decode(entry->brotli).value_or(std::string{});
}

std::string bundle_key() {
  std::string found;
  for (const auto& e : embedded_assets().entries) {
    if (e.key.starts_with("/assets/") && e.key.ends_with(".js")) {
      EXPECT_TRUE(found.empty()) << "second script bundle " << e.key;
      found = e.key;
    }
  }
  return found;
}

TEST(EmbeddedPages, StartPageLoadsExactlyTheBundleAndStyleSheetOfTheSet) {
  const std::string page = decoded("/index.html");
  ASSERT_FALSE(page.empty());

  std::set<std::string> referenced;
  static const std::regex kAssetRef(R"re((?:src|href)="(/assets/[^"]+)")re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kAssetRef); it != std::sregex_iterator(); ++it) {
    referenced.insert((*it)[1]);
  }
  std::set<std::string> stored;
  for (const auto& e : embedded_assets().entries) {
    if (e.key.starts_with("/assets/")) stored.emplace(e.key);
  }
  // Set equality means every stored asset is referenced and every reference is stored.
  EXPECT_EQ(referenced, stored);
  const std::string bundle = bundle_key();
  ASSERT_FALSE(bundle.empty());
  EXPECT_NE(page.find("<script type=\"module\" crossorigin src=\"" + bundle + "\""), std::string::npos) << page;
}

TEST(EmbeddedPages, PolicyAdmitsTheBundleByItsHash) {
  const std::string bundle = decoded(bundle_key());
  ASSERT_FALSE(bundle.empty());
  const auto& hashes = embedded_assets().global_hashes;
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].tag, HashTag::Script);
  EXPECT_EQ(hashes[0].source, sha256_source(bundle));

  PageServer server(embedded_assets(), stored_policy(), std::string(config::kOrigin));
  auto start = server.serve(std::string(config::kOrigin) + "/index.html");
  // The policy is read as the third header; the surrounding space and semicolon make the hash
  // match as a whole source within a directive.
  ASSERT_EQ(start.headers.size(), 3u);
  EXPECT_NE(start.headers[2].second.find(" " + std::string(hashes[0].source) + ";"), std::string::npos)
      << start.headers[2].second;
  EXPECT_EQ(server.serve(std::string(config::kOrigin) + bundle_key()).content_type, "text/javascript");
}

TEST(EmbeddedPages, EveryFileDecodesToItsSizeAndIdenticalFilesAreStoredOnce) {
  const auto& entries = embedded_assets().entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto body = brotli_decode(entries[i].brotli);
    ASSERT_TRUE(body.has_value()) << entries[i].key;
    EXPECT_EQ(body->size(), entries[i].size) << entries[i].key;
    if (i > 0) {
      EXPECT_LT(entries[i - 1].key, entries[i].key) << "keys out of order";
    }
    for (std::size_t j = 0; j < i; ++j) {
      // Entries pointing at the same compressed bytes share one copy and are skipped; any two with
      // separate storage must differ in content.
      if (entries[j].brotli.data() != entries[i].brotli.data()) {
        EXPECT_NE(*body, decoded(entries[j].key)) << entries[i].key << " duplicates " << entries[j].key;
      }
    }
  }
}

}  // namespace
}  // namespace morlesk
