/*
 * Hands work to the thread that built the queue. Other threads queue tasks and call the waker, the
 * owner's loop runs them through drain(), and close() drops both waiting and later tasks.
 */
#include "main_queue.h"

namespace morlesk {

MainQueue::MainQueue() : owner_(std::this_thread::get_id()) {}

void MainQueue::set_waker(Waker waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

void MainQueue::post(Task task) {
  if (on_owner_thread()) {
    task();
    return;
  }
  Waker wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return;
    }
    tasks_.push_back(std::move(task));
    // The waker is copied under the lock and called after the lock is released, so it never runs
    // with the mutex held.
    wake = waker_;
  }
  if (wake) {
    wake();
  }
}

void MainQueue::drain() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  // Run outside the lock: a task may post again.
  for (Task& task : batch) {
    task();
  }
}

bool MainQueue::has_pending() const {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

void MainQueue::close() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

}  // namespace morlesk
