#pragma once

#include <string>
#include <string_view>

namespace morlesk {

// Every fatal failure ends the process with this status, before or while the loop runs.
inline constexpr int kFatalExitStatus = 101;

// Writes the message as one line on standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

// The system's text for an errno value. Unlike strerror, safe on any thread.
std::string error_text(int error);

// The texts of the fatal failures.
std::string thread_create_failure(std::string_view reason);
std::string context_failure(std::string_view reason);
std::string running_failure(std::string_view description);
std::string setup_failure(std::string_view error);
std::string invoke_key_failure(std::string_view reason);

}  // namespace morlesk
