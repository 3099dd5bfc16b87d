/*
 * Tests link_destination, which sorts a URL into the app window, the external browser, Google's
 * sign-in popup or nowhere. It also tests page_move, which decides whether a navigation in an app
 * window or in the sign-in popup loads, goes to the browser or is ignored. A further test ties the
 * sign-in prefix to the frame-src sources of the stored policy, so routing and policy admit the
 * same frames.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "link_policy.h"
#include "page_server.h"
#include "policy_header.h"

namespace morlesk {
namespace {

TEST(LinkDestination, SendsWebAddressesToTheBrowserOwnPagesToAnAppWindowAndGoogleSignInToAPopup) {
  struct Case {
    const char* url;
    LinkDestination expected;
  };
  using D = LinkDestination;
  // Scheme and host compare without regard to case, but the path does not. User info, a port or a
  // longer host disqualifies both the sign-in origin and our own. Dot segments take a path out of
  // the popup, even percent-encoded, with a backslash or as a single dot; three dots or a query do
  // not.
  for (const Case& c : {
           Case{"morlesk://localhost/legal/terms.html", D::AppWindow},
           Case{"morlesk://localhost", D::AppWindow},
           Case{"morlesk://localhost?x=1#top", D::AppWindow},
           Case{"MORLESK://LOCALHOST/setup.html", D::AppWindow},
           Case{"https://news.example.com/story?id=1", D::Browser},
           Case{"http://127.0.0.1:8000/api/v1/health", D::Browser},
           Case{"HTTPS://t.me/some_bot", D::Browser},
           // Google's sign-in popup: exactly its scheme and host, a path under the frame prefix.
           Case{"https://accounts.google.com/gsi/", D::SignInPopup},
           Case{"https://accounts.google.com/gsi/select?client_id=1.apps&ux_mode=popup", D::SignInPopup},
           Case{"HTTPS://Accounts.Google.COM/gsi/select", D::SignInPopup},
           Case{"https://accounts.google.com.evil.test/gsi/", D::Browser},
           Case{"https://evil.test/https://accounts.google.com/gsi/", D::Browser},
           Case{"https://accounts.google.com@evil.test/gsi/", D::Browser},
           Case{"https://user@accounts.google.com/gsi/", D::Browser},
           Case{"https://accounts.google.com:8443/gsi/", D::Browser},
           Case{"https://accounts.google.com/o/oauth2", D::Browser},
           Case{"https://accounts.google.com/gsi", D::Browser},
           Case{"https://accounts.google.com/GSI/select", D::Browser},
           Case{"https://accounts.google.com/gsix/", D::Browser},
           Case{"https://accounts.google.com?next=/gsi/", D::Browser},
           Case{"http://accounts.google.com/gsi/select", D::Browser},
           // Paths that climb back out of the prefix once resolved.
           Case{"https://accounts.google.com/gsi/../o/oauth2", D::Browser},
           Case{"https://accounts.google.com/gsi/%2E%2e/o/oauth2", D::Browser},
           Case{"https://accounts.google.com/gsi/..\\o/oauth2", D::Browser},
           Case{"https://accounts.google.com/gsi/./select", D::Browser},
           Case{"https://accounts.google.com/gsi/select?next=../x", D::SignInPopup},
           Case{"https://accounts.google.com/gsi/...", D::SignInPopup},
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
    // The URL is printed with a failure so the failing case can be told apart.
    EXPECT_EQ(link_destination(c.url), c.expected) << c.url;
  }
}

TEST(LinkDestination, SignInPrefixIsTheGoogleFrameSourceThePolicyAdmits) {
  const PolicyHeader policy = PolicyHeader::parse(stored_policy());
  const PolicyHeader::Directive* frames = policy.find("frame-src");
  // find yields null when the stored policy has no frame-src directive.
  ASSERT_NE(frames, nullptr) << stored_policy();
  // The prefix must be one of the listed sources verbatim, not just a substring of one.
  EXPECT_NE(std::find(frames->sources.begin(), frames->sources.end(), kSignInFramePrefix), frames->sources.end())
      << "frame-src does not admit " << kSignInFramePrefix;
}

TEST(PageMove, AppWindowsKeepOwnPagesAndTheSignInPopupKeepsOnlyHttpsPages) {
  struct Case {
    const char* url;
    PageMove in_app_window;
    PageMove in_sign_in_popup;
  };
  using M = PageMove;
  for (const Case& c : {
           Case{"morlesk://localhost/index.html", M::Load, M::Ignore},
           Case{"https://accounts.google.com/gsi/select", M::Browser, M::Load},
           Case{"https://accounts.google.com/o/oauth2/v2/auth?x=1", M::Browser, M::Load},
           Case{"https://example.com/", M::Browser, M::Load},
           Case{"http://accounts.google.com/gsi/select", M::Browser, M::Browser},
           Case{"http://127.0.0.1:8000/", M::Browser, M::Browser},
           Case{"https:///no-host", M::Ignore, M::Ignore},
           Case{"morlesk://localhost.example.com/index.html", M::Ignore, M::Ignore},
           Case{"file:///etc/passwd", M::Ignore, M::Ignore},
           Case{"javascript:alert(1)", M::Ignore, M::Ignore},
           Case{"data:text/html,<p>x</p>", M::Ignore, M::Ignore},
           Case{"about:blank", M::Ignore, M::Ignore},
       }) {
    // false asks for a navigation in an app window: own pages load, http and https web pages go to
    // the browser, and the rest, a host-less https URL included, is ignored.
    EXPECT_EQ(page_move(c.url, false), c.in_app_window) << c.url;
    // true asks for the sign-in popup: https pages with a host load there whether under the
    // sign-in prefix or not, plain http goes to the browser, and own pages and other schemes are
    // ignored.
    EXPECT_EQ(page_move(c.url, true), c.in_sign_in_popup) << c.url;
  }
}

}  // namespace
}  // namespace morlesk
