#include "fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config.h"

namespace morlesk {

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // No exit handlers: whatever failed may have left shared state half-built.
  std::_Exit(kFatalExitStatus);
}

std::string error_text(int error) {
  char buffer[128];
  // The GNU form: returns the text, which need not be in `buffer`.
  return strerror_r(error, buffer, sizeof buffer);
}

std::string thread_create_failure(std::string_view reason) {
  return "could not create a thread with an 8 MiB stack: " + std::string(reason);
}

std::string context_failure(std::string_view reason) {
  return "creating the generated context failed: " + std::string(reason);
}

std::string running_failure(std::string_view description) {
  return "error while running " + std::string(config::kProductName) + ": " + std::string(description);
}

std::string setup_failure(std::string_view error) {
  return "setting up the application failed: " + std::string(error);
}

std::string invoke_key_failure(std::string_view reason) {
  return "could not draw the invoke key: " + std::string(reason);
}

}  // namespace morlesk
