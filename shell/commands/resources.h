#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "command_group.h"

namespace morlesk::commands {

// Something the shell holds for a page (an image, a menu, a menu item).
class Resource {
 public:
  virtual ~Resource() = default;
};

// Resources by number; the page refers to them by that number and releases them.
class ResourceTable {
 public:
  static constexpr std::size_t kMaxResources = 4096;

  std::optional<std::uint32_t> add(std::shared_ptr<Resource> resource);
  // The number the resource has, handing out a new one if it was released.
  std::optional<std::uint32_t> number_of(const std::shared_ptr<Resource>& resource);
  bool close(std::uint32_t rid);
  std::size_t size() const { return table_.size(); }

  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    auto it = table_.find(rid);
    return it == table_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

 private:
  std::map<std::uint32_t, std::shared_ptr<Resource>> table_;
  std::uint32_t next_ = 1;
};

class ResourcesGroup final : public CommandGroup {
 public:
  explicit ResourcesGroup(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  Answer call(std::string_view command, const Json& args, const CallContext& context) override;

 private:
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace morlesk::commands
