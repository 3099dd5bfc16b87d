#pragma once

#include <string_view>

namespace morlesk {

// Where a page's request to open a URL outside its own window goes.
enum class LinkDestination {
  AppWindow,  // a page of the application's own origin: a plain window of ours
  Browser,    // an http or https address: the user's default browser
  Nowhere,    // anything else is ignored
};

// True for the application's own origin ("morlesk://localhost") and every page under it.
bool is_own_origin_url(std::string_view url);

// Where `url` goes when a page asks for a new window (target "_blank", window.open), or when a
// window's top-level page would move to it (AppWindow then means: let it load in place).
LinkDestination link_destination(std::string_view url);

}  // namespace morlesk
