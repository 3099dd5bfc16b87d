/*
 * Serves the application's pages from the embedded asset set. lookup() maps a URL to a path and
 * tries candidate keys until one decodes. It then picks a content type and, for HTML, builds a
 * policy for that one response with freshly drawn nonces. serve() turns the result into an HTTP
 * response with its headers, and serve_async() runs serve() on the page worker pool.
 */
#include "page_server.h"

#include "brotli_stream.h"
#include "content_type.h"
#include "morlesk_stored_policy.h"
#include "request_path.h"
#include "worker_pool.h"

namespace morlesk {

std::string_view stored_policy() { return kStoredPolicyText; }

PageServer::PageServer(const AssetSet& assets, std::string_view policy, std::string origin)
    : assets_(assets), policy_(PolicyHeader::parse(policy)), origin_(std::move(origin)) {}

std::optional<FoundAsset> PageServer::lookup(std::string_view url) const {
  FoundAsset found;
  found.requested_path = requested_path(url, origin_);
  const std::string& path = found.requested_path;

  // Every key starts with "/", so each candidate is looked up in that form.
  std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  const AssetEntry* entry = nullptr;
  for (auto& key : candidates) {
    entry = find_asset(assets_, key);
    if (entry == nullptr) continue;
    auto body = brotli_decode(entry->brotli, entry->size);
    if (!body) continue;  // a damaged value counts as absent
    found.key = std::move(key);
    found.body = std::move(*body);
    break;
  }
  // An empty key means no candidate was both present and decodable.
  if (found.key.empty()) return std::nullopt;

  // The type is judged from the requested path and the decoded body, not from the key that was
  // served.
  found.content_type = content_type_for(path, found.body);
  if (found.key.ends_with(".html")) {
    // The parsed policy is copied, so nonces added for one page never reach another response.
    PolicyHeader policy = policy_;
    apply_page_policy(policy, found.body, assets_.global_hashes, page_hashes(assets_, found.key));
    found.policy = policy.text();
  }
  return found;
}

HttpResponse PageServer::serve(std::string_view url) const {
  HttpResponse response;
  auto found = lookup(url);
  if (!found) {
    // Only a set without a usable start page gets here; the packer refuses to make one.
    response.status = 404;
    response.content_type = "text/plain";
    response.headers = {{"Content-Type", response.content_type}, {"Access-Control-Allow-Origin", origin_}};
    return response;
  }
  response.content_type = found->content_type;
  response.headers.reserve(3);
  response.headers.emplace_back("Content-Type", response.content_type);
  response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
  if (found->policy) response.headers.emplace_back("Content-Security-Policy", std::move(*found->policy));
  response.body = std::move(found->body);
  return response;
}

void serve_async(const PageServer& server, std::string url, std::function<void(HttpResponse)> done) {
  page_workers().post([&server, url = std::move(url), done = std::move(done)] { done(server.serve(url)); });
}

}  // namespace morlesk
