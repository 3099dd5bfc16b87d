#include <gtest/gtest.h>

#include "link_policy.h"

namespace morlesk {
namespace {

TEST(LinkDestination, SendsWebAddressesToTheBrowserAndOwnPagesToAnAppWindow) {
  struct Case {
    const char* url;
    LinkDestination expected;
  };
  using D = LinkDestination;
  for (const Case& c : {
           Case{"morlesk://localhost/legal/terms.html", D::AppWindow},
           Case{"morlesk://localhost", D::AppWindow},
           Case{"morlesk://localhost?x=1#top", D::AppWindow},
           Case{"MORLESK://LOCALHOST/setup.html", D::AppWindow},
           Case{"https://news.example.com/story?id=1", D::Browser},
           Case{"http://127.0.0.1:8000/api/v1/health", D::Browser},
           Case{"HTTPS://t.me/some_bot", D::Browser},
           // Look-alikes of our origin are not ours.
           Case{"morlesk://localhost.example.com/index.html", D::Nowhere},
           Case{"morlesk://user@localhost/index.html", D::Nowhere},
           Case{"morlesk://localhost:8080/index.html", D::Nowhere},
           Case{"morlesk://other/index.html", D::Nowhere},
           // Nothing else leaves the application.
           Case{"file:///etc/passwd", D::Nowhere},
           Case{"javascript:alert(1)", D::Nowhere},
           Case{"data:text/html,<p>x</p>", D::Nowhere},
           Case{"mailto:someone@example.com", D::Nowhere},
           Case{"https:///no-host", D::Nowhere},
           Case{"about:blank", D::Nowhere},
           Case{"", D::Nowhere},
       }) {
    EXPECT_EQ(link_destination(c.url), c.expected) << c.url;
  }
}

}  // namespace
}  // namespace morlesk
