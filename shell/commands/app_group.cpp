/*
 * Answers the app group's commands: fixed facts taken from the build configuration, and the
 * registration or removal of event listeners kept in listeners_. A listener is told apart by event
 * name, the calling window's label and the page's handler number, so the same handler may listen
 * in several windows. Any other command fails with a text naming it.
 */
#include "app_group.h"

#include <algorithm>
#include <limits>

#include "config.h"
#include "event_group.h"

namespace morlesk::commands {

Answer AppGroup::call(std::string_view command, const Json& json_args, const CallContext& context) {
  if (command == "name") return Answer::ok(std::string(config::kProductName));
  if (command == "version") return Answer::ok(std::string(config::kVersion));
  if (command == "identifier") return Answer::ok(std::string(config::kIdentifier));
  if (command == "shell_version") return Answer::ok(std::string(kShellVersion));
  // Not installed from a package: the program runs as built.
  if (command == "bundle_type") return Answer::ok(nullptr);
  if (command == "supports_multiple_windows") return Answer::ok(true);

  if (command == "register_listener" || command == "remove_listener") {
    Args args(json_args);
    auto event = args.string("event");
    // The handler number must lie in 1 to the largest 32-bit unsigned value, so the later
    // narrowing cast loses nothing.
    auto callback = args.integer("handler", 1, std::numeric_limits<std::uint32_t>::max());
    if (args.failed()) return args.error();
    if (!is_event_name(*event)) return Answer::fail("event names hold only letters, digits, '-', '/', ':' and '_'");
    const Listener listener{*event, std::string(context.window_label), static_cast<std::uint32_t>(*callback)};
    auto same = [&](const Listener& l) {
      return l.event == listener.event && l.window == listener.window && l.callback == listener.callback;
    };
    if (command == "remove_listener") {
      // Removing a listener that was never registered still answers ok.
      std::erase_if(listeners_, same);
      return Answer::ok();
    }
    // Registering the same listener twice is a no-op that succeeds, so the cap of kMaxListeners
    // counts only distinct listeners.
    if (std::none_of(listeners_.begin(), listeners_.end(), same)) {
      if (listeners_.size() >= kMaxListeners) return Answer::fail("too many application listeners");
      listeners_.push_back(listener);
    }
    return Answer::ok();
  }
  return Answer::fail("app." + std::string(command) + " is not available on this platform");
}

}  // namespace morlesk::commands
