/*
 * Tests PolicyHeader parsing and writing, apply_page_policy, and the stored policy.
 * apply_page_policy fills nonce placeholders in a page and adds nonces and hashes to the policy. A
 * counting nonce source yields 1, 2, 3 so expected text can name them, and it is reset before each
 * rewrite. Rewrite cases give an input policy, a page, global and page-specific hash records, and
 * the policy and page expected afterwards. Parse cases give input text and its written form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "page_server.h"
#include "policy_header.h"

namespace morlesk {
namespace {

// Nonces 1, 2, 3... so expectations can name them.
std::uint64_t g_next_nonce = 0;
// This counter is global, so every test using it must first reset g_next_nonce.
std::uint64_t counting_nonce() { return ++g_next_nonce; }

constexpr HashRecord kScriptHash{HashTag::Script, "'sha256-script'"};
constexpr HashRecord kStyleHash{HashTag::Style, "'sha256-style'"};
constexpr HashRecord kPageScriptHash{HashTag::Script, "'sha256-page-script'"};

struct RewriteCase {
  const char* name;
  const char* policy;
  const char* page;
  std::vector<HashRecord> global;
  std::vector<HashRecord> own;
  const char* expected_policy;
  const char* expected_page;
};
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class PolicyRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(PolicyRewrite, AdmitsNoncesThenHashesInTheirDirective) {
  const auto& c = GetParam();
  // Reset so the first nonce of each case is 1.
  g_next_nonce = 0;
  auto policy = PolicyHeader::parse(c.policy);
  std::string page = c.page;
  // The policy and the page are both changed in place.
  apply_page_policy(policy, page, c.global, c.own, counting_nonce);
  EXPECT_EQ(policy.text(), c.expected_policy);
  EXPECT_EQ(page, c.expected_page);
}

// Each case traces one rewrite rule. A hash joins its tag's directive after the existing sources.
// A missing directive is created with 'self', and 'self' is appended where absent. Nonces come
// before hashes, in placeholder order. Script placeholders are numbered before style ones, so
// STYLE|SCRIPT|STYLE becomes 2|1|3. Page records follow global ones. Only a complete placeholder
// is replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyRewrite,
    testing::Values(
        RewriteCase{"nothing_to_admit_leaves_both_alone", "default-src 'self'; style-src 'self' 'unsafe-inline'",
                    "<p>plain</p>", {}, {}, "default-src 'self'; style-src 'self' 'unsafe-inline'", "<p>plain</p>"},
        RewriteCase{"bundle_hash_joins_script_src", "script-src 'self' https://a.example; img-src data:", "<p/>",
                    {kScriptHash}, {}, "script-src 'self' https://a.example 'sha256-script'; img-src data:", "<p/>"},
        RewriteCase{"missing_directive_is_created_with_self", "default-src 'self'", "<p/>", {kScriptHash}, {},
                    "default-src 'self'; script-src 'self' 'sha256-script'", "<p/>"},
        RewriteCase{"self_is_added_when_absent", "script-src https://a.example", "<p/>", {kScriptHash}, {},
                    "script-src https://a.example 'self' 'sha256-script'", "<p/>"},
        RewriteCase{"style_nonces_in_occurrence_order_before_hashes", "style-src 'self' 'unsafe-inline'",
                    "<style nonce=\"__SHELL_STYLE_NONCE__\"></style><style nonce=\"__SHELL_STYLE_NONCE__\"></style>",
                    {kStyleHash}, {}, "style-src 'self' 'unsafe-inline' 'nonce-1' 'nonce-2' 'sha256-style'",
                    "<style nonce=\"1\"></style><style nonce=\"2\"></style>"},
        RewriteCase{"script_placeholders_are_drawn_before_style_ones", "script-src 'self'; style-src 'self'",
                    "__SHELL_STYLE_NONCE__|__SHELL_SCRIPT_NONCE__|__SHELL_STYLE_NONCE__", {kScriptHash}, {},
                    "script-src 'self' 'nonce-1' 'sha256-script'; style-src 'self' 'nonce-2' 'nonce-3'", "2|1|3"},
        RewriteCase{"page_records_follow_global_ones", "script-src 'self'", "<p/>", {kScriptHash, kStyleHash},
                    {kPageScriptHash}, "script-src 'self' 'sha256-script' 'sha256-page-script'; style-src 'self' 'sha256-style'",
                    "<p/>"},
        RewriteCase{"placeholder_pieces_are_left_alone", "script-src 'self'",
                    "__SHELL_STYLE_NONCE_ __SHELL_SCRIPT_NONCE__SHELL_SCRIPT_NONCE__", {}, {},
                    "script-src 'self' 'nonce-1'", "__SHELL_STYLE_NONCE_ 1SHELL_SCRIPT_NONCE__"}),
    [](const auto& p) { return std::string(p.param.name); });

struct ParseCase {
  const char* name;
  const char* text;
  const char* written;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class PolicyParse : public testing::TestWithParam<ParseCase> {};

// Each case is a round trip through parse and text().
TEST_P(PolicyParse, KeepsWhatBrowsersEnforce) { EXPECT_EQ(PolicyHeader::parse(GetParam().text).text(), GetParam().written); }

// Blanks collapse and empty directives are dropped. A repeated directive keeps only its first
// occurrence, with names compared case-insensitively. A directive without sources survives, and
// empty text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, PolicyParse,
    testing::Values(ParseCase{"blanks_and_empty_directives", "  default-src   'self' ;; img-src\tdata: ; ",
                              "default-src 'self'; img-src data:"},
                    ParseCase{"first_of_a_repeated_directive_wins", "script-src 'self'; SCRIPT-SRC https://evil.example",
                              "script-src 'self'"},
                    ParseCase{"directive_without_sources", "upgrade-insecure-requests; default-src 'none'",
                              "upgrade-insecure-requests; default-src 'none'"},
                    ParseCase{"empty", "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PolicyRewrite, ExtendsADirectiveWhateverTheCaseOfItsName) {
  g_next_nonce = 0;
  // The directive is found whatever the case of its name, and the name keeps its written case in
  // the output.
  auto policy = PolicyHeader::parse("Script-Src 'self'");
  std::string page;
  apply_page_policy(policy, page, std::vector{kScriptHash}, {}, counting_nonce);
  EXPECT_EQ(policy.text(), "Script-Src 'self' 'sha256-script'");
}

TEST(StoredPolicy, HasItsSixDirectivesInOrderWithTheServiceFilledIn) {
  auto policy = PolicyHeader::parse(stored_policy());
  std::vector<std::string> names;
  for (const auto& d : policy.directives()) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "frame-src", "connect-src", "style-src",
                                             "img-src"}));
  // No brace is left in the text, which this test takes to mean the service has been filled in.
  EXPECT_EQ(stored_policy().find('{'), std::string_view::npos) << stored_policy();
  // Parsing and writing must give back the same text, so the stored form already uses single
  // spaces and "; " separators.
  EXPECT_EQ(PolicyHeader::parse(stored_policy()).text(), stored_policy()) << "not in its written form";

  for (const auto& d : policy.directives()) {
    std::set<std::string> unique(d.sources.begin(), d.sources.end());
    EXPECT_EQ(unique.size(), d.sources.size()) << d.name << " lists a source twice";
  }
  const auto& frame = policy.find("frame-src")->sources;
  // frame-src must not list 'self', while connect-src starts with 'self' and lists both loopback
  // origins on port 8000.
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "'self'"), 0);
  const auto& connect = policy.find("connect-src")->sources;
  EXPECT_EQ(connect.front(), "'self'");
  for (auto loopback : {"http://127.0.0.1:8000", "http://localhost:8000"}) {
    EXPECT_NE(std::find(connect.begin(), connect.end(), loopback), connect.end()) << loopback;
  }
}

}  // namespace
}  // namespace morlesk
