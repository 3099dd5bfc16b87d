#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace morlesk {

// Fixed buffer size of the streaming decoder, for input and output alike.
inline constexpr std::size_t kBrotliChunk = 4096;

// Decodes one complete Brotli stream through 4 KiB buffers, appending to `out`.
// Fails on corrupt data, a truncated stream or bytes after its end; `out` may
// then hold part of the output.
bool brotli_decode_into(std::span<const std::uint8_t> data, std::string& out);

// The decoded bytes, or nothing when the data do not decode. `expected_size`
// only sizes the first allocation.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> data, std::size_t expected_size = 0);

}  // namespace morlesk
