#pragma once

#include <string>
#include <string_view>
#include <vector>

// The page with each placeholder replaced by the next value, in order, as a served page must
// read; false when there are more values than placeholders or placeholders left over.
inline bool fill_placeholders(std::string& page, std::string_view placeholder, const std::vector<std::string>& values) {
  std::size_t at = 0;
  for (const auto& v : values) {
    at = page.find(placeholder, at);
    if (at == std::string::npos) return false;
    page.replace(at, placeholder.size(), v);
    at += v.size();
  }
  return page.find(placeholder, at) == std::string::npos;
}
