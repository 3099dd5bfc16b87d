#pragma once

#include <gtk/gtk.h>

namespace morlesk::gtk {

// Keeps the window at least at its size request even where no window manager enforces the
// minimum size hints (bare X11: another client can resize any window).
void hold_minimum_size(GtkWindow* window);

}  // namespace morlesk::gtk
