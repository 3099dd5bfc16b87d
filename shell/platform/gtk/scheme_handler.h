#pragma once

#include <webkit/webkit.h>

#include "main_queue.h"
#include "page_server.h"

namespace morlesk::gtk {

// Serves the application's own scheme from the embedded pages. Requests are answered on the
// page server's worker pool and finished on the main thread. The scheme is registered as secure
// and CORS-enabled, so the start page's module script (crossorigin) loads and calls to the
// service are ordinary cross-origin requests.
void register_app_scheme(WebKitWebContext* context, const PageServer& server, MainQueue& queue);

}  // namespace morlesk::gtk
