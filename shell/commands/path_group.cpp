/*
 * Provides '/'-separated path string helpers and a command group that exposes them, together with
 * named base directories taken from PlatformDirectories. normalize, join, dirname, basename and
 * extname work only on strings and never touch the file system. resolve reads only the current
 * directory, from the same directories object. call treats "resolve_directory", "resolve" and
 * "join" separately; every other command needs a "path" string.
 */
#include "path_group.h"

#include "config.h"

namespace morlesk::commands {

namespace {

// Empty pieces from leading, repeated or trailing slashes are dropped, so "/a//b/" gives ["a",
// "b"]. The loop runs while at <= size so that the last piece is handled.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) out.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

// The size check keeps a lone "/" as it is.
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Returns nullopt if the list is missing, is not an array, or contains anything that is not a
// string.
std::optional<std::vector<std::string>> string_list(const Json& args, std::string_view name) {
  Args a(args);
  const Json* list = a.find(name);
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const Json& item : *list) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

// ".." removes the previous kept segment. At the start of an absolute path it is dropped; at the
// start of a relative path it is kept. For example, "/a/../../b/./c/" gives "/b/c", and "../x/.."
// gives "..". An empty result becomes ".".
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view s : segments(path)) {
    if (s == ".") continue;
    if (s == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(s);
      continue;
    }
    kept.push_back(s);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

// Empty parts are skipped, and a later absolute part does not restart the path. For example, ["a",
// "/b"] joins to "a//b", which normalises to "a/b".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize_path(joined);
}

// Works from the right and stops at the first absolute part found, so ["/x", "y", "/z", "w"] gives
// "/z/w". With no absolute part, the current directory goes in front: ["a", "b"] with "/home"
// gives "/home/a/b".
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view current_directory) {
  std::string joined;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    if (!joined.empty()) joined.insert(0, 1, '/');
    joined.insert(0, *it);
    if (it->front() == '/') return normalize_path(joined);
  }
  return normalize_path(std::string(current_directory) + (joined.empty() ? "" : "/" + joined));
}

// For example, "/a/b/" gives "/a", "/a" gives "/", "a" gives ".", and "a//b" gives "a", because
// slashes before the last segment are stripped too.
std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  std::string_view p = strip_trailing_slashes(path);
  if (p == "/") return "/";
  std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view dir = strip_trailing_slashes(p.substr(0, slash));
  return dir.empty() ? "/" : std::string(dir);
}

// The extension is removed only when the name is strictly longer than it, so basename(".txt",
// ".txt") stays ".txt". For "/" the result is empty.
std::string path_basename(std::string_view path, std::string_view strip_extension) {
  std::string_view p = strip_trailing_slashes(path);
  if (p == "/") return "";
  std::size_t slash = p.rfind('/');
  std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (!strip_extension.empty() && base.size() > strip_extension.size() &&
      base.substr(base.size() - strip_extension.size()) == strip_extension)
    base.remove_suffix(strip_extension.size());
  return std::string(base);
}

// The last dot decides, so "x.tar.gz" gives ".gz" and "a." gives ".".
std::string path_extname(std::string_view path) {
  std::string base = path_basename(path);
  std::size_t dot = base.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

PathGroup::PathGroup(std::shared_ptr<const PlatformDirectories> directories) : directories_(std::move(directories)) {}

// Listed names pass straight to the platform. The others sit under a base directory, some with the
// application identifier added. The result is nullopt when the name is unknown or the platform has
// no such directory.
std::optional<std::string> PathGroup::base_directory(std::string_view name) const {
  auto under = [&](std::string_view base, std::string_view tail) -> std::optional<std::string> {
    auto dir = directories_->directory(base);
    if (!dir) return std::nullopt;
    return join_paths({*dir, std::string(tail)});
  };
  const std::string app(config::kIdentifier);
  static constexpr std::string_view kPlain[] = {"home",    "config",  "data",     "cache",    "runtime",
                                                "temp",    "desktop", "document", "download", "audio",
                                                "picture", "public",  "template", "video"};
  for (std::string_view plain : kPlain)
    if (name == plain) return under(plain, "");
  if (name == "local_data") return under("data", "");
  if (name == "font") return under("data", "fonts");
  if (name == "executable") return under("home", ".local/bin");
  if (name == "app_config") return under("config", app);
  if (name == "app_data" || name == "app_local_data") return under("data", app);
  if (name == "app_cache") return under("cache", app);
  if (name == "app_log") return under("data", app + "/logs");
  return std::nullopt;
}

Answer PathGroup::call(std::string_view command, const Json& json_args, const CallContext&) {
  Args args(json_args);
  if (command == "resolve_directory") {
    auto directory = args.string("directory");
    auto path = args.optional_string("path");
    if (args.failed()) return args.error();
    // "resource" gets its own message instead of the generic unknown-directory failure.
    if (*directory == "resource") return Answer::fail("this application keeps its resources inside the program");
    auto base = base_directory(*directory);
    if (!base) return Answer::fail("unknown or unavailable directory '" + *directory + "'");
    return Answer::ok(path->empty() ? *base : join_paths({*base, *path}));
  }
  if (command == "resolve" || command == "join") {
    auto parts = string_list(json_args, "paths");
    if (!parts) return Answer::fail("argument 'paths' must be a list of strings");
    return Answer::ok(command == "join" ? join_paths(*parts)
                                        : resolve_paths(*parts, directories_->current_directory()));
  }
  // A missing "path" fails here, before the command name is checked, so an unknown command sent
  // without "path" reports the argument error instead of "unknown command".
  auto path = args.string("path");
  if (args.failed()) return args.error();
  if (command == "normalize") return Answer::ok(normalize_path(*path));
  if (command == "dirname") return Answer::ok(path_dirname(*path));
  if (command == "extname") return Answer::ok(path_extname(*path));
  if (command == "is_absolute") return Answer::ok(!path->empty() && path->front() == '/');
  if (command == "basename") {
    auto ext = args.optional_string("ext");
    if (args.failed()) return args.error();
    return Answer::ok(path_basename(*path, *ext));
  }
  return Answer::fail("unknown command path." + std::string(command));
}

}  // namespace morlesk::commands
