#include "scheme_handler.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "config.h"
#include "glib_holders.h"

namespace morlesk::gtk {
namespace {

struct SchemeState {
  const PageServer* server;
  MainQueue* queue;
};

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const std::string& content_type,
                           std::string body, const std::vector<std::pair<std::string, std::string>>& headers) {
  // The body's bytes move into GBytes, which the response stream owns from here on.
  auto* owned = new std::string(std::move(body));
  Bytes bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                         [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
  auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = ObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(answer.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(answer.get(), content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

namespace {

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<SchemeState*>(data);
  // Held until the main thread finishes the request. If the loop has already ended, the task is
  // dropped unrun and this reference is left for the process exit: releasing a WebKit object off
  // the main thread is not safe.
  WebKitURISchemeRequest* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  MainQueue* queue = state.queue;
  serve_async(*state.server, webkit_uri_scheme_request_get_uri(request),
              [held, queue](HttpResponse response) {
                auto shared = std::make_shared<HttpResponse>(std::move(response));
                queue->post([held, shared] {
                  auto request_ref = ObjectRef<WebKitURISchemeRequest>::adopt(held);
                  finish_scheme_request(request_ref.get(), static_cast<guint>(shared->status),
                                        shared->content_type, std::move(shared->body), shared->headers);
                });
              });
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const PageServer& server, MainQueue& queue) {
  const std::string scheme(config::kScheme);
  auto* state = new SchemeState{&server, &queue};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, state,
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace morlesk::gtk
