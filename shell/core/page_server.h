#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_set.h"

namespace morlesk {

struct HttpResponse {
  int status = 200;
  std::string content_type;
  // Every header to send, "Content-Type" included, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers the web view's requests for the pages' own scheme from an asset set.
class PageServer {
 public:
  PageServer(const AssetSet& assets, std::string policy, std::string origin);

  // Any URL in, always a page of the set out (the start page as the last fallback).
  HttpResponse serve(std::string_view url) const;

 private:
  const AssetSet& assets_;
  std::string policy_;
  std::string origin_;
};

// The stored content-security policy, with the service address compiled in.
std::string_view stored_policy();

// Runs the server's requests off the main thread: one worker per core, made on first use.
void serve_async(const PageServer& server, std::string url, std::function<void(HttpResponse)> done);

}  // namespace morlesk
