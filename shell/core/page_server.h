#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_set.h"
#include "policy_header.h"

namespace morlesk {

struct HttpResponse {
  int status = 200;
  std::string content_type;
  // Every header to send, "Content-Type" included, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What a request resolved to.
struct FoundAsset {
  std::string key;             // the key that was served, e.g. "/setup.html"
  std::string requested_path;  // the path the request named, e.g. "setup"
  std::string_view content_type;
  std::string body;                   // for HTML, after nonce replacement
  std::optional<std::string> policy;  // HTML only
};

// Answers the web view's requests for the pages' own scheme from an asset set.
class PageServer {
 public:
  PageServer(const AssetSet& assets, std::string_view policy, std::string origin);

  // Any URL in, always a page of the set out (the start page as the last fallback).
  // Only a set whose start page cannot be decoded answers 404.
  HttpResponse serve(std::string_view url) const;

  // The file a URL resolves to, or nothing when not even the start page decodes.
  std::optional<FoundAsset> lookup(std::string_view url) const;

  const AssetSet& assets() const { return assets_; }

 private:
  const AssetSet& assets_;
  PolicyHeader policy_;
  std::string origin_;
};

// The stored content-security policy, with the service address compiled in.
std::string_view stored_policy();

// Runs the server's requests off the caller's thread: one worker per core, made on
// first use. `server` must outlive the request; `done` runs on a worker thread.
void serve_async(const PageServer& server, std::string url, std::function<void(HttpResponse)> done);

}  // namespace morlesk
