#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "result.h"

namespace morlesk {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom
};

// The window icon is kept raw: 32 x 32 pixels of 8-bit RGBA.
inline constexpr std::uint32_t kAppIconSide = 32;
inline constexpr std::size_t kAppIconBytes = std::size_t{kAppIconSide} * kAppIconSide * 4;

// The compiled-in window icon (generated from icons/32x32.png when the program is built).
std::span<const std::uint8_t> app_icon_rgba();

// PNG for the places where the system wants an encoded image (the About panel).
Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height);

// Any PNG in, 8-bit RGBA out.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace morlesk
