/*
 * Feeds WebProcessWatch scripted process ends at chosen times and checks the recovery it answers
 * each one with. replay turns offsets into time points and calls ended in order on one watch,
 * which keeps state between calls. Cases cover the default limit of three ends in thirty seconds,
 * which kinds of end count, try_again, and a limit and window set in the constructor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "web_process_watch.h"

namespace morlesk {
namespace {

using namespace std::chrono_literals;
using R = WebProcessRecovery;
using E = WebProcessEnd;

// One scripted end: its offset from the replay's start, and its cause.
struct End {
  std::chrono::milliseconds at;
  E why;
};

std::vector<R> replay(WebProcessWatch& watch, const std::vector<End>& ends) {
  // A fixed point one hour past the clock's zero keeps runs independent of the real clock.
  const auto start = WebProcessWatch::Clock::time_point{} + 1h;
  std::vector<R> out;
  out.reserve(ends.size());
  for (const End& e : ends) out.push_back(watch.ended(e.why, start + e.at));
  return out;
}

TEST(WebProcessWatch, ReloadsUntilThePageEndsItsProcessThreeTimesWithinThirtySeconds) {
  struct Case {
    const char* what;
    std::vector<End> ends;
    std::vector<R> expected;
  };
  // The boundary rows fix the window's edge. A third crash at 29999 ms gives up, but one at 30 s
  // reloads, because the crash at 0 s no longer counts then. EndedByShell answers Nothing and is
  // not counted, so crashes at 0 s and 3 s make only two.
  const std::vector<Case> cases = {
      {"one crash", {{0ms, E::Crashed}}, {R::Reload}},
      {"out of memory counts like a crash",
       {{0ms, E::OutOfMemory}, {1s, E::Crashed}, {2s, E::OutOfMemory}},
       {R::Reload, R::Reload, R::GiveUp}},
      {"three in quick succession", {{0ms, E::Crashed}, {10ms, E::Crashed}, {20ms, E::Crashed}},
       {R::Reload, R::Reload, R::GiveUp}},
      {"the third just inside the window",
       {{0ms, E::Crashed}, {15s, E::Crashed}, {29999ms, E::Crashed}},
       {R::Reload, R::Reload, R::GiveUp}},
      {"the first falls out of the window as the third comes",
       {{0ms, E::Crashed}, {15s, E::Crashed}, {30s, E::Crashed}},
       {R::Reload, R::Reload, R::Reload}},
      {"a crash every twenty seconds never piles up",
       {{0s, E::Crashed}, {20s, E::Crashed}, {40s, E::Crashed}, {60s, E::Crashed}, {80s, E::Crashed}},
       {R::Reload, R::Reload, R::Reload, R::Reload, R::Reload}},
      {"an old crash and then a burst",
       {{0s, E::Crashed}, {100s, E::Crashed}, {101s, E::Crashed}, {102s, E::Crashed}},
       {R::Reload, R::Reload, R::Reload, R::GiveUp}},
      {"after giving up, further ends change nothing",
       {{0s, E::Crashed}, {1s, E::Crashed}, {2s, E::Crashed}, {3s, E::Crashed}, {100s, E::Crashed}},
       {R::Reload, R::Reload, R::GiveUp, R::Nothing, R::Nothing}},
      {"the shell's own ending is neither mended nor counted",
       {{0s, E::Crashed}, {1s, E::EndedByShell}, {2s, E::EndedByShell}, {3s, E::Crashed}},
       {R::Reload, R::Nothing, R::Nothing, R::Reload}},
  };
  // A fresh watch for each case, so no count carries over between cases.
  for (const Case& c : cases) {
    WebProcessWatch watch;
    EXPECT_EQ(replay(watch, c.ends), c.expected) << c.what;
  }
}

TEST(WebProcessWatch, TryingAgainAfterGivingUpStartsTheCountOver) {
  WebProcessWatch watch;
  ASSERT_EQ(replay(watch, {{0s, E::Crashed}, {1s, E::Crashed}, {2s, E::Crashed}}),
            (std::vector<R>{R::Reload, R::Reload, R::GiveUp}));
  // Clears both the count and the given-up state; the next replay's three crashes fall within the
  // same thirty seconds as the old ones.
  watch.try_again();
  // Within the same thirty seconds: the earlier ends are not held against the new attempt.
  EXPECT_EQ(replay(watch, {{3s, E::Crashed}, {4s, E::Crashed}, {5s, E::Crashed}}),
            (std::vector<R>{R::Reload, R::Reload, R::GiveUp}));
}

TEST(WebProcessWatch, HonoursItsOwnLimitAndWindow) {
  // With a limit of one, the very first end gives up.
  WebProcessWatch once(1, 5s);
  EXPECT_EQ(replay(once, {{0s, E::Crashed}}), std::vector<R>{R::GiveUp});
  // With a 5 s window, the end at 0 s falls out when the one at 5 s comes (one counted, so
  // reload). At 6 s the ends at 5 s and 6 s make two, which reaches the limit.
  WebProcessWatch two(2, 5s);
  EXPECT_EQ(replay(two, {{0s, E::Crashed}, {5s, E::Crashed}, {6s, E::Crashed}}),
            (std::vector<R>{R::Reload, R::Reload, R::GiveUp}));
}

}  // namespace
}  // namespace morlesk
