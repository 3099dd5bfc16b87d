#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_group.h"
#include "resources.h"

namespace morlesk::commands {

struct Image final : Resource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = 1u << 24;
inline constexpr std::size_t kMaxImageFile = 64u << 20;

// PNG through libpng; an error text for anything it cannot read.
struct DecodedImage {
  std::shared_ptr<Image> image;
  std::string error;
};
DecodedImage decode_png(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> encode_png(const Image& image);

// Reads a PNG file: an absolute, normalised path to a regular file of bounded size.
DecodedImage read_png_file(const std::string& path);

class ImageGroup final : public CommandGroup {
 public:
  explicit ImageGroup(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  Answer call(std::string_view command, const Json& args, const CallContext& context) override;

 private:
  Answer keep(std::shared_ptr<Image> image);
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace morlesk::commands
