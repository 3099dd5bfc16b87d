/*
 * Tests MainQueue, which runs posted work and blocking calls on the thread that owns it. FakeLoop
 * plays the native loop: the waker it installs only counts wakes, and wait_and_drain waits up to
 * five seconds for a wake not yet drained and then calls drain on the test thread. That test
 * thread is the one that made the queue. The tests check four things: posts from other threads are
 * queued and wake the loop; posts on the owner thread run at once; queued posts run in order; and
 * call either returns a value computed on the owner thread or fails once the queue is closed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "main_queue.h"

namespace morlesk {
namespace {

using namespace std::chrono_literals;

// Stands in for the native loop: wakes on the waker and drains on the owner thread.
class FakeLoop {
 public:
  // The waker is installed in the constructor, so every later post from another thread is counted.
  // The lambda holds this, so it refers to this FakeLoop for as long as the queue keeps the waker.
  explicit FakeLoop(MainQueue& queue) : queue_(queue) {
    queue_.set_waker([this] {
      std::lock_guard lock(mutex_);
      ++wakes_;
      woken_.notify_all();
    });
  }

  // Waits (bounded) for a wake, then drains. False when nothing woke the loop.
  bool wait_and_drain() {
    std::unique_lock lock(mutex_);
    // Comparing wakes_ with drained_wakes_, rather than using a flag, lets one drain consume
    // several wakes that arrived before it. On the five-second timeout it returns false without
    // draining.
    if (!woken_.wait_for(lock, 5s, [&] { return wakes_ > drained_wakes_; })) return false;
    drained_wakes_ = wakes_;
    // Unlocking before drain means a waker call, which takes mutex_, never waits on this thread
    // while queued work runs.
    lock.unlock();
    queue_.drain();
    return true;
  }

 private:
  MainQueue& queue_;
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
  int drained_wakes_ = 0;
};

TEST(MainQueue, PostFromAnotherThreadWakesTheLoopAndRunsOnTheOwnerThread) {
  MainQueue queue;
  FakeLoop loop(queue);
  std::atomic<bool> ran{false};
  std::thread::id ran_on;

  std::thread poster([&] {
    queue.post([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  poster.join();
  // The poster has already joined, so the task could only have run on that thread. It did not,
  // which shows a post made off the owner thread is deferred.
  EXPECT_FALSE(ran) << "a post from another thread must wait for the loop";
  EXPECT_TRUE(queue.has_pending());

  ASSERT_TRUE(loop.wait_and_drain()) << "the post did not wake the loop";
  EXPECT_TRUE(ran);
  // The queue was made on this thread, and drain ran the task here.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(queue.has_pending());
}

TEST(MainQueue, PostsRunInTheOrderTheyWereMade) {
  MainQueue queue;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 5; ++i) queue.post([&order, i] { order.push_back(i); });
  });
  poster.join();
  // No loop is attached and drain is called directly on the owner thread, so the five tasks posted
  // off-thread run first-in, first-out, giving 0 to 4.
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainQueue, PostOnTheOwnerThreadRunsAtOnceWithoutWaking) {
  MainQueue queue;
  int wakes = 0;
  queue.set_waker([&] { ++wakes; });
  bool ran = false;
  queue.post([&] { ran = true; });
  EXPECT_TRUE(ran);
  // A post on the owner thread runs inline, so the waker is never called.
  EXPECT_EQ(wakes, 0);
  EXPECT_FALSE(queue.has_pending());
}

TEST(MainQueue, BlockingCallFromAnotherThreadGetsTheValueComputedOnTheOwnerThread) {
  MainQueue queue;
  FakeLoop loop(queue);
  const std::thread::id owner = std::this_thread::get_id();
  // It starts as an error, so a call that never assigns shows up as a failure.
  Result<int> answer = Error{"not answered"};
  std::atomic<bool> answered{false};

  std::thread caller([&] {
    // call blocks this worker until the owner thread drains. The lambda yields 42 only when it
    // runs on the owner thread and -1 otherwise.
    answer = queue.call([&] { return std::this_thread::get_id() == owner ? 42 : -1; });
    answered = true;
  });
  // The drain must come before joining caller, because caller is blocked inside call until the
  // owner thread runs its task.
  ASSERT_TRUE(loop.wait_and_drain());
  caller.join();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(*answer, 42);
}

TEST(MainQueue, BlockingCallOnTheOwnerThreadAnswersAtOnce) {
  MainQueue queue;
  Result<std::string> answer = queue.call([] { return std::string("here"); });
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "here");
}

TEST(MainQueue, BlockingCallFailsInsteadOfHangingOnceTheLoopHasEnded) {
  MainQueue queue;
  Result<int> pending = Error{"not answered"};
  Result<int> late = Error{"not answered"};

  // One call is queued when the loop ends, the other arrives after.
  std::thread early([&] { pending = queue.call([] { return 1; }); });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!queue.has_pending() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(queue.has_pending());
  // After close, both the pending call and the later one return errors instead of blocking, so
  // early.join and after.join do not hang.
  queue.close();
  early.join();
  std::thread after([&] { late = queue.call([] { return 2; }); });
  after.join();

  EXPECT_FALSE(pending.ok());
  EXPECT_FALSE(late.ok());
}

}  // namespace
}  // namespace morlesk
