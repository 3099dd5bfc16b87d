// Kept apart: the X11 headers define macros (Status, None, ...) that clash with the shell's names.
#include "minimum_size.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace morlesk::gtk {
namespace {

void surface_resized(GdkSurface* surface, GParamSpec*, gpointer window) {
  int min_width = 0;
  int min_height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(window), &min_width, &min_height);
  const int width = gdk_surface_get_width(surface);
  const int height = gdk_surface_get_height(surface);
  if (width >= min_width && height >= min_height) return;
#ifdef GDK_WINDOWING_X11
  // GDK does not ask again for a size it believes it already has, so the window is resized directly.
  if (GDK_IS_X11_SURFACE(surface)) {
    const int scale = gdk_surface_get_scale_factor(surface);
    XResizeWindow(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface),
                  static_cast<unsigned>(std::max(width, min_width) * scale),
                  static_cast<unsigned>(std::max(height, min_height) * scale));
    return;
  }
#endif
  GdkToplevelLayout* layout = gdk_toplevel_layout_new();
  gdk_toplevel_layout_set_resizable(layout, TRUE);
  gdk_toplevel_present(GDK_TOPLEVEL(surface), layout);
  gdk_toplevel_layout_unref(layout);
}

void realized(GtkWidget* window, gpointer) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  g_signal_connect_object(surface, "notify::width", G_CALLBACK(surface_resized), window, G_CONNECT_DEFAULT);
  g_signal_connect_object(surface, "notify::height", G_CALLBACK(surface_resized), window, G_CONNECT_DEFAULT);
}

}  // namespace

void hold_minimum_size(GtkWindow* window) {
  g_signal_connect(window, "realize", G_CALLBACK(realized), nullptr);
}

}  // namespace morlesk::gtk
