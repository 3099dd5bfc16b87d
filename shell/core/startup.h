#pragma once

#include <cstddef>
#include <functional>

#include "app_context.h"
#include "config.h"
#include "invoke_key.h"
#include "platform.h"
#include "result.h"

namespace morlesk {

// Runs `body` on the one-shot context-builder thread with exactly `stack_size` bytes of stack and
// waits for it. A thread that cannot be created, or a body that fails or throws, comes back as the
// error text to end the process with.
Status run_on_startup_thread(const std::function<Status()>& body,
                             std::size_t stack_size = config::kStartupThreadStack);

// What the start-up draws on; the test host swaps parts in to reach the failure paths.
struct StartupInputs {
  RandomSource random = system_random;
  std::size_t startup_stack = config::kStartupThreadStack;
  std::function<Result<AppContext>()> build_context;
};

// The whole start-up, in order, ending in the event loop; returns the exit status.
// Every failure is fatal (status 101, message on standard error).
int run_shell(Platform& platform, const StartupInputs& inputs);

// "morlesk://localhost/index.html"
std::string start_url();

}  // namespace morlesk
