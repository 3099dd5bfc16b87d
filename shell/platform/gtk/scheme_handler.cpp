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

void finish(WebKitURISchemeRequest* request, HttpResponse response) {
  // The body's bytes move into GBytes, which the response stream owns from here on.
  auto* body = new std::string(std::move(response.body));
  Bytes bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                         [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = ObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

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
                  finish(request_ref.get(), std::move(*shared));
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
