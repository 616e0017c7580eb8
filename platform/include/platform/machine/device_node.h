// The machine's device-manager tree as the SetupAPI and configuration-manager
// functions read it: device nodes with instance IDs, registry properties,
// parent/child order, device interfaces and compatible drivers.
#pragma once

#include "platform/api.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "guiddef.h"
#include "win/types.h"

namespace platform::machine {

// A device registry property as SetupDiGetDeviceRegistryPropertyW returns it.
struct PropertyValue {
  DWORD type = 0;                     // REG_SZ (1), REG_MULTI_SZ (7), REG_DWORD (4), REG_BINARY (3)
  std::vector<std::wstring> strings;  // REG_SZ: one; REG_MULTI_SZ: each
  DWORD dword = 0;
  std::vector<BYTE> binary;
};

struct DeviceInterface {
  GUID classGuid{};
  std::wstring path;  // symbolic link, \\?\... form, lower case
};

struct DriverInfo {
  std::wstring description;
  std::wstring manufacturer;
  std::wstring provider;
  ULONGLONG version = 0;  // four 16-bit parts, high first
  ULONGLONG dateFileTime = 0;
};

struct DeviceNode {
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
};

// One call's view of the tree: the machine is held still while it lives, and
// the device removals that have fallen due are applied when it opens, so every
// call sees the tree as it stands now. Nodes are never erased: a removed
// device stays with present = false, so stale DEVINSTs fail cleanly.
class PLATFORM_API DeviceTreeSession {
 public:
  virtual ~DeviceTreeSession() = default;
  [[nodiscard]] virtual DWORD Root() const = 0;
  // Equal versions mean the same, unchanged tree: what was built from one
  // version (a device-information list) stands while the version does.
  [[nodiscard]] virtual std::uint64_t Version() const = 0;
  // The node, or nullptr for 0 and unknown DEVINSTs.
  [[nodiscard]] virtual const DeviceNode* Node(DWORD devInst) const = 0;
  // The newest node with that instance ID (case-insensitive), or nullptr.
  [[nodiscard]] virtual const DeviceNode* NodeByInstanceId(std::wstring_view instanceId) const = 0;
  // Brings in the arrivals that are due below the device.
  virtual void Reenumerate(DWORD subtreeRoot) = 0;
  // A disabled device stays listed with a problem and the devices below it
  // leave until it is enabled again. False for a device that is not present.
  [[nodiscard]] virtual bool SetEnabled(DWORD devInst, bool enabled) = 0;
  // The DI_NEEDREBOOT / DI_NEEDRESTART flags a property change of the device
  // reports; with one set, the change waits for a restart.
  [[nodiscard]] virtual DWORD PropertyChangeFlags(DWORD devInst) const = 0;
};

}  // namespace platform::machine
