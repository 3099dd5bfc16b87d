/*
 * Decides whether a window reloads after its web process ends, using the times of recent
 * unexpected ends; once it gives up, only try_again resets it.
 */
#include "web_process_watch.h"

namespace morlesk {

WebProcessWatch::WebProcessWatch(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

WebProcessRecovery WebProcessWatch::ended(WebProcessEnd why, Clock::time_point now) {
  if (why == WebProcessEnd::EndedByShell) return WebProcessRecovery::Nothing;
  // Once the person has been told, the page stays down until they ask for it again.
  if (given_up_) return WebProcessRecovery::Nothing;
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  recent_.push_back(now);
  // With the defaults (3 within 30 s), ends at 0 s and 10 s reload and a third at 20 s gives up; a
  // third at 40 s instead reloads, because both earlier ends have aged out.
  if (recent_.size() < limit_) return WebProcessRecovery::Reload;
  given_up_ = true;
  return WebProcessRecovery::GiveUp;
}

void WebProcessWatch::try_again() {
  recent_.clear();
  given_up_ = false;
}

std::string_view describe(WebProcessEnd why) {
  switch (why) {
    case WebProcessEnd::Crashed: return "crashed";
    case WebProcessEnd::OutOfMemory: return "ran out of memory";
    case WebProcessEnd::EndedByShell: return "was ended by the shell";
  }
  return "ended";
}

}  // namespace morlesk
