#pragma once

#include <string_view>

namespace morlesk {

// The address prefix of Google's sign-in frames, as the content-security policy admits it in frame-src.
// Google's sign-in client opens its popup under it and answers the opener by postMessage.
inline constexpr std::string_view kSignInFramePrefix = "https://accounts.google.com/gsi/";

// Where a page's request to open a URL outside its own window goes.
enum class LinkDestination {
  AppWindow,     // a page of the application's own origin: a plain window of ours
  SignInPopup,   // Google's sign-in popup: a window of ours that keeps the requesting page as its opener
  Browser,       // any other http or https address: the user's default browser
  Nowhere,       // anything else is ignored
};

// True for the application's own origin ("morlesk://localhost") and every page under it.
bool is_own_origin_url(std::string_view url);

// Where `url` goes when a page asks for a new window (target "_blank", window.open).
LinkDestination link_destination(std::string_view url);

// What happens when a window's top-level page would move to another address.
enum class PageMove {
  Load,     // the window loads it in place
  Browser,  // the default browser gets it; the window keeps its page
  Ignore,   // nothing happens
};

// Application windows keep only the application's own pages. The sign-in popup follows Google's flow
// across https pages but never holds one of ours.
PageMove page_move(std::string_view url, bool in_sign_in_popup);

}  // namespace morlesk
