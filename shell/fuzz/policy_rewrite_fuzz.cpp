// Input: policy text, a NUL byte, page text. The rewrite may only append to
// script-src and style-src ('self' when missing, one nonce per placeholder in
// order, then the hash sources), and each nonce must stand where its
// placeholder stood.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fill_placeholders.h"
#include "fuzz_check.h"
#include "policy_header.h"

namespace {

using namespace morlesk;

// The calls to appended_nonces below expect script-src to end with the bundle hash, and style-src
// with the global style hash followed by the page's own style hash.
constexpr HashRecord kGlobal[] = {{HashTag::Script, "'sha256-bundle'"}, {HashTag::Style, "'sha256-global-style'"}};
constexpr HashRecord kOwn[] = {{HashTag::Style, "'sha256-page-style'"}};

bool is_named(std::string_view name, std::string_view lower) {
  // Only the directive's name is folded to lower case, and only its ASCII letters; the second
  // argument must already be lower case.
  return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::vector<std::string> sources_of(const PolicyHeader& p, std::string_view name) {
  const auto* d = p.find(name);
  // A missing directive reads as having no sources.
  return d ? d->sources : std::vector<std::string>{};
}

// The nonces appended to a directive, after checking everything else it gained.
std::vector<std::string> appended_nonces(const std::vector<std::string>& before, const std::vector<std::string>& after,
                                         const std::vector<std::string_view>& hashes, bool page_has_placeholder) {
  FUZZ_CHECK(after.size() >= before.size());
  // The old sources must survive as an unchanged prefix.
  FUZZ_CHECK(std::equal(before.begin(), before.end(), after.begin()));
  std::size_t i = before.size();
  // In the calls below the hash lists are never empty, so admitted is always true there.
  const bool admitted = !hashes.empty() || page_has_placeholder;
  const bool had_self = std::find(before.begin(), before.end(), "'self'") != before.end();
  if (admitted && !had_self) {
    FUZZ_CHECK(i < after.size() && after[i] == "'self'");
    ++i;
  }
  std::vector<std::string> nonces;
  for (; i < after.size() && after[i].starts_with("'nonce-"); ++i) {
    std::string digits = after[i].substr(7, after[i].size() - 8);
    FUZZ_CHECK(after[i].ends_with("'") && !digits.empty());
    FUZZ_CHECK(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
    // Nonces are plain decimal without leading zeros: 'nonce-0' and 'nonce-12' pass, but
    // 'nonce-012' fails.
    FUZZ_CHECK(digits == "0" || digits[0] != '0');
    nonces.push_back(digits);
  }
  // Whatever follows the nonces must be exactly the hashes, in order. For example, an empty
  // script-src that becomes 'self', 'nonce-12', 'sha256-bundle' yields the nonce 12.
  FUZZ_CHECK(after.size() - i == (admitted ? hashes.size() : 0));
  for (std::size_t h = 0; i < after.size(); ++i, ++h) FUZZ_CHECK(after[i] == hashes[h]);
  return nonces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Without a NUL byte the whole input is the policy and the page is empty.
  const std::size_t split = input.find('\0');
  const std::string_view policy_text = input.substr(0, split);
  const std::string original = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 1));

  const PolicyHeader before = PolicyHeader::parse(policy_text);
  PolicyHeader after = before;
  std::string page = original;
  apply_page_policy(after, page, kGlobal, kOwn);

  // Nothing but the two directives changed, and the header reads back as written.
  for (const auto& d : after.directives()) {
    if (is_named(d.name, "script-src") || is_named(d.name, "style-src")) continue;
    const auto* old = before.find(d.name);
    // A directive is compared only when the old header holds one spelled exactly the same.
    if (old != nullptr && old->name == d.name) FUZZ_CHECK(old->sources == d.sources);
  }
  const auto reread = PolicyHeader::parse(after.text());
  // Printing and parsing again must give the same text and the same directive count.
  FUZZ_CHECK(reread.text() == after.text());
  FUZZ_CHECK(reread.directives().size() == after.directives().size());

  std::string expected = original;
  const bool had_script = expected.find(kScriptNoncePlaceholder) != std::string::npos;
  auto script = appended_nonces(sources_of(before, "script-src"), sources_of(after, "script-src"),
                                {"'sha256-bundle'"}, had_script);
  FUZZ_CHECK(fill_placeholders(expected, kScriptNoncePlaceholder, script));
  // This search runs on text whose script placeholders are already filled.
  const bool had_style = expected.find(kStyleNoncePlaceholder) != std::string::npos;
  auto style = appended_nonces(sources_of(before, "style-src"), sources_of(after, "style-src"),
                               {"'sha256-global-style'", "'sha256-page-style'"}, had_style);
  FUZZ_CHECK(fill_placeholders(expected, kStyleNoncePlaceholder, style));
  // fill_placeholders fails on a count mismatch, so each placeholder got exactly one nonce, and
  // this equality puts each nonce where its placeholder stood.
  FUZZ_CHECK(page == expected);
  return 0;
}
