/*
 * Runs posted tasks on a fixed set of threads that share one mutex-guarded queue. post wakes one
 * worker, and the destructor sets the stop flag and wakes all of them. Each worker leaves only
 * once the queue is empty, so queued work is finished before the joins return.
 */
#include "worker_pool.h"

#include "fatal.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>

namespace morlesk {

WorkerPool::WorkerPool(unsigned workers) {
  try {
    // A count of zero is raised to one, so the pool has at least one thread unless creation fails.
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) threads_.emplace_back([this] { run(); });
  } catch (const std::system_error& e) {
    fatal("the page server's worker threads could not be created: " + std::string(e.what()));
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends only on stop or on work, so an empty queue here means the pool is stopping.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      fatal("a page server worker failed: " + std::string(e.what()));
    } catch (...) {
      fatal("a page server worker failed");
    }
  }
}

WorkerPool& page_workers() {
  // Never destroyed: workers may still be waiting when the process exits, and
  // tearing down their queue under them would be worse than leaving it.
  static WorkerPool* pool = new WorkerPool(std::max(std::thread::hardware_concurrency(), 1u));
  return *pool;
}

}  // namespace morlesk
