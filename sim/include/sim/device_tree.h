// The simulated device manager's tree: device nodes with instance IDs,
// registry properties, parent/child order and device interfaces. Built from
// the machine folder's description; the platform's SetupAPI and
// configuration-manager functions read it through the machine services.
#pragma once

#include "sim/api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "guiddef.h"
#include "platform/machine/device_node.h"
#include "sim/endpoint.h"
#include "win/types.h"

namespace sim {

using platform::machine::DeviceInterface;
using platform::machine::DriverInfo;
using platform::machine::PropertyValue;

struct DevNode : platform::machine::DeviceNode {
  // The topology record it stands for ("nvme0", "nvme0.disk0", ...); given
  // to DeviceTree::Add, which indexes it.
  std::string deviceKey;
};

// The tree of one machine. Nodes are never erased while the process runs:
// a removed device stays with present = false, so stale DEVINSTs fail cleanly.
// Instance IDs, interface paths and topology keys are indexed, so that an
// open or a request finds its node without walking the tree; interfaces are
// therefore added through AddInterface.
//
// Readers get const nodes. A node is changed only through Change, Add or
// AddInterface, which move the tree's version on, so that what was built
// from the tree (the device-manager's lists) is rebuilt after a change.
// Change nodes under the machine's lock, and keep no changeable node past it.
class SIM_API DeviceTree {
 public:
  DeviceTree();
  [[nodiscard]] DWORD Root() const { return 1; }
  [[nodiscard]] const DevNode* Find(DWORD devInst) const;
  // The node, to change (nullptr for 0 and unknown DEVINSTs).
  [[nodiscard]] DevNode* Change(DWORD devInst);
  // The newest node with that instance ID (case-insensitive), or nullptr.
  [[nodiscard]] const DevNode* FindByInstanceId(std::wstring_view instanceId) const;
  // Adds a node under parent (appended after its existing children).
  DevNode& Add(DWORD parent, std::wstring instanceId, const GUID& classGuid,
               std::string deviceKey = {});
  // Adds an interface to a node of this tree and indexes its path.
  DeviceInterface& AddInterface(DevNode& node, DeviceInterface iface);
  // Differs from every earlier version of this tree and from every other
  // tree's: equal versions mean an unchanged tree.
  [[nodiscard]] std::uint64_t Version() const { return version_; }
  // Present nodes in enumeration order (depth-first from the root, children in order).
  [[nodiscard]] std::vector<DWORD> PresentInOrder() const;
  // What CreateFileW on an interface path reaches (case-insensitive), or nullptr.
  [[nodiscard]] std::shared_ptr<Endpoint> EndpointForPath(std::wstring_view path) const;
  void BindEndpoint(std::wstring_view path, std::shared_ptr<Endpoint> endpoint);
  // The node whose interface path is `path` (case-insensitive), or nullptr.
  [[nodiscard]] const DevNode* NodeForPath(std::wstring_view path) const;
  // The same for a path already folded (FoldedName), for a caller that
  // looks the same path up again and again.
  [[nodiscard]] const DevNode* NodeForFoldedPath(const std::wstring& folded) const;
  // The newest node standing for a topology key, or nullptr.
  [[nodiscard]] const DevNode* FindByKey(std::string_view deviceKey) const;
  // The nodes standing for a topology key, oldest first.
  [[nodiscard]] std::vector<DWORD> NodesForKey(std::string_view deviceKey) const;
  // The first node standing for a key that is in PresentInOrder (present,
  // and so are all its ancestors), or nullptr.
  [[nodiscard]] const DevNode* PresentByKey(std::string_view deviceKey) const;
  // Whether a node and all its ancestors are present.
  [[nodiscard]] bool Reachable(DWORD devInst) const;
  // Number of nodes ever added (present or not).
  [[nodiscard]] std::size_t Size() const { return nodes_.size(); }

 private:
  void MarkChanged();

  std::vector<std::unique_ptr<DevNode>> nodes_;                            // index = devInst - 1
  std::unordered_map<std::wstring, std::shared_ptr<Endpoint>> endpoints_;  // by folded path
  std::unordered_map<std::wstring, DWORD> nodeByPath_;  // folded path -> newest node
  std::unordered_map<std::wstring, DWORD> nodeById_;    // folded instance ID -> newest node
  std::unordered_map<std::string, std::vector<DWORD>> nodesByKey_;
  std::uint64_t version_ = 0;
};

}  // namespace sim
