#pragma once
// For the display-test programs only (the test host and the channel probe): the events they
// print and the JavaScript a test feeds them on standard input.
#include <gio/gunixinputstream.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <deque>
#include <string>

#include "glib_holders.h"

namespace morlesk::gtk {

// One event per line, flushed at once: the test script reads them as they come.
inline void emit(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Reads JavaScript function bodies from standard input, one per line, and runs each in the
// page it is pointed at; lines that come before a page is there wait for it. Prints
// "result <json>" or "error <message>" for each body.
class ScriptFeed {
 public:
  void start() {
    auto* raw = g_unix_input_stream_new(0, FALSE);
    input_ = ObjectRef<GDataInputStream>::adopt(g_data_input_stream_new(raw));
    g_object_unref(raw);
    read_next();
  }

  // Called once the page has loaded (again).
  void run_in(WebKitWebView* view) {
    view_ = view;
    run_waiting();
  }

 private:
  void read_next() {
    g_data_input_stream_read_line_async(input_.get(), G_PRIORITY_DEFAULT, nullptr, &ScriptFeed::line_read, this);
  }

  static void line_read(GObject* source, GAsyncResult* result, gpointer self) {
    auto& feed = *static_cast<ScriptFeed*>(self);
    GlibMemory<char> line(g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr));
    if (!line.get()) return;  // end of input
    feed.waiting_.emplace_back(line.get());
    feed.run_waiting();
    feed.read_next();
  }

  void run_waiting() {
    if (!view_) return;
    while (!waiting_.empty()) {
      const std::string body = std::move(waiting_.front());
      waiting_.pop_front();
      webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                     &ScriptFeed::finished, nullptr);
    }
  }

  static void finished(GObject* view, GAsyncResult* result, gpointer) {
    ErrorSlot error;
    auto value = ObjectRef<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    if (!value) {
      emit(std::string("error ") + error.message());
      return;
    }
    GlibMemory<char> json(jsc_value_to_json(value.get(), 0));
    emit(std::string("result ") + (json.get() ? json.get() : "undefined"));
  }

  ObjectRef<GDataInputStream> input_;
  WebKitWebView* view_ = nullptr;
  std::deque<std::string> waiting_;
};

}  // namespace morlesk::gtk
