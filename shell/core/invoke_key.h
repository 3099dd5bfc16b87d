#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace morlesk {

// Fills the buffer with random bytes or says why it could not.
using RandomSource = std::function<Status(std::span<std::uint8_t>)>;

// The system's random source (getentropy).
Status system_random(std::span<std::uint8_t> out);

// Z85 (ZeroMQ RFC 32): five printable characters per four bytes; the input length must be a multiple of 4.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// The per-launch secret that page-to-native requests must carry: 16 random bytes as 20 Z85 characters.
class InvokeKey {
 public:
  static constexpr std::size_t kBytes = 16;
  static constexpr std::size_t kLength = 20;

  static Result<InvokeKey> generate(const RandomSource& random = system_random);

  std::string_view text() const { return text_; }

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace morlesk
