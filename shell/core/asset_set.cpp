/*
 * Finds a compiled-in asset or a page's hash records by exact key, using a binary search that is
 * only correct while both arrays stay sorted by key in plain byte order.
 */
#include "asset_set.h"

#include <algorithm>

namespace morlesk {

const AssetEntry* find_asset(const AssetSet& set, std::string_view key) {
  auto it = std::lower_bound(set.entries.begin(), set.entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound yields the first key not less than the wanted one, so a search for "/a" can land
  // on "/ab"; equality is checked again.
  return it != set.entries.end() && it->key == key ? &*it : nullptr;
}

std::span<const HashRecord> page_hashes(const AssetSet& set, std::string_view key) {
  auto it = std::lower_bound(set.page_hashes.begin(), set.page_hashes.end(), key,
                             [](const PageHashes& p, std::string_view k) { return p.key < k; });
  return it != set.page_hashes.end() && it->key == key ? it->records : std::span<const HashRecord>{};
}

}  // namespace morlesk
