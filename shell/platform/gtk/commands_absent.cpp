// Linked when the build has no command channel (shell/platform/gtk/commands.cpp): the shell then
// registers no command groups and pages have no native channel.
#include "command_hooks.h"

namespace morlesk::gtk {

Status register_builtin_command_groups(GtkPlatform&, const AppContext&, const InvokeKey&) {
  return Status::success();
}

Status register_command_channel(GtkPlatform&, const AppContext&) { return Status::success(); }

}  // namespace morlesk::gtk
