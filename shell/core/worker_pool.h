#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morlesk {

// A fixed set of threads draining one queue. A task that fails ends the process
// with status 101: a half-answered request leaves nothing sane to go on with.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned workers);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Finishes the queued tasks, then joins the workers.
  ~WorkerPool();

  void post(std::function<void()> task);
  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The pool that answers asset requests: one worker per processor core, made on
// first use and kept for the life of the process.
WorkerPool& page_workers();

}  // namespace morlesk
