/*
 * Checks brotli_decode against data compressed here with the reference encoder. Round trips use
 * sizes placed around kBrotliChunk, on the output side and the input side. Damaged streams must be
 * reported as failures rather than decoded. Every input is built deterministically, so each run
 * tests the same bytes, and each case is named in test output by its `name` field.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <random>
#include <string>
#include <vector>

#include "brotli_stream.h"

namespace morlesk {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  // The encoder's worst-case bound plus slack is the buffer size. `size` is in and out: it returns
  // the real compressed length, which then trims the vector.
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t n) {
  // A fixed seed gives the same bytes on every run, so a failing size can be reproduced.
  std::mt19937 gen(7);  // NOLINT(cert-msc51-cpp): the same incompressible bytes on every run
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

struct SizeCase {
  const char* name;
  std::string bytes;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name << " (" << c.bytes.size() << " bytes)"; }

class BrotliRoundTrip : public testing::TestWithParam<SizeCase> {};

TEST_P(BrotliRoundTrip, DecodesAcrossBufferBoundaries) {
  const std::string& original = GetParam().bytes;
  auto decoded = brotli_decode(compress(original), original.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, original);
}

// Sizes around the 4 KiB buffers, on both the output side (text) and the input
// side (random bytes hardly compress).
INSTANTIATE_TEST_SUITE_P(Sizes, BrotliRoundTrip,
                         testing::Values(SizeCase{"empty", ""}, SizeCase{"one_byte", "x"},
                                         SizeCase{"text_below_buffer", repeated_text(kBrotliChunk - 1)},
                                         SizeCase{"text_of_buffer", repeated_text(kBrotliChunk)},
                                         SizeCase{"text_above_buffer", repeated_text(kBrotliChunk + 1)},
                                         SizeCase{"text_of_several_buffers", repeated_text(3 * kBrotliChunk + 5)},
                                         SizeCase{"random_above_buffer", random_bytes(kBrotliChunk + 1)},
                                         SizeCase{"random_of_several_buffers", random_bytes(5 * kBrotliChunk + 123)}),
                         [](const auto& p) { return std::string(p.param.name); });

struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> data;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class BrotliDamage : public testing::TestWithParam<DamageCase> {};

// Called without the expected size, unlike the round trip.
TEST_P(BrotliDamage, IsReportedNotDecoded) { EXPECT_FALSE(brotli_decode(GetParam().data).has_value()); }

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> v) {
  // Keeps the first half; for example, 100 compressed bytes become 50, so the stream stops
  // partway. Random input barely compresses, so half of 20000 bytes still reaches past the first 4
  // KiB input buffer.
  v.resize(v.size() / 2);
  return v;
}

std::vector<std::uint8_t> with_trailing_bytes(std::vector<std::uint8_t> v) {
  // A single extra byte after a complete stream must turn a good decode into a failure.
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
