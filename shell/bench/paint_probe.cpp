// Watches the screen from outside for the benchmarks (scripts/bench-startup, scripts/bench-soak).
//   morlesk-paint-probe launch <colours> <timeout s> -- <command...>
//     starts the command, prints "pid N", then "painted MS" once the middle of the screen shows more
//     than <colours> distinct colours (MS counted from just before the exec), or "timeout".
//     The command is left running.
//   morlesk-paint-probe digest
//     prints the number of colours and a hash of the middle of the screen.
//   morlesk-paint-probe memory <pid...>
//     prints the resident memory of those processes in MiB, each physical page counted once however
//     many of them map it, then the sum of their proportional set sizes (PSS) for comparison. The
//     first does not change when programs outside the tree share its libraries; PSS does. Needs root
//     (page frame numbers).
// The middle is the same rectangle for every program measured: 20-80 % across, 15-85 % down,
// clear of window titles, menu bars and tool bars.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Area {
  int x, y;
  unsigned width, height;
};

Area middle(Display* display) {
  const int screen = DefaultScreen(display);
  const int w = DisplayWidth(display, screen);
  const int h = DisplayHeight(display, screen);
  return {w / 5, h * 15 / 100, static_cast<unsigned>(w * 3 / 5), static_cast<unsigned>(h * 7 / 10)};
}

// Distinct colours of the region, counting stops once past `limit`; and an FNV-1a hash of it.
struct Look {
  unsigned colours = 0;
  std::uint64_t hash = 1469598103934665603ULL;
};

Look look(Display* display, const Area& r, unsigned limit, std::vector<std::uint8_t>& seen) {
  Look result;
  XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
  if (!image) return result;
  std::vector<std::uint32_t> marked;
  for (unsigned row = 0; row < r.height; ++row) {
    for (unsigned col = 0; col < r.width; ++col) {
      const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, static_cast<int>(col), static_cast<int>(row)) & 0xffffff);
      result.hash = (result.hash ^ pixel) * 1099511628211ULL;
      if (result.colours > limit) continue;
      std::uint8_t& byte = seen[pixel >> 3];
      const auto bit = static_cast<std::uint8_t>(1u << (pixel & 7));
      if (!(byte & bit)) {
        byte |= bit;
        marked.push_back(pixel);
        ++result.colours;
      }
    }
  }
  for (std::uint32_t pixel : marked) seen[pixel >> 3] = 0;
  XDestroyImage(image);
  return result;
}

// A mapping's first line in smaps: "start-end perms ...", the addresses in hex.
std::optional<std::pair<std::uint64_t, std::uint64_t>> mapping_range(std::string_view line) {
  const char* const last = line.data() + line.size();
  std::uint64_t start = 0, end = 0;
  const auto first = std::from_chars(line.data(), last, start, 16);
  if (first.ec != std::errc{} || first.ptr == last || *first.ptr != '-') return std::nullopt;
  const auto second = std::from_chars(first.ptr + 1, last, end, 16);
  if (second.ec != std::errc{} || end < start) return std::nullopt;
  return std::pair{start, end};
}

// The number of an smaps field such as "Pss:     12 kB"; 0 when it has none.
long long field_kib(std::string_view line) {
  const std::size_t at = line.find_first_not_of(' ', line.find(':') + 1);
  if (at == std::string_view::npos) return 0;
  long long value = 0;
  const auto parsed = std::from_chars(line.data() + at, line.data() + line.size(), value);
  return parsed.ec == std::errc{} ? value : 0;
}

// A process id given on the command line: the whole argument, a positive number.
std::optional<pid_t> process_id(std::string_view text) {
  pid_t pid = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Physical pages resident in one process, added to `frames`; the process's PSS in KiB is returned.
long long add_resident_frames(pid_t pid, std::unordered_set<std::uint64_t>& frames) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  const std::string pagemap_path = "/proc/" + std::to_string(pid) + "/pagemap";
  const int pagemap = open(pagemap_path.c_str(), O_RDONLY);
  if (!smaps || pagemap < 0) {
    if (pagemap >= 0) close(pagemap);
    return 0;
  }
  const long page = sysconf(_SC_PAGESIZE);
  long long pss_kib = 0;
  std::uint64_t start = 0, end = 0;
  std::string line;
  std::vector<std::uint64_t> entries;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
        line.find(':') > line.find(' ')) {
      // A line that does not read as a range reads no pages, not those of the mapping before it.
      std::tie(start, end) = mapping_range(line).value_or(std::pair<std::uint64_t, std::uint64_t>{});
      continue;
    }
    if (line.rfind("Pss:", 0) == 0) {
      pss_kib += field_kib(line);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0 || field_kib(line) == 0) continue;
    // Only mappings with resident pages are read: the rest can be many gigabytes of reservations.
    const std::uint64_t pages = (end - start) / static_cast<std::uint64_t>(page);
    entries.resize(pages);
    const ssize_t read_bytes = pread(pagemap, entries.data(), pages * 8,
                                     static_cast<off_t>(start / static_cast<std::uint64_t>(page) * 8));
    const std::size_t got = read_bytes > 0 ? static_cast<std::size_t>(read_bytes) / 8 : 0;
    for (std::size_t i = 0; i < got; ++i) {
      const std::uint64_t e = entries[i];
      if (e >> 63 & 1) frames.insert(e & ((1ULL << 55) - 1));  // present: its frame number
    }
  }
  close(pagemap);
  return pss_kib;
}

int usage() {
  std::fprintf(stderr, "usage: morlesk-paint-probe launch <colours> <timeout s> -- <command...>\n"
                       "       morlesk-paint-probe digest\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "memory") == 0) {
    std::unordered_set<std::uint64_t> frames;
    long long pss_kib = 0;
    for (int i = 2; i < argc; ++i) {
      const std::optional<pid_t> pid = process_id(argv[i]);
      if (!pid) {
        std::fprintf(stderr, "not a process id: %s\n", argv[i]);
        return 2;
      }
      pss_kib += add_resident_frames(*pid, frames);
    }
    const bool readable = std::any_of(frames.begin(), frames.end(), [](std::uint64_t f) { return f != 0; });
    if (!readable && !frames.empty()) {
      std::fprintf(stderr, "page frame numbers are hidden: run as root\n");
      return 1;
    }
    std::printf("%.1f %.1f\n", static_cast<double>(frames.size()) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0,
                static_cast<double>(pss_kib) / 1024.0);
    return 0;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const Area region = middle(display);
  std::vector<std::uint8_t> seen(1u << 21, 0);

  if (std::strcmp(argv[1], "digest") == 0) {
    const Look l = look(display, region, 1u << 24, seen);
    std::printf("%u %016llx\n", l.colours, static_cast<unsigned long long>(l.hash));
    return 0;
  }
  if (std::strcmp(argv[1], "launch") != 0 || argc < 6 || std::strcmp(argv[4], "--") != 0) return usage();
  const unsigned threshold = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const double timeout_s = std::strtod(argv[3], nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    setsid();  // its own process group, so the benchmark can end the whole tree
    execvp(argv[5], argv + 5);
    std::perror("exec");
    _exit(127);
  }
  std::printf("pid %d\n", child);
  std::fflush(stdout);
  for (;;) {
    const Look l = look(display, region, threshold, seen);
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (l.colours > threshold) {
      std::printf("painted %.0f\n", elapsed);
      return 0;
    }
    if (elapsed > timeout_s * 1000.0) {
      std::printf("timeout\n");
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
}
