#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "asset_set.h"
#include "config.h"
#include "result.h"

namespace morlesk {

// Everything the running shell is configured with, built once at start-up.
struct AppContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  config::WindowConfig main_window;
  std::string policy;
  std::span<const std::uint8_t> icon_rgba;
  const AssetSet* assets = nullptr;
};

// Checks the compiled-in parts fit together: a 32 x 32 RGBA icon, a start page, a policy.
Result<AppContext> build_app_context(const AssetSet& assets, std::string_view policy,
                                     std::span<const std::uint8_t> icon_rgba);

}  // namespace morlesk
