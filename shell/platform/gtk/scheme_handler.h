#pragma once

#include <webkit/webkit.h>

#include <string>
#include <utility>
#include <vector>

#include "main_queue.h"
#include "page_server.h"

namespace morlesk::gtk {

// Serves the application's own scheme from the embedded pages. Requests are answered on the
// page server's worker pool and finished on the main thread. The scheme is registered as secure
// and CORS-enabled, so the start page's module script (crossorigin) loads and calls to the
// service are ordinary cross-origin requests.
void register_app_scheme(WebKitWebContext* context, const PageServer& server, MainQueue& queue);

// Answers a request of one of the shell's schemes with `body` and exactly `headers`; main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
                           std::string body, const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace morlesk::gtk
