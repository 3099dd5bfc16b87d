#pragma once

#include <string>
#include <string_view>

namespace morlesk {

// The path a request names below `origin`: query and fragment cut off, one
// trailing and one leading "/" removed, percent-decoded; "index.html" when empty.
std::string requested_path(std::string_view url, std::string_view origin);

// Decodes %XX escapes (a malformed escape stays as written); byte sequences that
// are not UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// `bytes` as valid UTF-8: each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace morlesk
