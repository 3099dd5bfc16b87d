/*
 * Decodes one Brotli stream with a decoder owned by a unique_ptr, which destroys it on every
 * return. Input is fed in slices of at most kBrotliChunk bytes, and output is drained through a
 * fixed stack buffer that is appended to the string after each call. brotli_decode wraps this with
 * a reserve and turns failure into nullopt.
 */
#include "brotli_stream.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace morlesk {
namespace {

struct DecoderFree {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

bool brotli_decode_into(std::span<const std::uint8_t> data, std::string& out) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return false;

  std::uint8_t buffer[kBrotliChunk];
  std::size_t consumed = 0;
  const std::uint8_t* next_in = nullptr;
  std::size_t avail_in = 0;
  for (;;) {
    // A new slice is offered only once the decoder has used up the last one; 10000 bytes arrive as
    // 4096, 4096 and 1808.
    if (avail_in == 0 && consumed < data.size()) {
      next_in = data.data() + consumed;
      avail_in = std::min(kBrotliChunk, data.size() - consumed);
      consumed += avail_in;
    }
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Output is appended before the result is checked, which is why `out` can hold partial data
    // after a failure.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Anything after the end of the stream means the stored value is damaged.
        return avail_in == 0 && consumed == data.size();
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input has been handed over, yet the decoder still wants more.
        if (consumed == data.size()) return false;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The buffer filled up; the next pass drains into it again with the remaining input.
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return false;
    }
  }
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> data, std::size_t expected_size) {
  std::string out;
  // Only a hint for the first allocation; a wrong value changes nothing but reallocations.
  out.reserve(expected_size);
  if (!brotli_decode_into(data, out)) return std::nullopt;
  return out;
}

}  // namespace morlesk
