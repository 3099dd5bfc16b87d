/*
 * Parses a content-security policy into an ordered list of directives, edits it and writes it back
 * out. It also stamps HTML pages with nonces: apply_page_policy() sorts hash records by tag and
 * replaces each script and style placeholder with a fresh random number. It then admits those
 * nonces and hashes into script-src and style-src. Directive names compare without regard to ASCII
 * case, and sources() appends a missing directive at the end.
 */
#include "policy_header.h"

#include "fatal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace morlesk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case folding is ASCII-only: "Script-Src" matches "script-src", and every other byte must be
// equal.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Splits on blanks, dropping empty words.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// Writes every occurrence of `placeholder` over with a fresh nonce, in order.
std::vector<std::uint64_t> replace_placeholders(std::string& page, std::string_view placeholder, NonceSource nonce) {
  std::vector<std::uint64_t> drawn;
  std::size_t at = page.find(placeholder);
  // With no placeholder the page is left untouched and no nonce is drawn.
  if (at == std::string::npos) return drawn;

  std::string out;
  out.reserve(page.size());
  std::size_t from = 0;
  // Each occurrence gets its own draw, written in decimal, so two script placeholders yield two
  // draws and two 'nonce-…' sources.
  for (; at != std::string::npos; at = page.find(placeholder, from)) {
    out.append(page, from, at - from);
    drawn.push_back(nonce());
    out += std::to_string(drawn.back());
    from = at + placeholder.size();
  }
  out.append(page, from);
  page = std::move(out);
  return drawn;
}

void admit(PolicyHeader& policy, std::string_view directive, const std::vector<std::uint64_t>& nonces,
           const std::vector<std::string_view>& hashes) {
  // A directive with nothing to admit is neither created nor touched.
  if (nonces.empty() && hashes.empty()) return;
  auto& sources = policy.sources(directive);
  // A directive created by sources() starts empty, and one holding only nonces and hashes would
  // not admit same-origin files. 'self' is therefore added unless it is already there.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (auto n : nonces) sources.push_back("'nonce-" + std::to_string(n) + "'");
  for (auto h : hashes) sources.emplace_back(h);
}

}  // namespace

PolicyHeader PolicyHeader::parse(std::string_view text) {
  PolicyHeader policy;
  std::size_t from = 0;
  // The <= makes the text after the last ";" get parsed too. For "a x; b" the pieces are "a x" and
  // " b", and an empty piece is skipped.
  while (from <= text.size()) {
    std::size_t end = text.find(';', from);
    if (end == std::string_view::npos) end = text.size();
    auto parts = words(text.substr(from, end - from));
    if (!parts.empty() && policy.find(parts.front()) == nullptr) {
      Directive d{std::move(parts.front()), {}};
      d.sources.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
      policy.directives_.push_back(std::move(d));
    }
    from = end + 1;
  }
  return policy;
}

const PolicyHeader::Directive* PolicyHeader::find(std::string_view name) const {
  for (const auto& d : directives_) {
    if (same_name(d.name, name)) return &d;
  }
  return nullptr;
}

std::vector<std::string>& PolicyHeader::sources(std::string_view name) {
  for (auto& d : directives_) {
    if (same_name(d.name, name)) return d.sources;
  }
  directives_.push_back(Directive{std::string(name), {}});
  return directives_.back().sources;
}

std::string PolicyHeader::text() const {
  std::string out;
  for (const auto& d : directives_) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

std::uint64_t draw_nonce() {
  std::uint64_t value = 0;
  // getentropy either fills all eight bytes or fails, and a failure ends the process, so no
  // predictable nonce is ever served.
  if (getentropy(&value, sizeof value) != 0) {
    fatal("the system's random source could not supply a nonce: " + error_text(errno));
  }
  return value;
}

void apply_page_policy(PolicyHeader& policy, std::string& page, std::span<const HashRecord> global_hashes,
                       std::span<const HashRecord> own_hashes, NonceSource nonce) {
  std::vector<std::string_view> script_hashes;
  std::vector<std::string_view> style_hashes;
  // Global records come before the page's own, so each directive lists them in that order.
  for (auto list : {global_hashes, own_hashes}) {
    for (const auto& r : list) (r.tag == HashTag::Script ? script_hashes : style_hashes).push_back(r.source);
  }

  // Script placeholders are replaced before style ones, and both kinds draw from the same source
  // in page order.
  auto script_nonces = replace_placeholders(page, kScriptNoncePlaceholder, nonce);
  admit(policy, "script-src", script_nonces, script_hashes);
  auto style_nonces = replace_placeholders(page, kStyleNoncePlaceholder, nonce);
  admit(policy, "style-src", style_nonces, style_hashes);
}

}  // namespace morlesk
