/*
 * Keeps the list of event listeners that pages register, and delivers emitted events to their
 * windows' callbacks through PageCallbacks. forget_window drops a window's listeners when its page
 * goes away, so listeners never outlive the page that made them.
 */
#include "event_group.h"

#include <algorithm>
#include <limits>

namespace morlesk::commands {

bool is_event_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

EventGroup::EventGroup(std::shared_ptr<PageCallbacks> pages) : pages_(std::move(pages)) {}

std::size_t EventGroup::emit(std::string_view event, const Json& payload, std::string_view target) {
  // Copy first: a delivery may not change the list under us.
  std::vector<Listener> matching;
  for (const Listener& l : listeners_)
    if (l.event == event && (target.empty() || l.window == target)) matching.push_back(l);
  for (const Listener& l : matching)
    pages_->deliver(l.window, l.callback, Json{{"event", l.event}, {"id", l.id}, {"payload", payload}});
  return matching.size();
}

void EventGroup::forget_window(std::string_view window) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

Answer EventGroup::call(std::string_view command, const Json& json_args, const CallContext& context) {
  Args args(json_args);
  // Every command, emit included, must carry a valid event name; this runs before the command is
  // identified, so an unknown command with a bad name fails on the name.
  auto event = args.string("event");
  if (args.failed()) return args.error();
  if (!is_event_name(*event)) return Answer::fail("event names hold only letters, digits, '-', '/', ':' and '_'");

  if (command == "listen") {
    auto callback = args.integer("handler", 1, std::numeric_limits<std::uint32_t>::max());
    if (args.failed()) return args.error();
    if (listeners_.size() >= kMaxListeners) return Answer::fail("too many event listeners");
    // Ids start at 1 and rise with each listen, which matches the range that unlisten accepts.
    const std::uint32_t id = next_id_++;
    listeners_.push_back({id, *event, std::string(context.window_label), static_cast<std::uint32_t>(*callback)});
    return Answer::ok(id);
  }
  if (command == "unlisten") {
    auto id = args.integer("eventId", 1, std::numeric_limits<std::uint32_t>::max());
    if (args.failed()) return args.error();
    // A page removes only its own window's listeners.
    std::erase_if(listeners_, [&](const Listener& l) {
      return l.id == static_cast<std::uint32_t>(*id) && l.event == *event && l.window == context.window_label;
    });
    // Succeeds even when nothing matched, such as an unknown id or a listener that belongs to
    // another window.
    return Answer::ok();
  }
  const Json* found = args.find("payload");
  // A missing payload is delivered as JSON null.
  const Json payload = found ? *found : Json(nullptr);
  if (command == "emit") {
    emit(*event, payload);
    return Answer::ok();
  }
  if (command == "emit_to") {
    auto target = args.string("target");
    if (args.failed()) return args.error();
    // Refused because emit() treats an empty target as every window, which would turn emit_to into
    // a broadcast.
    if (target->empty()) return Answer::fail("argument 'target' must name a window");
    emit(*event, payload, *target);
    return Answer::ok();
  }
  return Answer::fail("unknown command event." + std::string(command));
}

}  // namespace morlesk::commands
