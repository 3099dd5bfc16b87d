#pragma once

#include <string_view>

// Everything the shell is configured with is compiled in here.
namespace morlesk::config {

inline constexpr std::string_view kProductName = "Morlesk Trading Bot";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "com.morlesk.tradingbot";
inline constexpr std::string_view kPackageName = "quillmoor-desktop";

// The pages' own origin: a custom scheme at host "localhost".
inline constexpr std::string_view kScheme = "morlesk";
inline constexpr std::string_view kOrigin = "morlesk://localhost";
inline constexpr std::string_view kStartPage = "index.html";

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  double width;
  double height;
  double min_width;
  double min_height;
};

inline constexpr WindowConfig kMainWindow{"main", kProductName, 1200.0, 800.0, 900.0, 600.0};

inline constexpr std::size_t kStartupThreadStack = 8'388'608;

}  // namespace morlesk::config
