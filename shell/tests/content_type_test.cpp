/*
 * Checks content_type_for against a table of file paths and leading bytes, each row naming the
 * media type it must return. An .svg extension wins outright. Otherwise a recognised byte
 * signature decides, then the extension. With no extension or an unknown one the answer is
 * text/html. Each TypeCase row becomes one named test of the parameterised suite.
 */
#include <gtest/gtest.h>

#include <string>

#include "content_type.h"

namespace morlesk {
namespace {

using namespace std::string_literals;

struct TypeCase {
  const char* name;
  const char* path;
  std::string bytes;
  const char* type;
};
// gtest finds this overload by argument lookup and prints only the case name on failure, not the
// raw bytes, which may hold NULs and control characters.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ContentType : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, ComesFromSvgExtensionThenSignatureThenExtension) {
  EXPECT_EQ(content_type_for(GetParam().path, GetParam().bytes), GetParam().type);
}

// The s suffix builds a std::string with its full length, where a plain literal would end at the
// first NUL; the same holds for every other case written with s.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;

// The third argument names each test after its case, so names must be unique and use only letters,
// digits and underscores, as they do here.
INSTANTIATE_TEST_SUITE_P(
    Files, ContentType,
    testing::Values(
        // ".svg" is decided by its extension, whatever the bytes look like.
        TypeCase{"svg", "favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        TypeCase{"svg_with_png_bytes", "favicon.svg", kPng, "image/svg+xml"},
        // A known signature beats the extension.
        TypeCase{"png", "favicon.png", kPng, "image/png"},
        TypeCase{"png_named_txt", "notes.txt", kPng, "image/png"},
        TypeCase{"png_without_extension", "icon", kPng, "image/png"},
        TypeCase{"gif", "a.gif", "GIF89a\x01\0\x01\0"s, "image/gif"},
        TypeCase{"jpeg", "a.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
        TypeCase{"webp", "a.webp", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        TypeCase{"ico", "a.ico", "\0\0\x01\0\x01\0\x20\x20"s, "image/vnd.microsoft.icon"},
        TypeCase{"pdf", "a.pdf", "%PDF-1.7\n", "application/pdf"},
        TypeCase{"wasm", "a.wasm", "\0asm\x01\0\0\0"s, "application/wasm"},
        TypeCase{"woff", "a.woff", "wOFF\0\x01\0\0"s, "font/woff"},
        TypeCase{"woff2", "a.woff2", "wOF2\0\x01\0\0"s, "font/woff2"},
        // Text and unknown bytes leave it to the extension.
        TypeCase{"riff_that_is_not_webp", "a.css", "RIFF\x24\0\0\0WAVEfmt "s, "text/css"},
        TypeCase{"css", "assets/index-x.css", "body{}", "text/css"},
        TypeCase{"html", "setup.html", "<!doctype html>", "text/html"},
        TypeCase{"js", "assets/index-x.js", "import x from './y.js';", "text/javascript"},
        TypeCase{"mjs", "worker.mjs", "export {}", "text/javascript"},
        TypeCase{"json", "data.json", "{}", "application/json"},
        TypeCase{"ico_by_extension", "favicon.ico", "not really an icon", "image/vnd.microsoft.icon"},
        TypeCase{"txt", "notes.txt", "hello", "text/plain"},
        TypeCase{"empty_file", "empty.json", "", "application/json"},
        // No or an unknown extension: HTML, so a fallback to a page is typed as one.
        TypeCase{"no_extension", "setup", "<!doctype html>", "text/html"},
        TypeCase{"unknown_extension", "archive.tar.gz", "\x1F\x8B\x08\0"s, "text/html"},
        TypeCase{"dot_in_folder_only", "v1.2/readme", "text", "text/html"},
        TypeCase{"missing_stylesheet_falls_back_to_page", "missing.css", "<!doctype html>", "text/css"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace morlesk
