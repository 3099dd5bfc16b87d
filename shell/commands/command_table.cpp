/*
 * Builds a permission's text identifier: the group, a colon, then "default", or "allow-"/"deny-"
 * plus the command with each underscore turned into a hyphen.
 */
#include "command_table.h"

namespace morlesk::commands {

std::string permission_identifier(const PermissionRef& permission) {
  std::string id(permission.group);
  id += ':';
  switch (permission.kind) {
    case PermissionKind::DefaultSet:
      return id + "default";
    case PermissionKind::Allow:
      id += "allow-";
      break;
    case PermissionKind::Deny:
      id += "deny-";
      break;
  }
  for (char c : permission.command) id += c == '_' ? '-' : c;
  return id;
}

}  // namespace morlesk::commands
