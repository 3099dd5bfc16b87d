#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morlesk::commands {

// Standard alphabet with padding; binary data crosses the channel this way.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict: padding required, no blanks, nothing after the padding.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace morlesk::commands
