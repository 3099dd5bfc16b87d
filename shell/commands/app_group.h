/*
 * Declares the app command group, which keeps per-window event listeners (event name, window
 * label, handler number), capped at kMaxListeners and readable through listeners().
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_group.h"

namespace morlesk::commands {

// The shell's own version, apart from the application's.
inline constexpr std::string_view kShellVersion = "1.0.0";

class AppGroup final : public CommandGroup {
 public:
  static constexpr std::size_t kMaxListeners = 256;

  Answer call(std::string_view command, const Json& args, const CallContext& context) override;

  struct Listener {
    std::string event;
    std::string window;
    std::uint32_t callback;
  };
  const std::vector<Listener>& listeners() const { return listeners_; }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace morlesk::commands
