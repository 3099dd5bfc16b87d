#include "link_policy.h"

#include <algorithm>
#include <cctype>

#include "config.h"

namespace morlesk {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

struct SchemeAndAuthority {
  std::string_view scheme;
  std::string_view authority;
  bool hierarchical = false;  // "scheme://..."
};

SchemeAndAuthority split(std::string_view url) {
  SchemeAndAuthority parts;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return parts;
  parts.scheme = url.substr(0, colon);
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return parts;
  parts.hierarchical = true;
  rest.remove_prefix(2);
  parts.authority = rest.substr(0, rest.find_first_of("/?#"));
  return parts;
}

bool is_https_address(std::string_view url) {
  const SchemeAndAuthority parts = split(url);
  return parts.hierarchical && !parts.authority.empty() && equals_ignoring_case(parts.scheme, "https");
}

bool is_web_address(std::string_view url) {
  const SchemeAndAuthority parts = split(url);
  return is_https_address(url) ||
         (parts.hierarchical && !parts.authority.empty() && equals_ignoring_case(parts.scheme, "http"));
}

// What follows "scheme://authority": path, query and fragment.
std::string_view after_authority(std::string_view url, const SchemeAndAuthority& parts) {
  return url.substr(parts.scheme.size() + 3 + parts.authority.size());
}

// "." or "..", each dot written plainly or percent-encoded.
bool is_dot_segment(std::string_view segment) {
  std::size_t dots = 0;
  while (!segment.empty() && dots <= 2) {
    if (segment.front() == '.') {
      segment.remove_prefix(1);
    } else if (equals_ignoring_case(segment.substr(0, 3), "%2e")) {
      segment.remove_prefix(3);
    } else {
      return false;
    }
    ++dots;
  }
  return segment.empty() && dots >= 1 && dots <= 2;
}

// A dot segment would let the path climb out of the prefix once the address is resolved. Browsers
// also read "\" as "/" in web addresses.
bool has_dot_segment(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (is_dot_segment(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// Exactly the prefix's scheme and host (no user, no port), and a path under the prefix's path.
bool is_sign_in_popup_url(std::string_view url) {
  static constexpr std::string_view prefix = kSignInFramePrefix;
  const SchemeAndAuthority want = split(prefix);
  const SchemeAndAuthority parts = split(url);
  if (!parts.hierarchical || !equals_ignoring_case(parts.scheme, want.scheme) ||
      !equals_ignoring_case(parts.authority, want.authority)) {
    return false;
  }
  const std::string_view path = after_authority(url, parts);
  return path.starts_with(after_authority(prefix, want)) && !has_dot_segment(path);
}

}  // namespace

bool is_own_origin_url(std::string_view url) {
  const SchemeAndAuthority parts = split(url);
  const std::string_view origin = config::kOrigin;
  const std::string_view own_host = origin.substr(origin.find("//") + 2);
  // The host must match exactly: no user, no port, no look-alike such as "localhost.example".
  return parts.hierarchical && equals_ignoring_case(parts.scheme, config::kScheme) &&
         equals_ignoring_case(parts.authority, own_host);
}

LinkDestination link_destination(std::string_view url) {
  if (is_own_origin_url(url)) return LinkDestination::AppWindow;
  if (is_sign_in_popup_url(url)) return LinkDestination::SignInPopup;
  if (is_web_address(url)) return LinkDestination::Browser;
  return LinkDestination::Nowhere;
}

PageMove page_move(std::string_view url, bool in_sign_in_popup) {
  if (is_own_origin_url(url)) return in_sign_in_popup ? PageMove::Ignore : PageMove::Load;
  // Google's flow may pass through several of its pages; none of them reaches the application.
  if (in_sign_in_popup && is_https_address(url)) return PageMove::Load;
  if (is_web_address(url)) return PageMove::Browser;
  return PageMove::Ignore;
}

}  // namespace morlesk
