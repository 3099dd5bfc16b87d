#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answer.h"
#include "command_group.h"

namespace morlesk::commands {

// The command scheme; requests are "morlesk-ipc://localhost/<group>/<command>".
inline constexpr std::string_view kChannelScheme = "morlesk-ipc";
inline constexpr std::string_view kChannelBase = "morlesk-ipc://localhost/";

// One request as the web view hands it over.
struct ChannelRequest {
  std::string_view url;
  std::string_view body;
  std::string_view origin;        // the request's Origin header, empty when absent
  std::string_view page_url;      // what the requesting web view shows
  std::string_view window_label;  // the window owning that web view, empty when none
};

enum class Disposition {
  Dropped,   // no valid invoke key: nothing runs, nothing is answered
  Refused,   // checked and turned down before anything ran
  Answered,  // the command ran (its answer may still be an error)
};

struct ChannelReply {
  Disposition disposition = Disposition::Dropped;
  int status = 0;
  std::string content_type;
  std::string body;
};

struct ChannelTarget {
  std::string group;
  std::string command;
};

struct ChannelBody {  // NOLINT(bugprone-exception-escape): Json() is noexcept and never reaches its throw
  std::string key;
  Json args;  // always an object
};

// Strict parsers, exposed for tests and fuzzing; nullopt for anything off-form.
std::optional<ChannelTarget> parse_channel_url(std::string_view url);
std::optional<ChannelBody> parse_channel_body(std::string_view body);

// Checks every request in a fixed order (invoke key, origin, window, grant,
// registration) and only then runs the command.
class CommandChannel {
 public:
  using LogLine = std::function<void(std::string_view)>;

  static constexpr std::size_t kMaxBody = 32u << 20;
  static constexpr std::size_t kPieceSize = 64u << 10;
  static constexpr std::size_t kMaxPendingAnswers = 16;

  explicit CommandChannel(std::string invoke_key, LogLine log = {});

  // Groups come one by one in the shell's registration order; anything else fails.
  Answer register_group(std::string_view name, std::unique_ptr<CommandGroup> group);
  // After the eight groups: the group that hands out large answers in pieces.
  Answer register_channel_group();
  bool is_registered(std::string_view group) const;

  ChannelReply handle(const ChannelRequest& request);

 private:
  struct Pending {
    std::string window_label;
    std::string text;
  };

  ChannelReply refuse(int status, const std::string& message, std::string_view why);
  ChannelReply answer(const Answer& answer, std::string_view window_label);
  ChannelReply piece(const Json& args, std::string_view window_label);
  bool key_matches(std::string_view key) const;

  std::string key_;
  LogLine log_;
  std::vector<std::pair<std::string, std::unique_ptr<CommandGroup>>> groups_;
  std::size_t next_group_ = 0;
  bool channel_registered_ = false;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t next_pending_ = 1;
};

// True for "morlesk://localhost" and pages under it, nothing else.
bool is_own_origin(std::string_view origin);
bool is_own_page(std::string_view page_url);

}  // namespace morlesk::commands
