/*
 * Converts between raw 8-bit RGBA pixels and PNG through libpng's simplified png_image interface.
 * A small holder calls png_image_free on every return. Encoding asks for the output size in one
 * call and writes in a second. Decoding reads the header, requests RGBA, and reads into a buffer
 * sized from that header.
 */
#include "icon.h"

#include <png.h>

#include <string>

namespace morlesk {
namespace {

// png_image holds libpng state until png_image_free; this makes sure it is released on every path.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// libpng fills the image's message field when one of its calls fails.
std::string png_message(const png_image& image) { return std::string(image.message); }

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) {
  // The product is taken in size_t, so a 32 x 32 icon must supply exactly 4096 bytes.
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) {
    return Error{"RGBA pixels do not fill a " + std::to_string(width) + " x " + std::to_string(height) +
                 " image"};
  }
  PngImage png;
  png.image.width = width;
  png.image.height = height;
  png.image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and only stores the needed byte count in `size`.
  if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    return Error{"PNG encoding failed: " + png_message(png.image)};
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    return Error{"PNG encoding failed: " + png_message(png.image)};
  }
  // The second call sets `size` to the bytes actually written, which may be fewer than the first
  // estimate.
  out.resize(size);
  return out;
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png_bytes) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, png_bytes.data(), png_bytes.size())) {
    return Error{"not a readable PNG image: " + png_message(png.image)};
  }
  // Set after the header is read, so that libpng converts palette, grey or 16-bit input into 8-bit
  // RGBA.
  png.image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = png.image.width;
  out.height = png.image.height;
  // PNG_IMAGE_SIZE depends on the format, so it must follow the line above.
  out.pixels.resize(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, out.pixels.data(), 0, nullptr)) {
    return Error{"PNG decoding failed: " + png_message(png.image)};
  }
  return out;
}

}  // namespace morlesk
