/*
 * Tests z85_encode, which writes each four bytes as five characters of the Z85 alphabet. It also
 * tests InvokeKey::generate, which draws sixteen bytes from a supplied or the system random source
 * and encodes them.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

#include "invoke_key.h"

namespace morlesk {
namespace {

// The 85 characters a Z85 output may use, checked against every character of a generated key.
constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  Result<std::string> text = z85_encode(bytes);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "HelloWorld");
}

TEST(Z85, EncodesTheExtremeGroups) {
  const std::array<std::uint8_t, 8> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  Result<std::string> text = z85_encode(bytes);
  ASSERT_TRUE(text.ok());
  // Each group is its 32-bit big-endian value in base 85, most significant digit first.
  EXPECT_EQ(*text, "00000%nSc0");
}

// Five bytes leave a partial group, which the encoder refuses rather than pads.
TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
  const std::array<std::uint8_t, 5> bytes{1, 2, 3, 4, 5};
  EXPECT_FALSE(z85_encode(bytes).ok());
}

TEST(InvokeKey, IsTwentyZ85CharactersOfSixteenRandomBytes) {
  std::size_t asked = 0;
  Result<InvokeKey> key = InvokeKey::generate([&](std::span<std::uint8_t> out) {
    asked = out.size();
    // Fills deterministic bytes 0, 17, up to 255 and records how many the generator requests.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 17);
    return Status::success();
  });
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(asked, 16u);
  // Sixteen bytes are four groups, giving 4 times 5 = 20 characters.
  EXPECT_EQ(key->text().size(), 20u);
  for (char c : key->text()) EXPECT_NE(kZ85Alphabet.find(c), std::string_view::npos) << c;
}

TEST(InvokeKey, IsDrawnAfreshFromTheSystemSourceEachTime) {
  std::set<std::string, std::less<>> seen;
  for (int i = 0; i < 8; ++i) {
    Result<InvokeKey> key = InvokeKey::generate();
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key->text().size(), InvokeKey::kLength);
    seen.emplace(key->text());
  }
  // Eight draws must give eight distinct keys.
  EXPECT_EQ(seen.size(), 8u);
}

TEST(InvokeKey, ReportsAFailingRandomSource) {
  Result<InvokeKey> key =
      InvokeKey::generate([](std::span<std::uint8_t>) { return Status(Error{"no entropy"}); });
  ASSERT_FALSE(key.ok());
  // The source's error message reaches the caller unchanged.
  EXPECT_EQ(key.error().message, "no entropy");
}

}  // namespace
}  // namespace morlesk
