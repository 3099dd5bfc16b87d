/*
 * Chooses a response's content type from the requested path and the body bytes. A path ending in
 * ".svg" decides at once. Otherwise a known leading-byte signature wins, and only then the fixed
 * extension table, with text/html for anything it lacks. Extension matching is exact and
 * case-sensitive.
 */
#include "content_type.h"

#include <array>
#include <utility>

namespace morlesk {
namespace {

using namespace std::string_view_literals;

// The type a known binary signature gives, or empty for text and anything unknown.
std::string_view sniff(std::string_view b) {
  // substr throws when the offset exceeds the size, so any non-zero offset needs a length check
  // first.
  auto at = [&](std::size_t offset, std::string_view magic) { return b.substr(offset).starts_with(magic); };
  if (at(0, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (at(0, "GIF87a"sv) || at(0, "GIF89a"sv)) return "image/gif";
  if (at(0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  // The size check keeps substr(8) from throwing on bodies shorter than 8 bytes.
  if (b.size() >= 12 && at(0, "RIFF"sv) && at(8, "WEBP"sv)) return "image/webp";
  if (at(0, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (at(0, "%PDF-"sv)) return "application/pdf";
  if (at(0, "\x00" "asm"sv)) return "application/wasm";
  if (at(0, "wOFF"sv)) return "font/woff";
  if (at(0, "wOF2"sv)) return "font/woff2";
  return {};
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kByExtension{{
    {"css", "text/css"},
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"ico", "image/vnd.microsoft.icon"},
    {"txt", "text/plain"},
}};

}  // namespace

std::string_view content_type_by_extension(std::string_view requested_path) {
  auto dot = requested_path.rfind('.');
  // With no dot the whole path is compared, and the text after a dot may contain "/": "a.b/readme"
  // gives "b/readme", which is not in the table and so yields text/html.
  auto ext = dot == std::string_view::npos ? requested_path : requested_path.substr(dot + 1);
  for (auto [e, type] : kByExtension) {
    if (e == ext) return type;
  }
  return "text/html";
}

std::string_view content_type_for(std::string_view requested_path, std::string_view bytes) {
  // Decided by the path before any byte is examined; ".SVG" does not match here or in the table,
  // so it ends as text/html unless its bytes carry a signature.
  if (requested_path.ends_with(".svg")) return "image/svg+xml";
  if (auto sniffed = sniff(bytes); !sniffed.empty()) return sniffed;
  return content_type_by_extension(requested_path);
}

}  // namespace morlesk
