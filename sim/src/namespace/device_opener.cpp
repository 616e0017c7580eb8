// Resolves \\.\ and \\?\ names to endpoints of the served machine and opens
// them. Names that reach nothing fail with ERROR_FILE_NOT_FOUND.
#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <optional>

#include "common/names.h"
#include "device_handle.h"
#include "device_opener.h"
#include "open_table.h"
#include "platform/kernel_object.h"
#include "platform/machine_hooks.h"
#include "sim/device_namespace.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/pnp.h"
#include "storage/endpoint_binder.h"
#include "usbiodef.h"
#include "winerror.h"
#include "winioctl.h"

namespace sim {
namespace {

// The machine set by SetServedMachine. When it is null, ServedMachine loads a machine and uses
// Machine::Current.
std::atomic<Machine*> g_served{nullptr};

// Driver links registered by name, guarded by their own mutex rather than the machine lock.
struct Links {
  std::mutex mutex;
  std::map<std::wstring, std::shared_ptr<Endpoint>> byName;  // upper-case names
};

Links& TheLinks() {
  static Links links;
  return links;
}

// A decimal number that makes up all of `text`.
std::optional<DWORD> Number(std::wstring_view text) {
  // At most nine digits, so value * 10 never overflows a DWORD: 999999999 fits, but ten digits
  // could exceed it.
  if (text.empty() || text.size() > 9) return std::nullopt;
  DWORD value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<DWORD>(c - L'0');
  }
  return value;
}

struct Target {
  std::shared_ptr<Endpoint> endpoint;
  DWORD devInst = 0;
};

// The interface endpoint of the present, enabled node standing for a key.
std::optional<Target> ByKey(Machine& machine, const std::string& key, const GUID& interfaceClass) {
  DeviceTree& tree = machine.Devices();
  for (DWORD devInst : tree.NodesForKey(key)) {
    const DevNode* node = tree.Find(devInst);
    // A key can map to several nodes. Disabled or unreachable nodes are skipped, and the first
    // matching interface with an endpoint wins.
    if (node->disabled || !tree.Reachable(devInst)) continue;
    for (const DeviceInterface& iface : node->interfaces) {
      if (!IsEqualGUID(iface.classGuid, interfaceClass)) continue;
      if (auto endpoint = tree.EndpointForPath(iface.path)) return Target{endpoint, devInst};
    }
  }
  return std::nullopt;
}

// name is the path after its four-character prefix. The forms are tried in this order: interface
// paths containing '#', PhysicalDriveN, a letter with a colon, ScsiN:, and finally registered
// links.
std::optional<Target> Resolve(Machine& machine, std::wstring_view name) {
  const std::wstring upper = FoldedName(name);
  const Topology& topology = machine.GetTopology();
  if (upper.find(L'#') != std::wstring::npos) {
    const std::wstring path = L"\\\\?\\" + std::wstring(name);
    const DevNode* node = machine.Devices().NodeForPath(path);
    if (node == nullptr || !node->present || node->disabled) return std::nullopt;
    auto endpoint = machine.Devices().EndpointForPath(path);
    if (endpoint == nullptr) return std::nullopt;
    return Target{endpoint, node->devInst};
  }
  if (upper.rfind(L"PHYSICALDRIVE", 0) == 0) {
    // Everything after the 13 characters of "PHYSICALDRIVE" must be digits, so "PhysicalDrive2"
    // finds disk number 2.
    auto number = Number(std::wstring_view(upper).substr(13));
    const DiskInfo* disk = number ? topology.FindDiskByNumber(*number) : nullptr;
    return disk == nullptr ? std::nullopt : ByKey(machine, disk->key, GUID_DEVINTERFACE_DISK);
  }
  // Exactly a letter and a colon after folding, so "c:" becomes "C:".
  if (upper.size() == 2 && upper[1] == L':' && upper[0] >= L'A' && upper[0] <= L'Z') {
    const VolumeInfo* volume = topology.FindVolumeByLetter(upper[0]);
    return volume == nullptr ? std::nullopt : ByKey(machine, volume->key, GUID_DEVINTERFACE_VOLUME);
  }
  if (upper.rfind(L"SCSI", 0) == 0 && upper.size() > 5 && upper.back() == L':') {
    // The digits between "SCSI" and the final colon, so "SCSI1:" gives 1. This is matched against
    // the scsiPort numbers from ReadMachine.
    auto number = Number(std::wstring_view(upper).substr(4, upper.size() - 5));
    for (const ControllerInfo& c : topology.controllers) {
      if (number && c.kind != ControllerKind::UsbHost && c.scsiPort == *number) {
        return ByKey(machine, c.key, GUID_DEVINTERFACE_STORAGEPORT);
      }
    }
    return std::nullopt;
  }
  // Links are tried last and get devInst 0, so their handles never see their device as gone.
  Links& links = TheLinks();
  std::lock_guard lock(links.mutex);
  auto it = links.byName.find(upper);
  if (it == links.byName.end()) return std::nullopt;
  return Target{it->second, 0};
}

}  // namespace

std::shared_ptr<platform::IoObject> OpenDeviceName(const platform::DeviceOpenRequest& request,
                                                   DWORD* error) {
  const std::wstring& path = request.path;
  // Requires "\\.\" or "\\?\" followed by at least one more character.
  if (path.size() <= 4 || path[0] != L'\\' || path[1] != L'\\' ||
      (path[2] != L'.' && path[2] != L'?') || path[3] != L'\\') {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  Machine& machine = ServedMachine();
  // The machine lock is held across the fault check, the PnP events and resolution, so the device
  // tree cannot change between them.
  std::lock_guard lock(machine.Lock());
  if (auto refused = machine.GetFaults().OnOpen(path)) {
    *error = *refused;
    return nullptr;
  }
  // Due PnP events are applied first, so resolution sees the current presence and enabled state.
  ApplyDuePnpEvents(machine, false, machine.Devices().Root());
  std::optional<Target> target = Resolve(machine, std::wstring_view(path).substr(4));
  if (!target) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  const std::uint64_t ticket =
      device_namespace::AddOpen(*target->endpoint, request.access, request.share, error);
  // AddOpen has already set *error when it returns 0.
  if (ticket == 0) return nullptr;
  return std::make_shared<device_namespace::DeviceHandle>(machine, target->endpoint, path,
                                                          target->devInst, request.access, ticket);
}

namespace {

// The library installs the namespace when it loads, so that every machine
// it opens gets its endpoints.
struct Installer {
  Installer() { InstallDeviceNamespace(); }
} g_installer;

}  // namespace

void InstallDeviceNamespace() { SetEndpointBinder(&storage::BindEndpoints); }

Machine& ServedMachine() {
  if (Machine* served = g_served.load()) return *served;
  platform::EnsureMachineLoaded();
  return Machine::Current();
}

void SetServedMachine(Machine* machine) {
  Machine* previous = g_served.exchange(machine);
  // PnP state kept for the previous machine is dropped only when the machine actually changes;
  // setting the same machine again keeps it.
  if (previous != nullptr && previous != machine) ForgetPnpState(*previous);
}

void RegisterDeviceLink(const std::wstring& name, std::shared_ptr<Endpoint> endpoint) {
  Links& links = TheLinks();
  std::lock_guard lock(links.mutex);
  // Names are folded, so registering "Foo" replaces an earlier "FOO".
  links.byName[FoldedName(name)] = std::move(endpoint);
}

void UnregisterDeviceLink(const std::wstring& name) {
  Links& links = TheLinks();
  std::lock_guard lock(links.mutex);
  links.byName.erase(FoldedName(name));
}

}  // namespace sim
