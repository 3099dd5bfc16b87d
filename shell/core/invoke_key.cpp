/*
 * Makes the per-launch invoke key. Random bytes come from a RandomSource, by default getentropy
 * called in slices, and are turned into printable text with Z85. generate returns either failure
 * as an error instead of ending the process.
 */
#include "invoke_key.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "fatal.h"

namespace morlesk {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kZ85Alphabet.size() == 85);

}  // namespace

Status system_random(std::span<std::uint8_t> out) {
  // getentropy hands out at most 256 bytes per call.
  constexpr std::size_t kMaxChunk = 256;
  // Requests are split to respect that limit; 600 bytes are drawn as 256, 256 and 88.
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t chunk = std::min(kMaxChunk, out.size() - done);
    if (getentropy(out.data() + done, chunk) != 0) {
      // errno is read straight after the failing call, before anything else can change it.
      return Error{std::string("the system's random source failed: ") + error_text(errno)};
    }
    done += chunk;
  }
  return Status::success();
}

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return Error{"Z85 needs a multiple of 4 bytes, got " + std::to_string(bytes.size())};
  }
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // The four bytes are read as one big-endian 32-bit value.
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    std::array<char, 5> group{};
    // The group is filled from its last character backwards, so the least significant base-85
    // digit ends up last; five digits cover every 32-bit value.
    for (std::size_t k = group.size(); k-- > 0;) {
      group[k] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    out.append(group.data(), group.size());
  }
  return out;
}

Result<InvokeKey> InvokeKey::generate(const RandomSource& random) {
  std::array<std::uint8_t, kBytes> bytes{};
  if (Status drawn = random(bytes); !drawn) {
    return drawn.error();
  }
  Result<std::string> text = z85_encode(bytes);
  if (!text) {
    return text.error();
  }
  // Sixteen bytes make four groups, which gives the 20 characters of kLength.
  return InvokeKey(std::move(text).value());
}

}  // namespace morlesk
