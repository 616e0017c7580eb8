/*
 * Keeps simulated device nodes in a vector where devInst N sits at index N-1, with the root
 * "HTREE\ROOT\0" as devInst 1. Side maps take folded instance IDs and interface paths to devInsts,
 * and list devInsts per device key in order of addition. Change, Add and AddInterface each take a
 * fresh version from one process-wide counter, so a reader can tell that a tree changed since it
 * last looked. Nodes are never removed: presence is a flag, and lookups by ID, path or key can
 * return absent nodes unless they go through Reachable.
 */
#include "sim/device_tree.h"

#include <atomic>
#include <functional>

#include "common/names.h"

namespace sim {
namespace {

// One sequence for all trees, so that no two trees share a version.
std::uint64_t NextVersion() {
  // Relaxed order is enough because only uniqueness of the values matters; the first version
  // handed out is 1.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

DeviceTree::DeviceTree() : version_(NextVersion()) {
  auto root = std::make_unique<DevNode>();
  root->devInst = 1;
  root->instanceId = L"HTREE\\ROOT\\0";
  nodeById_[FoldedName(root->instanceId)] = root->devInst;
  nodes_.push_back(std::move(root));
}

void DeviceTree::MarkChanged() { version_ = NextVersion(); }

// Bumps the version before handing out a writable node, whether or not the caller then changes it;
// 0 or a devInst past the end gives null and leaves the version alone.
DevNode* DeviceTree::Change(DWORD devInst) {
  if (devInst == 0 || devInst > nodes_.size()) return nullptr;
  MarkChanged();
  return nodes_[devInst - 1].get();
}

const DevNode* DeviceTree::Find(DWORD devInst) const {
  if (devInst == 0 || devInst > nodes_.size()) return nullptr;
  return nodes_[devInst - 1].get();
}

const DevNode* DeviceTree::FindByInstanceId(std::wstring_view instanceId) const {
  auto it = nodeById_.find(FoldedName(instanceId));
  return it == nodeById_.end() ? nullptr : Find(it->second);
}

DevNode& DeviceTree::Add(DWORD parent, std::wstring instanceId, const GUID& classGuid,
                         std::string deviceKey) {
  auto node = std::make_unique<DevNode>();
  // Nodes live behind unique_ptr, so the returned reference stays valid while the vector grows.
  node->devInst = static_cast<DWORD>(nodes_.size() + 1);
  node->instanceId = std::move(instanceId);
  node->classGuid = classGuid;
  node->parent = parent;
  node->deviceKey = std::move(deviceKey);
  DevNode& added = *node;
  nodes_.push_back(std::move(node));
  MarkChanged();
  // The newest node wins: a device that left and came back under the same ID
  // is the present one.
  nodeById_[FoldedName(added.instanceId)] = added.devInst;
  // An unknown parent, or 0, leaves the node out of every children list, so PresentInOrder never
  // reaches it.
  if (DevNode* parentNode = Change(parent)) parentNode->children.push_back(added.devInst);
  // Nodes with an empty key are not indexed by key.
  if (!added.deviceKey.empty()) nodesByKey_[added.deviceKey].push_back(added.devInst);
  return added;
}

DeviceInterface& DeviceTree::AddInterface(DevNode& node, DeviceInterface iface) {
  // A newer node's interface replaces an older one's of the same path: the
  // device that came back is the one a path reaches.
  nodeByPath_[FoldedName(iface.path)] = node.devInst;
  MarkChanged();
  node.interfaces.push_back(std::move(iface));
  return node.interfaces.back();
}

// Depth-first preorder from the root; an absent node hides its whole subtree.
std::vector<DWORD> DeviceTree::PresentInOrder() const {
  std::vector<DWORD> order;
  std::function<void(DWORD)> visit = [&](DWORD devInst) {
    const DevNode* node = Find(devInst);
    if (node == nullptr || !node->present) return;
    order.push_back(devInst);
    for (DWORD child : node->children) visit(child);
  };
  visit(Root());
  return order;
}

std::shared_ptr<Endpoint> DeviceTree::EndpointForPath(std::wstring_view path) const {
  auto it = endpoints_.find(FoldedName(path));
  return it == endpoints_.end() ? nullptr : it->second;
}

// Replaces any endpoint already bound to the same folded path, and does not bump the version.
void DeviceTree::BindEndpoint(std::wstring_view path, std::shared_ptr<Endpoint> endpoint) {
  endpoints_[FoldedName(path)] = std::move(endpoint);
}

const DevNode* DeviceTree::NodeForPath(std::wstring_view path) const {
  return NodeForFoldedPath(FoldedName(path));
}

const DevNode* DeviceTree::NodeForFoldedPath(const std::wstring& folded) const {
  auto it = nodeByPath_.find(folded);
  return it == nodeByPath_.end() ? nullptr : Find(it->second);
}

const DevNode* DeviceTree::FindByKey(std::string_view deviceKey) const {
  auto it = nodesByKey_.find(std::string(deviceKey));
  // The newest node for the key, present or not.
  return it == nodesByKey_.end() ? nullptr : Find(it->second.back());
}

std::vector<DWORD> DeviceTree::NodesForKey(std::string_view deviceKey) const {
  auto it = nodesByKey_.find(std::string(deviceKey));
  return it == nodesByKey_.end() ? std::vector<DWORD>() : it->second;
}

// Scans in order of addition, so the oldest reachable node wins, unlike FindByKey.
const DevNode* DeviceTree::PresentByKey(std::string_view deviceKey) const {
  auto it = nodesByKey_.find(std::string(deviceKey));
  if (it == nodesByKey_.end()) return nullptr;
  for (DWORD devInst : it->second) {
    if (Reachable(devInst)) return Find(devInst);
  }
  return nullptr;
}

// True only when every node from devInst up to the root is present; a chain that breaks before the
// root, as through parent 0, gives false.
bool DeviceTree::Reachable(DWORD devInst) const {
  // Parents are added before their children, so the walk up ends.
  for (const DevNode* node = Find(devInst); node != nullptr; node = Find(node->parent)) {
    if (!node->present) return false;
    if (node->devInst == Root()) return true;
  }
  return false;
}

}  // namespace sim
