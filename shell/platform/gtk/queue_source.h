#pragma once

#include "main_queue.h"

namespace morlesk::gtk {

// Hooks the main-thread queue into the default GLib main context: a post from another thread
// wakes the loop, which then drains the queue on the main thread.
void attach_queue_to_main_loop(MainQueue& queue);

}  // namespace morlesk::gtk
