#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace morlesk::gtk {

struct WebProcessRecoveryHooks {
  std::string label;      // the window's label, for the log
  std::string start_uri;  // what the window loads again
  std::function<bool()> ending;  // true once the application is closing: nothing to mend then
  std::function<void()> quit;
};

// Watches the process behind `view`, which `window` shows: when it ends under the page (a crash,
// the out-of-memory killer) the window loads its start page again, so a signed-in person resumes
// the session. A page that keeps ending its process gets a native message instead of a loop.
void recover_from_web_process_end(GtkWindow* window, WebKitWebView* view, WebProcessRecoveryHooks hooks);

}  // namespace morlesk::gtk
