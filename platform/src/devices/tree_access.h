// Access to the served machine's device tree for the device-manager
// functions: holds the machine's lock for the duration of a call and applies
// the device removals that have fallen due, so every call sees the tree as
// it stands now.
#pragma once

#include <mutex>
#include <string_view>

#include "sim/device_namespace.h"
#include "sim/device_tree.h"
#include "sim/machine.h"

namespace platform::devices {

class TreeAccess {
 public:
  TreeAccess();
  TreeAccess(const TreeAccess&) = delete;
  TreeAccess& operator=(const TreeAccess&) = delete;

  [[nodiscard]] sim::Machine& Machine() { return machine_; }
  [[nodiscard]] sim::DeviceTree& Tree() { return machine_.Devices(); }
  // The node, or nullptr for 0 and unknown DEVINSTs.
  [[nodiscard]] sim::DevNode* Node(DWORD devInst) { return Tree().Find(devInst); }
  // The node when it is present, else nullptr.
  [[nodiscard]] sim::DevNode* PresentNode(DWORD devInst);

 private:
  sim::Machine& machine_;
  std::unique_lock<std::recursive_mutex> lock_;
};

[[nodiscard]] bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform::devices
