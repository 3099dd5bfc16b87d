#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "fatal.h"

namespace morlesk {

// Shared shell state behind a mutex. A failure that escapes while the lock is held leaves the state
// half-changed, so the registry is poisoned and any later use of it is fatal.
template <class T>
class Registry {
 public:
  explicit Registry(std::string name, T value = T{}) : name_(std::move(name)), value_(std::move(value)) {}

  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    if (poisoned_) {
      fatal(running_failure("the " + name_ + " registry lock was poisoned by a failed thread"));
    }
    PoisonOnUnwind guard{poisoned_, std::uncaught_exceptions()};
    return std::forward<F>(f)(value_);
  }

 private:
  struct PoisonOnUnwind {
    bool& poisoned;
    int exceptions_before;
    ~PoisonOnUnwind() {
      if (std::uncaught_exceptions() > exceptions_before) {
        poisoned = true;
      }
    }
  };

  std::string name_;
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace morlesk
