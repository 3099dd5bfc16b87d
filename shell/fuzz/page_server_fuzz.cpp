// Any URL must be answered with status 200 and one of the set's files: for a
// page, the stored text with each placeholder holding a nonce the policy admits.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brotli_stream.h"
#include "content_type.h"
#include "fill_placeholders.h"
#include "fixture_assets.h"
#include "fuzz_check.h"
#include "page_server.h"
#include "request_path.h"

namespace {

using namespace morlesk;

constexpr std::string_view kOrigin = "morlesk://localhost";

struct StoredFile {
  std::string key;
  std::string text;
};

const std::vector<StoredFile>& stored_files() {
  static const std::vector<StoredFile> files = [] {
    std::vector<StoredFile> out;
    // Each fixture file is decoded once and kept, so the checks below compare against plain text.
    for (const auto& e : fixture_assets().entries) out.push_back({std::string(e.key), *brotli_decode(e.brotli)});
    return out;
  }();
  return files;
}

const PageServer& server() {
  static const PageServer s(fixture_assets(), std::string(stored_policy()), std::string(kOrigin));
  return s;
}

std::vector<std::string> nonces_in(const PolicyHeader& policy, std::string_view directive) {
  std::vector<std::string> out;
  if (const auto* d = policy.find(directive)) {
    for (const auto& s : d->sources) {
      // A source such as 'nonce-42' loses its 7-character prefix and its closing quote, leaving
      // 42.
      if (s.starts_with("'nonce-")) out.push_back(s.substr(7, s.size() - 8));
    }
  }
  return out;
}

// A page body passes if some stored .html file reads exactly as the body once its script
// placeholders, then its style placeholders, are filled with the header's nonces in header order.
// A file whose placeholder count differs from the nonce count is skipped.
bool is_served_page(const std::string& body, const std::string& policy_text) {
  auto policy = PolicyHeader::parse(policy_text);
  auto script = nonces_in(policy, "script-src");
  auto style = nonces_in(policy, "style-src");
  for (const auto& f : stored_files()) {
    if (!f.key.ends_with(".html")) continue;
    std::string page = f.text;
    if (fill_placeholders(page, kScriptNoncePlaceholder, script) &&
        fill_placeholders(page, kStyleNoncePlaceholder, style) && page == body) {
      return true;
    }
  }
  return false;
}

bool is_stored_file(const std::string& body) {
  for (const auto& f : stored_files()) {
    // Files other than pages must be served unchanged, so the body must equal one of them exactly;
    // .html files are left to is_served_page.
    if (!f.key.ends_with(".html") && f.text == body) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);

  const std::string path = requested_path(url, kOrigin);
  FUZZ_CHECK(!path.empty());
  // The path must already be valid UTF-8, so a lossy conversion leaves it unchanged.
  FUZZ_CHECK(utf8_lossy(path) == path);

  const HttpResponse r = server().serve(url);
  FUZZ_CHECK(r.status == 200);
  // Content-Type and Access-Control-Allow-Origin come first, in that order; a third header is
  // present only for pages.
  FUZZ_CHECK(r.headers.size() == 2 || r.headers.size() == 3);
  FUZZ_CHECK(r.headers[0] == (std::pair<std::string, std::string>{"Content-Type", r.content_type}));
  FUZZ_CHECK(r.headers[1] == (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", std::string(kOrigin)}));
  // The type must follow from the requested path and the body alone.
  FUZZ_CHECK(r.content_type == content_type_for(path, r.body));
  if (r.headers.size() == 3) {
    FUZZ_CHECK(r.headers[2].first == "Content-Security-Policy");
    FUZZ_CHECK(is_served_page(r.body, r.headers[2].second));
  } else {
    FUZZ_CHECK(is_stored_file(r.body));
  }
  return 0;
}
