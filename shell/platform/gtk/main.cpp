// The desktop client: no arguments, no environment, everything compiled in.
#include "asset_set.h"
#include "gtk_platform.h"
#include "icon.h"
#include "page_server.h"
#include "startup.h"

int main() {
  morlesk::gtk::GtkPlatform platform;
  morlesk::StartupInputs inputs;
  inputs.build_context = [] {
    return morlesk::build_app_context(morlesk::embedded_assets(), morlesk::stored_policy(), morlesk::app_icon_rgba());
  };
  return morlesk::run_shell(platform, inputs);
}
