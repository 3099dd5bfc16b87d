#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace morlesk {

// One stored file: its key ("/index.html"), its Brotli-compressed bytes and
// the size they decompress to (so a response can reserve its body once).
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
  std::size_t size = 0;
};

enum class HashTag { Script, Style };

// A hash source such as 'sha256-...' admitted by the policy of HTML responses.
struct HashRecord {
  HashTag tag;
  std::string_view source;
};

struct PageHashes {
  std::string_view key;
  std::span<const HashRecord> records;
};

// Immutable and shared without locks; entries and page_hashes are sorted by key
// (plain byte order), so a lookup is a binary search and allocates nothing.
struct AssetSet {
  std::span<const AssetEntry> entries;
  std::span<const HashRecord> global_hashes;
  std::span<const PageHashes> page_hashes;
};

// The entry stored under exactly this key, or null.
const AssetEntry* find_asset(const AssetSet& set, std::string_view key);

// The hash records of one page (empty when it has none of its own).
std::span<const HashRecord> page_hashes(const AssetSet& set, std::string_view key);

// The set compiled into the program by the asset packer.
const AssetSet& embedded_assets();

}  // namespace morlesk
