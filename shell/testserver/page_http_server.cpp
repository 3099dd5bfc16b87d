// The shell's page server over loopback HTTP, for the end-to-end tests only: Chromium then loads
// the very bytes, headers, policy and nonces the shell hands its web view. The program never links it.
//
//   morlesk-test-page-server [--pages app|chart-page] [--port N]
//
// Listens on 127.0.0.1 (port 0, the default, takes a free one), prints "listening <origin>" on
// standard output once it accepts connections, and stops when standard input closes.
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "asset_set.h"
#include "page_server.h"

namespace morlesk {
// The test-only chart page, packed by the same packer as the app's pages.
const AssetSet& chart_page_assets();
}  // namespace morlesk

namespace {

struct Options {
  const morlesk::AssetSet* assets = &morlesk::embedded_assets();
  int port = 0;
};

bool parse(const std::vector<std::string>& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    const std::string& value = args[i + 1];
    if (args[i] == "--pages" && value == "app") {
      options.assets = &morlesk::embedded_assets();
    } else if (args[i] == "--pages" && value == "chart-page") {
      options.assets = &morlesk::chart_page_assets();
    } else if (args[i] == "--port") {
      try {
        std::size_t used = 0;
        options.port = std::stoi(value, &used);
        if (used != value.size() || options.port < 0 || options.port > 65535) return false;
      } catch (const std::exception&) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(std::vector<std::string>(argv + 1, argv + argc), options)) {
    std::cerr << "usage: morlesk-test-page-server [--pages app|chart-page] [--port N]\n";
    return 2;
  }

  httplib::Server http;
  const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1") : options.port;
  if (port <= 0 || (options.port != 0 && !http.bind_to_port("127.0.0.1", options.port))) {
    std::cerr << "morlesk-test-page-server: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  const morlesk::PageServer pages(*options.assets, morlesk::stored_policy(), origin);

  // Every path, including ones that decode to control characters, goes to the page server, which
  // reads the raw request target the way the shell reads the URL its web view asks for.
  http.Get(R"([\s\S]*)", [&](const httplib::Request& request, httplib::Response& response) {
    morlesk::HttpResponse answer = pages.serve(origin + request.target);
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
      if (name != "Content-Type") response.set_header(name, value);
    }
    response.set_content(answer.body, answer.content_type);
  });

  // The test run that started this server owns it: when the run's end of the pipe closes, stop.
  std::thread watcher([&http] {
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    http.stop();
  });
  watcher.detach();

  std::cout << "listening " << origin << std::endl;
  return http.listen_after_bind() ? 0 : 1;
}
