#pragma once

#include "app_context.h"
#include "invoke_key.h"
#include "result.h"

namespace morlesk::gtk {

class GtkPlatform;

// The page-to-native command channel plugs into the start-up here, and only here.

// The built-in command groups, in their fixed order; the first failure stops the start-up.
Status register_builtin_command_groups(GtkPlatform& platform, const AppContext& context, const InvokeKey& key);

// The channel group that carries large answers; then the registered groups are initialised.
Status register_command_channel(GtkPlatform& platform, const AppContext& context);

}  // namespace morlesk::gtk
