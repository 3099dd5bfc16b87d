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

bool is_web_address(std::string_view url) {
  const SchemeAndAuthority parts = split(url);
  return parts.hierarchical && !parts.authority.empty() &&
         (equals_ignoring_case(parts.scheme, "http") || equals_ignoring_case(parts.scheme, "https"));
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
  if (is_web_address(url)) return LinkDestination::Browser;
  return LinkDestination::Nowhere;
}

}  // namespace morlesk
