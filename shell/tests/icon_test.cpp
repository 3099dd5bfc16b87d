/*
 * Round-trips a generated RGBA picture through encode_png and decode_png, and checks that both
 * refuse input that does not fit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "icon.h"

namespace morlesk {
namespace {

// A 32 x 32 picture with every channel varying, transparency included.
std::vector<std::uint8_t> gradient() {
  std::vector<std::uint8_t> rgba(kAppIconBytes);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::size_t pixel = i / 4;
    // Red follows the column and green the row, each in steps of 8 up to 248. Blue cycles through
    // seven steps of 36 up to 216, and every fifth pixel is fully transparent. Pixel 33, for
    // example, is 8, 8, 180, 255.
    rgba[i] = static_cast<std::uint8_t>(pixel % 32 * 8);
    rgba[i + 1] = static_cast<std::uint8_t>(pixel / 32 * 8);
    rgba[i + 2] = static_cast<std::uint8_t>(pixel % 7 * 36);
    rgba[i + 3] = static_cast<std::uint8_t>(pixel % 5 == 0 ? 0 : 255);
  }
  return rgba;
}

TEST(IconPng, EncodesRawRgbaIntoAPngThatDecodesToTheSamePixels) {
  const std::vector<std::uint8_t> rgba = gradient();
  Result<std::vector<std::uint8_t>> png = encode_png(rgba, kAppIconSide, kAppIconSide);
  ASSERT_TRUE(png.ok()) << png.error().message;
  const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size check keeps std::equal from reading past a shorter output.
  ASSERT_GE(png->size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));

  Result<RgbaImage> back = decode_png(*png);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->width, kAppIconSide);
  EXPECT_EQ(back->height, kAppIconSide);
  // Exact equality includes the colour held under alpha 0, so the encoding must keep the channels
  // of transparent pixels too.
  EXPECT_EQ(back->pixels, rgba);
}

TEST(IconPng, RefusesPixelsThatDoNotFillTheImage) {
  const std::vector<std::uint8_t> short_by_one(kAppIconBytes - 1, 0);
  EXPECT_FALSE(encode_png(short_by_one, kAppIconSide, kAppIconSide).ok());
  // An empty buffer with zero dimensions is refused even though its length matches them.
  EXPECT_FALSE(encode_png({}, 0, 0).ok());
}

TEST(IconPng, RefusesBytesThatAreNotAPng) {
  const std::vector<std::uint8_t> text{'<', 's', 'v', 'g', '>'};
  EXPECT_FALSE(decode_png(text).ok());
  Result<std::vector<std::uint8_t>> png = encode_png(gradient(), kAppIconSide, kAppIconSide);
  ASSERT_TRUE(png.ok());
  png->resize(png->size() / 2);
  EXPECT_FALSE(decode_png(*png).ok()) << "a truncated PNG must not decode";
}

}  // namespace
}  // namespace morlesk
