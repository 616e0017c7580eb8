#include "tree_access.h"

#include <cwctype>

#include "sim/pnp.h"

namespace platform::devices {

TreeAccess::TreeAccess() : machine_(sim::ServedMachine()), lock_(machine_.Lock()) {
  sim::ApplyDuePnpEvents(machine_, false, Tree().Root());
}

sim::DevNode* TreeAccess::PresentNode(DWORD devInst) {
  sim::DevNode* node = Node(devInst);
  return node != nullptr && node->present ? node : nullptr;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::devices
