#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string_view>

namespace morlesk {

// Why the process behind a window's page ended, as the web engine reports it.
enum class WebProcessEnd {
  Crashed,
  OutOfMemory,
  EndedByShell,  // the shell asked for it; nothing to mend
};

// What the window does next.
enum class WebProcessRecovery {
  Reload,  // load the start page again
  GiveUp,  // tell the person instead: the page keeps bringing its process down
  Nothing,
};

// One window's record of how often its web process ended. A page whose process ends at every load
// would otherwise be loaded again and again; `limit` ends within `window` stop that.
class WebProcessWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WebProcessWatch(std::size_t limit = 3, Clock::duration window = std::chrono::seconds(30));

  WebProcessRecovery ended(WebProcessEnd why, Clock::time_point now);

  // The person asked to try again after the shell gave up: earlier ends no longer count.
  void try_again();

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
  bool given_up_ = false;
};

// A few words for the log: "crashed", "ran out of memory", ...
std::string_view describe(WebProcessEnd why);

}  // namespace morlesk
