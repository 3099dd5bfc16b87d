#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_group.h"

namespace morlesk::commands {

// The platform's well-known directories (the user's XDG directories on Linux).
class PlatformDirectories {
 public:
  virtual ~PlatformDirectories() = default;
  // "home", "config", "data", "cache", "runtime", "temp", "desktop", "document",
  // "download", "audio", "picture", "public", "template", "video"; nullopt when unknown.
  virtual std::optional<std::string> directory(std::string_view name) const = 0;
  virtual std::string current_directory() const = 0;
};

// Lexical path operations on POSIX paths; nothing here touches the file system.
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view current_directory);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view strip_extension = {});
std::string path_extname(std::string_view path);

class PathGroup final : public CommandGroup {
 public:
  explicit PathGroup(std::shared_ptr<const PlatformDirectories> directories);
  Answer call(std::string_view command, const Json& args, const CallContext& context) override;

  // A directory by its name in the resolve_directory command.
  std::optional<std::string> base_directory(std::string_view name) const;

 private:
  std::shared_ptr<const PlatformDirectories> directories_;
};

}  // namespace morlesk::commands
