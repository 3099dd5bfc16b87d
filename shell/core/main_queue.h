#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "result.h"

namespace morlesk {

// The only way other threads reach the main thread: they post tasks here and the main loop drains them.
// The queue belongs to the thread that creates it.
class MainQueue {
 public:
  using Task = std::function<void()>;
  // Called from any thread after a post, so the native loop wakes and drains.
  using Waker = std::function<void()>;

  MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // The backend's hook into its loop; set once before other threads post.
  void set_waker(Waker waker);

  // On the owner thread the task runs at once; elsewhere it is queued and the loop woken.
  // After close() tasks from other threads are dropped unrun.
  void post(Task task);

  // Runs f on the owner thread and waits for its value.
  template <class F>
  Result<std::invoke_result_t<F>> call(F f);

  // Runs everything queued so far; owner thread only.
  void drain();

  bool has_pending() const;
  bool on_owner_thread() const { return std::this_thread::get_id() == owner_; }

  // The loop has ended: nothing will drain any more.
  void close();

 private:
  const std::thread::id owner_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  Waker waker_;
  bool closed_ = false;
};

template <class F>
Result<std::invoke_result_t<F>> MainQueue::call(F f) {
  using R = std::invoke_result_t<F>;
  static_assert(!std::is_void_v<R>, "use post() for tasks without a value");
  if (on_owner_thread()) {
    return f();
  }
  // Only the task holds the reply channel, so a task dropped by close() breaks the promise
  // instead of leaving us waiting.
  auto reply = std::make_shared<std::promise<R>>();
  std::future<R> answer = reply->get_future();
  post([reply = std::move(reply), f = std::move(f)]() mutable { reply->set_value(f()); });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return Error{"the main loop has ended"};
  }
}

}  // namespace morlesk
