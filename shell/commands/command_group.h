#pragma once

#include <string_view>

#include "answer.h"

namespace morlesk::commands {

// Who is calling: the label of the window whose page sent the request.
struct CallContext {
  std::string_view window_label;
};

// One registered group. Portable groups implement it here; the window and
// web-view groups are implemented by the platform backend.
class CommandGroup {
 public:
  virtual ~CommandGroup() = default;
  // Runs only commands that the grant admitted; `args` is always a JSON object.
  virtual Answer call(std::string_view command, const Json& args, const CallContext& context) = 0;
};

}  // namespace morlesk::commands
