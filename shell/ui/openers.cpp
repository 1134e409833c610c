/*
 * Runs the opener stored under a name or logs that name; find, unlike operator[], adds no empty
 * entry.
 */
#include "shell/ui/openers.hpp"

#include "platform/logger.hpp"

namespace kestrin {

bool OpenerRegistry::open(const std::string& name, const OpenerArgs& args) const {
  auto it = openers_.find(name);
  if (it != openers_.end() && it->second) {
    it->second(args);
    return true;
  }
  app_logger().info("이 기능은 다음 버전에서 제공됩니다. (" + name + ")");
  return false;
}

}  // namespace kestrin
