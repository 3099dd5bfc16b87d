// Build tool: decodes the committed 32 x 32 PNG icon into a C++ source holding its raw RGBA bytes.
// Usage: morlesk-embed-icon <icon.png> <output.cpp>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "icon.h"

namespace {

int embed(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <icon.png> <output.cpp>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  morlesk::Result<morlesk::RgbaImage> image = morlesk::decode_png(png);
  if (!image) {
    std::fprintf(stderr, "%s: %s\n", argv[1], image.error().message.c_str());
    return 1;
  }
  if (image->width != morlesk::kAppIconSide || image->height != morlesk::kAppIconSide) {
    std::fprintf(stderr, "%s: the window icon must be 32 x 32, not %u x %u\n", argv[1], image->width, image->height);
    return 1;
  }
  std::ostringstream out;
  out << "// Generated from icons/32x32.png by morlesk-embed-icon. Do not edit.\n"
      << "#include \"icon.h\"\n\n#include <array>\n\nnamespace morlesk {\nnamespace {\n"
      << "constexpr std::array<std::uint8_t, kAppIconBytes> kAppIcon{\n";
  for (std::size_t i = 0; i < image->pixels.size(); ++i) {
    out << static_cast<unsigned>(image->pixels[i]) << (i % 16 == 15 ? ",\n" : ",");
  }
  out << "};\n}  // namespace\n\nstd::span<const std::uint8_t> app_icon_rgba() { return kAppIcon; }\n\n"
      << "}  // namespace morlesk\n";
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  return file.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Out of memory and the like: a message and a failed build step, not an abort.
  try {
    return embed(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "morlesk-embed-icon: %s\n", e.what());
    return 1;
  }
}
