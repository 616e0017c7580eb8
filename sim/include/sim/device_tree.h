// The simulated device manager's tree: device nodes with instance IDs,
// registry properties, parent/child order and device interfaces. Built from
// the machine folder's description; the SetupAPI and configuration-manager
// functions of the platform read it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "guiddef.h"
#include "sim/endpoint.h"
#include "win/types.h"

namespace sim {

// A device registry property as SetupDiGetDeviceRegistryPropertyW returns it.
struct PropertyValue {
  DWORD type = 0;  // REG_SZ (1), REG_MULTI_SZ (7), REG_DWORD (4), REG_BINARY (3)
  std::vector<std::wstring> strings;  // REG_SZ: one; REG_MULTI_SZ: each
  DWORD dword = 0;
  std::vector<BYTE> binary;
};

struct DeviceInterface {
  GUID classGuid{};
  std::wstring path;                   // symbolic link, \\?\... form, lower case
  std::shared_ptr<Endpoint> endpoint;  // what CreateFileW on the path reaches
};

struct DriverInfo {
  std::wstring description;
  std::wstring manufacturer;
  std::wstring provider;
  ULONGLONG version = 0;  // four 16-bit parts, high first
  ULONGLONG dateFileTime = 0;
};

struct DevNode {
  DWORD devInst = 0;  // 0 is never used; the root is 1
  std::wstring instanceId;
  GUID classGuid{};
  std::map<DWORD, PropertyValue> properties;  // keyed by SPDRP_* code
  std::vector<DeviceInterface> interfaces;
  std::vector<DriverInfo> compatibleDrivers;
  DWORD parent = 0;  // devInst of the parent; 0 for the root
  std::vector<DWORD> children;
  bool present = true;
  bool disabled = false;
  std::string deviceKey;  // the topology record it stands for ("nvme0", "nvme0.disk0", ...)
};

// The tree of one machine. Nodes are never erased while the process runs:
// a removed device stays with present = false, so stale DEVINSTs fail cleanly.
class DeviceTree {
 public:
  DeviceTree();
  [[nodiscard]] DWORD Root() const { return 1; }
  [[nodiscard]] DevNode* Find(DWORD devInst);
  [[nodiscard]] const DevNode* Find(DWORD devInst) const;
  [[nodiscard]] DevNode* FindByInstanceId(std::wstring_view instanceId);  // case-insensitive
  // Adds a node under parent (appended after its existing children).
  DevNode& Add(DWORD parent, std::wstring instanceId, const GUID& classGuid);
  // Present nodes in enumeration order (depth-first from the root, children in order).
  [[nodiscard]] std::vector<DWORD> PresentInOrder() const;
  // The endpoint behind an interface path (case-insensitive), or nullptr.
  [[nodiscard]] std::shared_ptr<Endpoint> EndpointForPath(std::wstring_view path) const;
  // The node whose interface path is `path` (case-insensitive), or nullptr.
  [[nodiscard]] DevNode* NodeForPath(std::wstring_view path);
  // The first node standing for a topology key, or nullptr.
  [[nodiscard]] DevNode* FindByKey(std::string_view deviceKey);
  // Number of nodes ever added (present or not).
  [[nodiscard]] std::size_t Size() const { return nodes_.size(); }

 private:
  std::vector<std::unique_ptr<DevNode>> nodes_;  // index = devInst - 1
};

}  // namespace sim
