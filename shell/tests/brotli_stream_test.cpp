#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <random>
#include <string>
#include <vector>

#include "brotli_stream.h"

namespace morlesk {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

std::string repeated_text(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "<p class=\"row\">line " + std::to_string(s.size()) + "</p>\n";
  s.resize(n);
  return s;
}

class BrotliRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(BrotliRoundTrip, DecodesAcrossBufferBoundaries) {
  const std::string& original = GetParam();
  auto decoded = brotli_decode(compress(original), original.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, original);
}

// Sizes around the 4 KiB buffers, on both the output side (text) and the input
// side (random bytes hardly compress).
INSTANTIATE_TEST_SUITE_P(Sizes, BrotliRoundTrip,
                         testing::Values(std::string(), std::string("x"), repeated_text(kBrotliChunk - 1),
                                         repeated_text(kBrotliChunk), repeated_text(kBrotliChunk + 1),
                                         repeated_text(3 * kBrotliChunk + 5), random_bytes(kBrotliChunk + 1),
                                         random_bytes(5 * kBrotliChunk + 123)));

struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> data;
};

class BrotliDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(BrotliDamage, IsReportedNotDecoded) { EXPECT_FALSE(brotli_decode(GetParam().data).has_value()); }

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> v) {
  v.resize(v.size() / 2);
  return v;
}

std::vector<std::uint8_t> with_trailing_bytes(std::vector<std::uint8_t> v) {
  v.push_back(0x42);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Values, BrotliDamage,
    testing::Values(DamageCase{"empty", {}},
                    DamageCase{"garbage", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                    DamageCase{"truncated_small", truncated(compress(repeated_text(300)))},
                    DamageCase{"truncated_past_first_input_buffer", truncated(compress(random_bytes(20000)))},
                    DamageCase{"trailing_bytes", with_trailing_bytes(compress("hello"))},
                    DamageCase{"trailing_after_long_stream", with_trailing_bytes(compress(random_bytes(9000)))}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace morlesk
