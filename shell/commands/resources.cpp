/*
 * Keeps the resources a page holds in a table keyed by number, and serves the page's
 * resources.close command to release them. add hands out increasing numbers from 1 and never
 * reuses one, number_of returns a held number or adds the resource again, and close erases by
 * number.
 */
#include "resources.h"

#include <limits>

namespace morlesk::commands {

std::optional<std::uint32_t> ResourceTable::add(std::shared_ptr<Resource> resource) {
  // Refuses a null resource, a table already holding 4096 entries, or a counter that has reached
  // the largest 32-bit value, which is itself never handed out.
  if (!resource || table_.size() >= kMaxResources || next_ == std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  const std::uint32_t rid = next_++;
  table_.emplace(rid, std::move(resource));
  return rid;
}

// A linear scan comparing pointers, so its cost grows with the table; a released resource gets a
// fresh, higher number.
std::optional<std::uint32_t> ResourceTable::number_of(const std::shared_ptr<Resource>& resource) {
  for (const auto& [rid, held] : table_)
    if (held == resource) return rid;
  return add(resource);
}

bool ResourceTable::close(std::uint32_t rid) { return table_.erase(rid) > 0; }

Answer ResourcesGroup::call(std::string_view command, const Json& json_args, const CallContext&) {
  if (command != "close") return Answer::fail("unknown command resources." + std::string(command));
  Args args(json_args);
  // The range starts at 1 because no resource is ever numbered 0.
  auto rid = args.integer("rid", 1, std::numeric_limits<std::uint32_t>::max());
  if (args.failed()) return args.error();
  if (!table_->close(static_cast<std::uint32_t>(*rid))) return Answer::fail("no resource " + std::to_string(*rid));
  return Answer::ok();
}

}  // namespace morlesk::commands
