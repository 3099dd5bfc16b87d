/*
 * Checks two helpers against tables of cases. requested_path turns a URL that the web view asks
 * for into an asset key, and utf8_lossy turns decoded bytes into valid UTF-8. Each table row
 * becomes one parameterized test, and PrintTo gives each row a readable name in failure output.
 */
#include <gtest/gtest.h>

#include <string>

#include "request_path.h"

namespace morlesk {
namespace {

// Passed as the second argument of every requested_path call, so the last two rows, with another
// scheme or another host, show that a foreign origin falls back to the start page.
constexpr std::string_view kOrigin = "morlesk://localhost";

struct PathCase {
  const char* url;
  const char* path;
};
// gtest finds this overload by argument lookup when it prints a failing parameter; without it the
// row would print as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.url; }

class RequestedPath : public testing::TestWithParam<PathCase> {};

TEST_P(RequestedPath, IsCutDecodedAndTrimmedBeforeLookup) {
  // Streaming the URL puts the offending row into the failure message even when PrintTo is not
  // used.
  EXPECT_EQ(requested_path(GetParam().url, kOrigin), GetParam().path) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RequestedPath,
    testing::Values(
        // The origin itself and empty paths name the start page.
        PathCase{"morlesk://localhost", "index.html"}, PathCase{"morlesk://localhost/", "index.html"},
        PathCase{"morlesk://localhost//", "index.html"}, PathCase{"", "index.html"},
        PathCase{"morlesk://localhost?next=/setup", "index.html"},
        // Query and fragment never take part, whichever comes first.
        PathCase{"morlesk://localhost/favicon.svg?v=3", "favicon.svg"},
        PathCase{"morlesk://localhost/setup#/reset?token=abc", "setup"},
        PathCase{"morlesk://localhost/setup?x=1#y", "setup"},
        // Only one trailing and one leading slash go.
        PathCase{"morlesk://localhost/legal/terms.html/", "legal/terms.html"},
        PathCase{"morlesk://localhost/legal//", "legal/"},
        // Percent-decoding happens after the trailing slash is removed.
        PathCase{"morlesk://localhost/legal%2Fterms.html", "legal/terms.html"},
        PathCase{"morlesk://localhost/legal%2F", "legal/"}, PathCase{"morlesk://localhost/%2Fsetup", "/setup"},
        PathCase{"morlesk://localhost/read%20me.txt", "read me.txt"},
        PathCase{"morlesk://localhost/caf%C3%A9.html", "caf\xC3\xA9.html"},
        // Malformed escapes stay as written; bytes that are not UTF-8 become U+FFFD.
        PathCase{"morlesk://localhost/100%zz%4", "100%zz%4"},
        PathCase{"morlesk://localhost/%FF.css", "\xEF\xBF\xBD.css"},
        PathCase{"morlesk://localhost/%E2%82", "\xEF\xBF\xBD"},
        // Anything outside the pages' own origin names the start page.
        PathCase{"https://example.com/setup.html", "index.html"},
        PathCase{"morlesk://otherhost/setup.html", "index.html"}));

// bytes and text are std::string rather than C strings, so rows can hold arbitrary bytes and can
// be built by concatenating with kFFFD.
struct LossyCase {
  const char* name;
  std::string bytes;
  std::string text;
};
void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.name; }

class Utf8Lossy : public testing::TestWithParam<LossyCase> {};

// In the rows, a truncated prefix that could have begun a valid sequence counts once ("\xE2\x82z"
// gives one replacement, then z). Bytes that can never begin one count once each, so "\xC0\xAF"
// gives two replacements.
TEST_P(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) { EXPECT_EQ(utf8_lossy(GetParam().bytes), GetParam().text); }

// These are the replacement character's UTF-8 bytes, so expected texts can be written as
// concatenations.
const std::string kFFFD = "\xEF\xBF\xBD";

// The last argument names each instance after its row, so row names must be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Lossy,
    testing::Values(LossyCase{"ascii", "a/b.html", "a/b.html"},
                    LossyCase{"four_byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                    LossyCase{"stray_continuation", "a\x80z", "a" + kFFFD + "z"},
                    LossyCase{"overlong", "\xC0\xAF", kFFFD + kFFFD},
                    LossyCase{"surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
                    LossyCase{"truncated_at_end", "x\xF0\x9F\x98", "x" + kFFFD},
                    LossyCase{"truncated_before_ascii", "\xE2\x82z", kFFFD + "z"},
                    LossyCase{"above_unicode", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace morlesk
