// Watches the screen from outside for the benchmarks (scripts/bench-startup, scripts/bench-soak).
//   morlesk-paint-probe launch <colours> <timeout s> -- <command...>
//     starts the command, prints "pid N", then "painted MS" once the middle of the screen shows more
//     than <colours> distinct colours (MS counted from just before the exec), or "timeout".
//     The command is left running.
//   morlesk-paint-probe digest
//     prints the number of colours and a hash of the middle of the screen.
// The middle is the same rectangle for every program measured: 20-80 % across, 15-85 % down,
// clear of window titles, menu bars and tool bars.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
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

int usage() {
  std::fprintf(stderr, "usage: morlesk-paint-probe launch <colours> <timeout s> -- <command...>\n"
                       "       morlesk-paint-probe digest\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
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
