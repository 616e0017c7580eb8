#include "sim/device_tree.h"

#include <functional>

#include "common/names.h"
#include "platform/text.h"

namespace sim {

DeviceTree::DeviceTree() {
  auto root = std::make_unique<DevNode>();
  root->devInst = 1;
  root->instanceId = L"HTREE\\ROOT\\0";
  nodes_.push_back(std::move(root));
}

DevNode* DeviceTree::Find(DWORD devInst) {
  if (devInst == 0 || devInst > nodes_.size()) return nullptr;
  return nodes_[devInst - 1].get();
}

const DevNode* DeviceTree::Find(DWORD devInst) const {
  if (devInst == 0 || devInst > nodes_.size()) return nullptr;
  return nodes_[devInst - 1].get();
}

DevNode* DeviceTree::FindByInstanceId(std::wstring_view instanceId) {
  // The newest node wins: a device that left and came back under the same ID
  // is the present one.
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    if (platform::NamesEqualNoCase((*it)->instanceId, instanceId)) return it->get();
  }
  return nullptr;
}

DevNode& DeviceTree::Add(DWORD parent, std::wstring instanceId, const GUID& classGuid,
                         std::string deviceKey) {
  auto node = std::make_unique<DevNode>();
  node->devInst = static_cast<DWORD>(nodes_.size() + 1);
  node->instanceId = std::move(instanceId);
  node->classGuid = classGuid;
  node->parent = parent;
  node->deviceKey = std::move(deviceKey);
  DevNode& added = *node;
  nodes_.push_back(std::move(node));
  if (DevNode* parentNode = Find(parent)) parentNode->children.push_back(added.devInst);
  if (!added.deviceKey.empty()) nodesByKey_[added.deviceKey].push_back(added.devInst);
  return added;
}

DeviceInterface& DeviceTree::AddInterface(DevNode& node, DeviceInterface iface) {
  // A newer node's interface replaces an older one's of the same path: the
  // device that came back is the one a path reaches.
  nodeByPath_[FoldedName(iface.path)] = node.devInst;
  node.interfaces.push_back(std::move(iface));
  return node.interfaces.back();
}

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

void DeviceTree::BindEndpoint(std::wstring_view path, std::shared_ptr<Endpoint> endpoint) {
  endpoints_[FoldedName(path)] = std::move(endpoint);
}

DevNode* DeviceTree::NodeForPath(std::wstring_view path) {
  return NodeForFoldedPath(FoldedName(path));
}

DevNode* DeviceTree::NodeForFoldedPath(const std::wstring& folded) {
  auto it = nodeByPath_.find(folded);
  return it == nodeByPath_.end() ? nullptr : Find(it->second);
}

DevNode* DeviceTree::FindByKey(std::string_view deviceKey) {
  auto it = nodesByKey_.find(std::string(deviceKey));
  return it == nodesByKey_.end() ? nullptr : Find(it->second.back());
}

std::vector<DWORD> DeviceTree::NodesForKey(std::string_view deviceKey) const {
  auto it = nodesByKey_.find(std::string(deviceKey));
  return it == nodesByKey_.end() ? std::vector<DWORD>() : it->second;
}

DevNode* DeviceTree::PresentByKey(std::string_view deviceKey) {
  auto it = nodesByKey_.find(std::string(deviceKey));
  if (it == nodesByKey_.end()) return nullptr;
  for (DWORD devInst : it->second) {
    if (Reachable(devInst)) return Find(devInst);
  }
  return nullptr;
}

bool DeviceTree::Reachable(DWORD devInst) const {
  // Parents are added before their children, so the walk up ends.
  for (const DevNode* node = Find(devInst); node != nullptr; node = Find(node->parent)) {
    if (!node->present) return false;
    if (node->devInst == Root()) return true;
  }
  return false;
}

}  // namespace sim
