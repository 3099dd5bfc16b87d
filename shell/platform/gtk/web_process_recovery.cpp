#include "web_process_recovery.h"

#include <cstdio>
#include <memory>

#include "web_process_watch.h"

namespace morlesk::gtk {
namespace {

// The title is the message itself: with no window manager drawing titles it still names the dialog.
constexpr const char* kGaveUpTitle = "The page keeps stopping";
constexpr const char* kGaveUpDetail =
    "The part of the application that shows its pages ended several times in a short time. "
    "Nothing you saved is lost. Try again, or quit and start the application later.";

struct Recovery {
  GtkWindow* window;
  WebKitWebView* view;
  WebProcessRecoveryHooks hooks;
  WebProcessWatch watch;
};

WebProcessEnd end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return WebProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebProcessEnd::OutOfMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return WebProcessEnd::EndedByShell;
  }
  return WebProcessEnd::Crashed;
}

void log_end(const Recovery& r, WebProcessEnd why, const char* next) {
  const std::string_view cause = describe(why);
  std::fprintf(stderr, "web process of window \"%s\" %.*s; %s\n", r.hooks.label.c_str(),
               static_cast<int>(cause.size()), cause.data(), next);
  std::fflush(stderr);
}

void reload(Recovery& r) { webkit_web_view_load_uri(r.view, r.hooks.start_uri.c_str()); }

void answered(GtkDialog* dialog, int response, gpointer data) {
  auto& r = *static_cast<Recovery*>(data);
  gtk_window_destroy(GTK_WINDOW(dialog));
  if (response == GTK_RESPONSE_CLOSE && r.hooks.quit) {
    r.hooks.quit();
    return;
  }
  // Try Again, or the message dismissed: the window should work again either way.
  r.watch.try_again();
  reload(r);
}

void tell_the_person(Recovery& r) {
  // GtkAlertDialog needs GTK 4.10; the message dialog is what this GTK offers.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(r.window, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", kGaveUpTitle);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kGaveUpDetail);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Quit", GTK_RESPONSE_CLOSE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Try Again", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(dialog), kGaveUpTitle);
  // The view goes with its window, and the dialog with it (destroy-with-parent).
  g_signal_connect(dialog, "response", G_CALLBACK(answered), &r);
  gtk_window_present(GTK_WINDOW(dialog));
}

void terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& r = *static_cast<Recovery*>(data);
  if (r.hooks.ending && r.hooks.ending()) return;
  const WebProcessEnd why = end_of(reason);
  switch (r.watch.ended(why, WebProcessWatch::Clock::now())) {
    case WebProcessRecovery::Reload:
      log_end(r, why, "loading the start page again");
      reload(r);
      break;
    case WebProcessRecovery::GiveUp:
      log_end(r, why, "it keeps ending, so the page is not loaded again");
      tell_the_person(r);
      break;
    case WebProcessRecovery::Nothing: log_end(r, why, "nothing to do"); break;
  }
}

}  // namespace

void recover_from_web_process_end(GtkWindow* window, WebKitWebView* view, WebProcessRecoveryHooks hooks) {
  auto* recovery = new Recovery{window, view, std::move(hooks), WebProcessWatch{}};
  // Freed with the view; the dialog, if any, is destroyed with the window before that.
  g_object_set_data_full(G_OBJECT(view), "morlesk-web-process-recovery", recovery,
                         [](gpointer p) { delete static_cast<Recovery*>(p); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(terminated), recovery);
}

}  // namespace morlesk::gtk
