/*
 * Runs a MainQueue's tasks on the thread of the default GLib main context through a custom
 * GSource. The source is ready only while the queue reports pending work, and dispatch drains the
 * queue. A post from another thread calls the waker, which wakes the context so that prepare and
 * check look again. The source keeps a raw pointer, so the queue must stay alive while the context
 * runs.
 */
#include "queue_source.h"

#include <glib.h>

namespace morlesk::gtk {
namespace {

// The GSource must come first so that the block from g_source_new can be cast to QueueSource.
struct QueueSource {
  GSource source;
  MainQueue* queue;
};

MainQueue& queue_of(GSource* source) { return *reinterpret_cast<QueueSource*>(source)->queue; }

gboolean prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return queue_of(source).has_pending();
}

gboolean check(GSource* source) { return queue_of(source).has_pending(); }

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
  queue_of(source).drain();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs queue_source_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

void attach_queue_to_main_loop(MainQueue& queue) {
  GSource* source = g_source_new(&queue_source_funcs, sizeof(QueueSource));
  reinterpret_cast<QueueSource*>(source)->queue = &queue;
  g_source_set_name(source, "main-thread queue");
  g_source_attach(source, nullptr);
  g_source_unref(source);  // the context keeps it
  // prepare() and check() look at the queue again once the loop is awake.
  queue.set_waker([] { g_main_context_wakeup(nullptr); });
}

}  // namespace morlesk::gtk
