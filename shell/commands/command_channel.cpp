/*
 * Checks and dispatches command requests that arrive at the channel scheme. handle parses the body
 * and checks the invoke key, then origin and page, the window's capability, the address and the
 * grant, and only then calls the group's handler. Answers too large for one piece are parked in
 * pending_ and read back through channel.fetch by the same window. Groups must be registered in
 * kGroups order and the channel group after all of them; handler failures, thrown ones included,
 * come back as JSON error bodies.
 */
#include "command_channel.h"

#include <exception>
#include <iostream>

#include "command_table.h"
#include "config.h"

namespace morlesk::commands {

namespace {

constexpr std::size_t kMaxNameLength = 64;
constexpr int kMaxJsonDepth = 64;

// Names are 1 to 64 characters of lowercase letters, digits and '_'.
bool is_name(std::string_view s) {
  if (s.empty() || s.size() > kMaxNameLength) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The JSON reader and writer recurse; a bounded nesting keeps a hostile body
// from exhausting the stack. Strings are skipped so brackets inside them count not.
bool nesting_within(std::string_view text, int limit) {
  // Only opening brackets are checked against the limit, so 65 nested arrays fail with a limit of
  // 64; this is a depth pre-check, not a validation of the JSON.
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}')
      --depth;
  }
  return true;
}

// Log lines show outside text only as short printable ASCII.
std::string printable(std::string_view text) {
  std::string out;
  // Keeps the first 96 characters with every non-printable one turned into '?', and shows an empty
  // text as "(none)".
  for (char c : text.substr(0, 96)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > 96) out += "...";
  return out.empty() ? "(none)" : out;
}

std::string error_body(const std::string& message) { return to_json_text(Json{{"error", message}}); }

}  // namespace

bool is_own_origin(std::string_view origin) { return origin == config::kOrigin; }

// The origin must be followed by '/' or nothing, so the origin with any other character appended
// is not taken as own.
bool is_own_page(std::string_view page_url) {
  if (page_url == config::kOrigin) return true;
  return page_url.size() > config::kOrigin.size() && page_url.substr(0, config::kOrigin.size()) == config::kOrigin &&
         page_url[config::kOrigin.size()] == '/';
}

std::optional<ChannelTarget> parse_channel_url(std::string_view url) {
  if (url.substr(0, kChannelBase.size()) != kChannelBase) return std::nullopt;
  std::string_view rest = url.substr(kChannelBase.size());
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view group = rest.substr(0, slash);
  // The command is everything after the first slash, so a further slash makes it fail the name
  // check.
  std::string_view command = rest.substr(slash + 1);
  if (!is_name(group) || !is_name(command)) return std::nullopt;
  return ChannelTarget{std::string(group), std::string(command)};
}

std::optional<ChannelBody> parse_channel_body(std::string_view body) {
  if (body.empty() || body.size() > CommandChannel::kMaxBody || !nesting_within(body, kMaxJsonDepth))
    return std::nullopt;
  // With exceptions off a parse error yields a discarded value, which is not an object and so is
  // rejected.
  Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  ChannelBody out;
  bool has_key = false;
  // Only a string "key" and an object "args" are allowed; any other member, or either one with
  // another type, rejects the whole body.
  for (auto& [name, value] : doc.items()) {
    if (name == "key" && value.is_string()) {
      out.key = value.get<std::string>();
      has_key = true;
    } else if (name == "args" && value.is_object()) {
      out.args = std::move(value);
    } else {
      return std::nullopt;
    }
  }
  if (!has_key) return std::nullopt;
  // A body without args gives handlers an empty object rather than null.
  if (out.args.is_null()) out.args = Json::object();
  return out;
}

CommandChannel::CommandChannel(std::string invoke_key, LogLine log)
    : key_(std::move(invoke_key)), log_(std::move(log)) {
  // Without a logger, lines go to standard error.
  if (!log_) log_ = [](std::string_view line) { std::cerr << line << '\n'; };
}

Answer CommandChannel::register_group(std::string_view name, std::unique_ptr<CommandGroup> group) {
  // Groups must arrive one by one in kGroups order, and none after the channel group.
  if (channel_registered_ || next_group_ >= registered_group_count())
    return Answer::fail("command group '" + std::string(name) + "' registered out of order");
  if (kGroups[next_group_].name != name)
    return Answer::fail("expected command group '" + std::string(kGroups[next_group_].name) + "', got '" +
                        std::string(name) + "'");
  if (!group) return Answer::fail("command group '" + std::string(name) + "' has no handler");
  groups_.emplace_back(std::string(name), std::move(group));
  ++next_group_;
  return Answer::ok();
}

Answer CommandChannel::register_channel_group() {
  if (channel_registered_) return Answer::fail("the channel group is registered already");
  if (next_group_ != registered_group_count())
    return Answer::fail("the channel group comes after every built-in group");
  channel_registered_ = true;
  return Answer::ok();
}

bool CommandChannel::is_registered(std::string_view group) const {
  if (group == kChannelGroup) return channel_registered_;
  for (const auto& [name, handler] : groups_)
    if (name == group) return true;
  return false;
}

bool CommandChannel::key_matches(std::string_view key) const {
  // Same time for every key of the right length.
  if (key.size() != key_.size() || key_.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ key_[i]);
  return diff == 0;
}

ChannelReply CommandChannel::refuse(int status, const std::string& message, std::string_view why) {
  log_("morlesk channel: refused: " + std::string(why));
  return {Disposition::Refused, status, "application/json", error_body(message)};
}

ChannelReply CommandChannel::handle(const ChannelRequest& request) {
  std::optional<ChannelBody> body = parse_channel_body(request.body);
  // A request without the right key gets no status and no body, and its log line names only its
  // origin.
  if (!body || !key_matches(body->key)) {
    log_("morlesk channel: dropped a request without a valid invoke key from " + printable(request.origin));
    return {Disposition::Dropped, 0, {}, {}};
  }
  // Refusals after the key check log their reason and answer with a JSON error body and the given
  // status.
  if (!is_own_origin(request.origin) || !is_own_page(request.page_url))
    return refuse(403, "origin not allowed",
                  "origin " + printable(request.origin) + " on page " + printable(request.page_url));
  if (!admits_caller(kMainCapability, request.window_label, request.origin))
    return refuse(403, "window not allowed", "window " + printable(request.window_label));

  std::optional<ChannelTarget> target = parse_channel_url(request.url);
  if (!target) return refuse(400, "malformed request", "malformed address " + printable(request.url));
  const std::string name = target->group + "." + target->command;

  // The channel group is served by the channel itself and has only the fetch command.
  if (target->group == kChannelGroup) {
    if (!channel_registered_) return refuse(404, "group channel not found", "channel group not registered");
    if (target->command != "fetch") return refuse(403, name + " not allowed", name + " not allowed");
    return piece(body->args, request.window_label);
  }
  if (!kMainGrant.contains(target->group, target->command))
    return refuse(403, name + " not allowed", name + " not allowed");

  CommandGroup* handler = nullptr;
  for (auto& [group_name, group] : groups_)
    if (group_name == target->group) handler = group.get();
  if (!handler) return refuse(404, "group " + target->group + " not found", "group " + target->group + " not found");

  CallContext context{request.window_label};
  // A thrown exception becomes a generic failure for the page; its message goes only to the log.
  try {
    return answer(handler->call(target->command, body->args, context), request.window_label);
  } catch (const std::exception& e) {
    log_("morlesk channel: " + name + " failed: " + printable(e.what()));
    return answer(Answer::fail(name + " failed"), request.window_label);
  }
}

namespace {
std::size_t piece_count(std::size_t size) {
  // Rounds up: an answer of kPieceSize plus one bytes takes two pieces.
  return (size + CommandChannel::kPieceSize - 1) / CommandChannel::kPieceSize;
}
}  // namespace

ChannelReply CommandChannel::answer(const Answer& result, std::string_view window_label) {
  if (!result.is_ok()) return {Disposition::Answered, 200, "application/json", error_body(result.error())};
  std::string text = to_json_text(Json{{"ok", result.value()}});
  if (text.size() <= kPieceSize) return {Disposition::Answered, 200, "application/json", std::move(text)};

  // Large answers wait here and go out in pieces that the same window fetches.
  while (pending_.size() >= kMaxPendingAnswers) pending_.erase(pending_.begin());
  const std::uint64_t id = next_pending_++;
  const std::size_t count = piece_count(text.size());
  const std::size_t size = text.size();
  pending_[id] = Pending{std::string(window_label), std::move(text)};
  return {Disposition::Answered, 200, "application/json",
          to_json_text(Json{{"pieces", {{"id", id}, {"count", count}, {"size", size}}}})};
}

ChannelReply CommandChannel::piece(const Json& json_args, std::string_view window_label) {
  Args args(json_args);
  // The id can only be one already handed out, below next_pending_.
  auto id = args.integer("id", 1, static_cast<long long>(next_pending_));
  auto index = args.integer("index", 0, 1 << 30);
  if (args.failed()) return {Disposition::Answered, 200, "application/json", error_body(args.error().error())};
  auto it = pending_.find(static_cast<std::uint64_t>(*id));
  // A piece is given only to the window the answer was made for, and only for an index below the
  // piece count.
  if (it == pending_.end() || it->second.window_label != window_label ||
      static_cast<std::size_t>(*index) >= piece_count(it->second.text.size()))
    return {Disposition::Answered, 404, "application/json", error_body("no such answer piece")};
  // Index 2 starts at twice kPieceSize; substr makes the last piece shorter when the text ends
  // early.
  const std::size_t at = static_cast<std::size_t>(*index) * kPieceSize;
  std::string bytes = it->second.text.substr(at, kPieceSize);
  // The entry is dropped once its last piece goes out, so earlier pieces can be fetched again
  // until then, but the last only once.
  if (static_cast<std::size_t>(*index) + 1 == piece_count(it->second.text.size())) pending_.erase(it);
  return {Disposition::Answered, 200, "application/octet-stream", std::move(bytes)};
}

}  // namespace morlesk::commands
