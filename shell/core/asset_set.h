#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace morlesk {

// One stored file: its key ("/index.html") and its Brotli-compressed bytes.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

enum class HashTag { Script, Style };

// A hash source such as 'sha256-...' admitted for every HTML response.
struct HashRecord {
  HashTag tag;
  std::string_view source;
};

struct PageHashes {
  std::string_view key;
  std::span<const HashRecord> records;
};

// Immutable and shared without locks; entries are sorted by key.
struct AssetSet {
  std::span<const AssetEntry> entries;
  std::span<const HashRecord> global_hashes;
  std::span<const PageHashes> page_hashes;
};

// The set compiled into the program by the asset packer.
const AssetSet& embedded_assets();

}  // namespace morlesk
