#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_group.h"

namespace morlesk::commands {

// Hands a value to a callback that a window's page registered; the platform
// delivers it into that window's page.
class PageCallbacks {
 public:
  virtual ~PageCallbacks() = default;
  virtual void deliver(std::string_view window_label, std::uint32_t callback, const Json& data) = 0;
};

// Letters, digits, "-", "/", ":" and "_", at most 128 characters.
bool is_event_name(std::string_view name);

class EventGroup final : public CommandGroup {
 public:
  static constexpr std::size_t kMaxListeners = 1024;

  explicit EventGroup(std::shared_ptr<PageCallbacks> pages);
  Answer call(std::string_view command, const Json& args, const CallContext& context) override;

  // Delivers to every listener of `event`, or only to those of window `target`.
  std::size_t emit(std::string_view event, const Json& payload, std::string_view target = {});

  // The window's page went away (reloaded, left, or closed): its callbacks are gone with it, and a
  // later page in that window must not receive what its predecessor listened for.
  void forget_window(std::string_view window);

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::string window;
    std::uint32_t callback;
  };
  std::shared_ptr<PageCallbacks> pages_;
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace morlesk::commands
