/*
 * Turns PNG bytes, PNG files and raw RGBA pixels into Image objects kept in the resource table,
 * and returns their size or pixels by resource id. Every route checks size_allowed before pixels
 * are decoded or stored. decode_png uses libpng's simplified API with RGBA output, so every image
 * holds four bytes per pixel in row order.
 */
#include "image_group.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <utility>

#include "base64.h"
#include "path_group.h"

namespace morlesk::commands {

namespace {

// Callers pass 32-bit sides held in 64 bits, so width * height cannot wrap before it is compared
// with kMaxImagePixels.
bool size_allowed(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

}  // namespace

DecodedImage decode_png(std::span<const std::uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return {nullptr, std::string("not a readable PNG image: ") + png.message};
  // Once begin_read has succeeded, libpng holds state that must be freed on this early return.
  if (!size_allowed(png.width, png.height)) {
    png_image_free(&png);
    return {nullptr, "the image is too large"};
  }
  png.format = PNG_FORMAT_RGBA;
  auto image = std::make_shared<Image>();
  image->width = png.width;
  image->height = png.height;
  // With RGBA format and a zero row stride this is width * height * 4 tightly packed bytes, the
  // layout that encode_png and the rgba command also use.
  image->rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr))
    return {nullptr, std::string("not a readable PNG image: ") + png.message};
  return {std::move(image), {}};
}

std::optional<std::vector<std::uint8_t>> encode_png(const Image& image) {
  if (!size_allowed(image.width, image.height) || image.rgba.size() != std::size_t{image.width} * image.height * 4)
    return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A null buffer makes libpng only report the size it needs; the second call writes into a buffer
  // of that size, and the final resize keeps just the bytes written.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) return std::nullopt;
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) return std::nullopt;
  out.resize(size);
  return out;
}

DecodedImage read_png_file(const std::string& path) {
  // The path comes from the page: no relative or "../" forms, and only a plain
  // file, so a device or a pipe can never block or feed the main thread.
  if (path.empty() || path.front() != '/' || normalize_path(path) != path || path.find('\0') != std::string::npos)
    return {nullptr, "the image path must be absolute and normalised"};
  // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal, and O_CLOEXEC
  // keeps the descriptor out of child processes.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {nullptr, "cannot open the image file"};
  struct stat st {};
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "the image path does not name a regular file";
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxImageFile) {
    error = "the image file is too large";
  } else {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      // Stops at end of file or on a read error; bytes is then shrunk to what arrived, so a file
      // that shrank is passed on short for decode_png to judge.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (!error.empty()) return {nullptr, error};
  return decode_png(bytes);
}

Answer ImageGroup::keep(std::shared_ptr<Image> image) {
  // An empty result from the table is reported as too many resources held; otherwise the answer is
  // the new resource id.
  auto rid = table_->add(std::move(image));
  if (!rid) return Answer::fail("too many resources are held");
  return Answer::ok(*rid);
}

Answer ImageGroup::call(std::string_view command, const Json& json_args, const CallContext&) {
  Args args(json_args);
  if (command == "new") {
    auto rgba = args.string("rgba");
    auto width = args.integer("width", 1, kMaxImageSide);
    auto height = args.integer("height", 1, kMaxImageSide);
    if (args.failed()) return args.error();
    // Each side was range-checked above, but the pixel limit is separate from the side limit, so
    // the product still needs this test.
    if (!size_allowed(static_cast<std::uint64_t>(*width), static_cast<std::uint64_t>(*height)))
      return Answer::fail("the image is too large");
    auto pixels = base64_decode(*rgba);
    if (!pixels) return Answer::fail("argument 'rgba' must be Base64 text");
    // A 2 x 3 image, for example, must decode to exactly 24 bytes.
    if (pixels->size() != static_cast<std::size_t>(*width * *height * 4))
      return Answer::fail("argument 'rgba' must hold width x height x 4 bytes");
    auto image = std::make_shared<Image>();
    image->width = static_cast<std::uint32_t>(*width);
    image->height = static_cast<std::uint32_t>(*height);
    image->rgba = std::move(*pixels);
    return keep(std::move(image));
  }
  if (command == "from_bytes" || command == "from_path") {
    DecodedImage decoded;
    if (command == "from_bytes") {
      auto text = args.string("bytes");
      if (args.failed()) return args.error();
      auto bytes = base64_decode(*text);
      if (!bytes) return Answer::fail("argument 'bytes' must be Base64 text");
      decoded = decode_png(*bytes);
    } else {
      auto path = args.string("path");
      if (args.failed()) return args.error();
      decoded = read_png_file(*path);
    }
    if (!decoded.image) return Answer::fail(decoded.error);
    return keep(std::move(decoded.image));
  }
  if (command == "rgba" || command == "size") {
    auto rid = args.integer("rid", 1, std::numeric_limits<std::uint32_t>::max());
    if (args.failed()) return args.error();
    // An id with no image behind it gives a null pointer and a failed answer that names the id.
    auto image = table_->get<Image>(static_cast<std::uint32_t>(*rid));
    if (!image) return Answer::fail("no image " + std::to_string(*rid));
    if (command == "size") return Answer::ok(Json{{"width", image->width}, {"height", image->height}});
    // Returns the raw pixels as Base64 text, the same encoding the new command accepts.
    return Answer::ok(base64_encode(image->rgba));
  }
  return Answer::fail("unknown command image." + std::string(command));
}

}  // namespace morlesk::commands
