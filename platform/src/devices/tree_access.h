// Access to the machine's device tree for the device-manager functions: one
// session per call, which holds the machine still and applies the device
// removals that have fallen due, so every call sees the tree as it stands now.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/machine/device_node.h"

namespace platform::devices {

using machine::DeviceNode;

class TreeAccess {
 public:
  TreeAccess();
  TreeAccess(const TreeAccess&) = delete;
  TreeAccess& operator=(const TreeAccess&) = delete;

  [[nodiscard]] machine::DeviceTreeSession& Session() { return *session_; }
  [[nodiscard]] DWORD Root() const { return session_->Root(); }
  [[nodiscard]] std::uint64_t Version() const { return session_->Version(); }
  // The node, or nullptr for 0 and unknown DEVINSTs.
  [[nodiscard]] const DeviceNode* Node(DWORD devInst) const { return session_->Node(devInst); }
  // The node when it is present, else nullptr.
  [[nodiscard]] const DeviceNode* PresentNode(DWORD devInst) const;
  [[nodiscard]] const DeviceNode* NodeByInstanceId(std::wstring_view instanceId) const {
    return session_->NodeByInstanceId(instanceId);
  }

 private:
  std::unique_ptr<machine::DeviceTreeSession> session_;
};

}  // namespace platform::devices
