#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_set.h"

namespace morlesk {

inline constexpr std::string_view kScriptNoncePlaceholder = "__SHELL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__SHELL_STYLE_NONCE__";

// A content-security policy as directives in their written order.
class PolicyHeader {
 public:
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };

  // Directives are split at ";" and sources at blanks. Names compare without
  // regard to ASCII case, and a repeated directive is dropped, as browsers
  // enforce only the first one.
  static PolicyHeader parse(std::string_view text);

  const Directive* find(std::string_view name) const;
  // The directive's sources, creating it (with none) at the end when absent.
  std::vector<std::string>& sources(std::string_view name);
  const std::vector<Directive>& directives() const { return directives_; }

  // "name source source; name source"
  std::string text() const;

 private:
  std::vector<Directive> directives_;
};

// A fresh random nonce from the system's random source. Fatal when it fails.
std::uint64_t draw_nonce();

using NonceSource = std::uint64_t (*)();

// Replaces each nonce placeholder in `page` with its own fresh nonce and admits
// the nonces and the page's hash records in script-src / style-src of `policy`.
void apply_page_policy(PolicyHeader& policy, std::string& page, std::span<const HashRecord> global_hashes,
                       std::span<const HashRecord> own_hashes, NonceSource nonce = draw_nonce);

}  // namespace morlesk
