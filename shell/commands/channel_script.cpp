/*
 * Builds the scripts injected into own-origin pages and the script that hands one event to a page
 * callback. The page script defines window.__MORLESK_CHANNEL__, whose invoke posts a request with
 * a MessageChannel port to the window itself. The bridge script, in the isolated world, picks that
 * message up, POSTs it with the key to the channel base, gathers pieced answers and replies
 * through the port. Values go into the templates by replacing markers with ASCII-only JSON
 * literals.
 */
#include "channel_script.h"

#include "command_channel.h"
#include "config.h"

namespace morlesk::commands {

namespace {

// ASCII-only JSON is a valid script expression whatever the text holds.
std::string literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string fill(std::string text, std::string_view marker, const std::string& value) {
  // The next search starts after the inserted value, so a value that itself holds the marker is
  // never rescanned or replaced again.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
  return text;
}

// Accepts only messages from this very window and the own origin that carry a port; an answer with
// "pieces" is fetched piece by piece from channel/fetch, joined and parsed, and any failure
// reaches the port as {error}.
constexpr std::string_view kBridge = R"JS((() => {
  "use strict";
  const key = @KEY@;
  const own = @ORIGIN@;
  const base = @BASE@;
  const post = (path, args) => fetch(base + path, { method: "POST", body: JSON.stringify({ key, args }) });
  async function gather(pieces) {
    const parts = [];
    let length = 0;
    for (let index = 0; index < pieces.count; index++) {
      const response = await post("channel/fetch", { id: pieces.id, index });
      if (!response.ok) throw new Error("an answer piece went missing");
      const part = new Uint8Array(await response.arrayBuffer());
      parts.push(part);
      length += part.length;
    }
    const all = new Uint8Array(length);
    let at = 0;
    for (const part of parts) {
      all.set(part, at);
      at += part.length;
    }
    return JSON.parse(new TextDecoder().decode(all));
  }
  async function send(group, command, args) {
    const response = await post(encodeURIComponent(group) + "/" + encodeURIComponent(command), args);
    const answer = await response.json();
    return answer && answer.pieces ? gather(answer.pieces) : answer;
  }
  window.addEventListener("message", (event) => {
    if (event.source !== window || event.origin !== own) return;
    const request = event.data && event.data.__morleskChannelRequest;
    const port = event.ports && event.ports[0];
    if (!request || !port) return;
    send(String(request.group), String(request.command), request.args).then(
      (answer) => port.postMessage(answer),
      (error) => port.postMessage({ error: String((error && error.message) || error) }));
  });
})();
)JS";

// The guard makes a second injection do nothing; the frozen, non-writable, non-configurable
// property keeps the page from replacing the channel. invoke resolves only if the answer has its
// own "ok" member, and callbacks made with once are dropped at their first delivery.
constexpr std::string_view kPage = R"JS((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__MORLESK_CHANNEL__")) return;
  const own = @ORIGIN@;
  const callbacks = new Map();
  let nextCallback = 1;
  function invoke(group, command, args = {}) {
    return new Promise((resolve, reject) => {
      const { port1, port2 } = new MessageChannel();
      port1.onmessage = (event) => {
        port1.close();
        const answer = event.data;
        if (answer && Object.prototype.hasOwnProperty.call(answer, "ok")) resolve(answer.ok);
        else reject(new Error(answer && typeof answer.error === "string" ? answer.error : "no answer"));
      };
      const request = { group: String(group), command: String(command), args };
      window.postMessage({ __morleskChannelRequest: request }, own, [port2]);
    });
  }
  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, { callback, once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function deliver(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(data);
  }
  Object.defineProperty(window, "__MORLESK_CHANNEL__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// Replaces window.print only when the page script has already defined the channel; otherwise it
// leaves window.print as it is.
constexpr std::string_view kPrint = R"JS((() => {
  "use strict";
  const channel = window.__MORLESK_CHANNEL__;
  if (!channel) return;
  window.print = function print() {
    channel.invoke("webview", "print", {}).catch((error) => console.error("print: " + error.message));
  };
})();
)JS";

}  // namespace

std::string channel_bridge_script(std::string_view invoke_key) {
  // The key goes in last: its characters can never be taken for a marker.
  std::string text(kBridge);
  text = fill(std::move(text), "@ORIGIN@", literal(std::string(config::kOrigin)));
  text = fill(std::move(text), "@BASE@", literal(std::string(kChannelBase)));
  return fill(std::move(text), "@KEY@", literal(std::string(invoke_key)));
}

std::string channel_page_script() {
  return fill(std::string(kPage), "@ORIGIN@", literal(std::string(config::kOrigin)));
}

std::string print_script() { return std::string(kPrint); }

// Does nothing if the page has no channel object, and deliver ignores numbers it does not know.
std::string callback_script(std::uint32_t callback, const Json& data) {
  return "window.__MORLESK_CHANNEL__ && window.__MORLESK_CHANNEL__.deliver(" + std::to_string(callback) + ", " +
         literal(data) + ");";
}

}  // namespace morlesk::commands
