#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "answer.h"

// The scripts the shell injects into pages of its own origin.
namespace morlesk::commands {

// Only pages matching this get any of the scripts.
inline constexpr std::string_view kScriptAllowPattern = "morlesk://localhost/*";
// The isolated script world that holds the invoke key and talks to the command
// scheme. Requests from an isolated world are not bound by the page's
// content-security policy, whose connect-src does not name the command scheme.
inline constexpr std::string_view kChannelWorld = "morlesk-channel";

// Isolated world: holds the key, forwards the page's requests to the command
// scheme and gathers answers that come in pieces.
std::string channel_bridge_script(std::string_view invoke_key);

// Page world: window.__MORLESK_CHANNEL__ with invoke(group, command, args) -> Promise,
// and callbacks by number for event delivery. Holds no key.
std::string channel_page_script();

// The web-view group's script: window.print asks the print command instead.
std::string print_script();

// Hands one delivery to a callback registered with transformCallback.
std::string callback_script(std::uint32_t callback, const Json& data);

}  // namespace morlesk::commands
