/*
 * Turns a Topology into DeviceTree nodes shaped like the Windows PnP tree: a root complex with
 * root ports and controllers, USB root hubs with mass-storage devices, disks under their adapters,
 * and a volume manager holding the volumes. Builder walks the topology once in a fixed order. It
 * fills each node's properties and interface, then writes devInst, instance ID and interface path
 * back into the topology record. Counters for driver keys, PDO names, PCI PDO numbers and volume
 * numbers run across the whole build, so the order of Add calls fixes every generated name.
 */
#include "tree_builder.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <string>

#include "common/json_util.h"
#include "device_ids.h"
#include "node_properties.h"

namespace sim {
namespace {

using namespace device_ids;
using namespace node_properties;
using json_util::Widen;

// Formats into a 128-character buffer. std::swprintf returns a negative count when the text would
// not fit or formatting fails, and the result is then an empty string rather than a truncated one.
// For example, L"\\Device\\%08x" with 0x20 gives "\Device\00000020".
std::wstring Printf(const wchar_t* format, auto... args) {
  wchar_t buffer[128];
  int n = std::swprintf(buffer, std::size(buffer), format, args...);
  return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(n));
}

class Builder {
 public:
  Builder(Topology& topology, DeviceTree& tree) : topology_(topology), tree_(tree) {}

  // Root ports must exist before controllers, because a controller off bus 0 finds its parent in
  // rootPorts. System driver indices follow this order: the root complex gets 0, the root ports 1
  // onward, and the volume manager the next one.
  void Build() {
    DevNode& rootComplex = tree_.Add(tree_.Root(), L"ACPI\\PNP0A08\\0", kClassSystem, "pci-root");
    SetText(rootComplex, kDeviceDesc, L"PCI Express Root Complex");
    SetList(rootComplex, kHardwareId, {L"ACPI\\PNP0A08", L"*PNP0A08"});
    SetList(rootComplex, kCompatibleIds, {L"ACPI\\PNP0A03", L"*PNP0A03"});
    SetText(rootComplex, kService, L"pci");
    SetText(rootComplex, kMfg, L"(Standard system devices)");
    SetText(rootComplex, kEnumeratorName, L"ACPI");
    SetClass(rootComplex, L"System", NextDriver(kClassSystem));
    SetText(rootComplex, kPhysicalDeviceObjectName, NextPdoName());
    // Chipset devices sit on bus 0 itself; a controller on another bus sits
    // behind the root port whose secondary bus that is, as on a real PC.
    std::map<DWORD, DWORD> rootPorts;  // secondary bus -> devInst
    for (const RootPort& port : RootPortsOf(topology_)) {
      rootPorts[port.secondaryBus] = AddRootPort(rootComplex.devInst, port);
    }
    for (auto& controller : topology_.controllers) {
      // at() cannot miss here: RootPortsOf made a port for every bus other than 0 that appears in
      // this same controllers list.
      const DWORD parent = controller.bus == 0 ? rootComplex.devInst : rootPorts.at(controller.bus);
      AddController(parent, controller);
    }

    DevNode& volumeManager = tree_.Add(tree_.Root(), L"ROOT\\volmgr\\0000", kClassSystem, "volmgr");
    SetText(volumeManager, kDeviceDesc, L"Volume Manager");
    SetList(volumeManager, kHardwareId, {L"ROOT\\volmgr"});
    SetText(volumeManager, kService, L"volmgr");
    SetText(volumeManager, kMfg, L"(Standard system devices)");
    SetText(volumeManager, kEnumeratorName, L"ROOT");
    SetClass(volumeManager, L"System", NextDriver(kClassSystem));
    SetText(volumeManager, kPhysicalDeviceObjectName, NextPdoName());
    for (auto& volume : topology_.volumes) AddVolume(volumeManager.devInst, volume);
  }

 private:
  // A per-class counter keyed by the GUID's text. The post-increment hands out 0, 1, 2 and so on
  // within each class.
  DWORD NextDriver(const GUID& classGuid) {
    return driverCounts_[json_util::GuidText(classGuid)]++;
  }
  // Numbers the PDOs of nodes without a PCI location, other than volumes, counting up from 0x20:
  // the first call gives \Device\00000020 and the second \Device\00000021.
  std::wstring NextPdoName() { return Printf(L"\\Device\\%08x", 0x20 + pdoCount_++); }

  DWORD AddRootPort(DWORD parent, const RootPort& rootPort) {
    const ControllerInfo& port = rootPort.function;
    DevNode& node = tree_.Add(parent, PciInstanceId(port), kClassSystem,
                              "pci-port" + std::to_string(rootPort.secondaryBus));
    SetText(node, kDeviceDesc, L"PCI Express Root Port");
    SetList(node, kHardwareId, PciHardwareIds(port));
    SetList(node, kCompatibleIds, PciCompatibleIds(port));
    SetText(node, kService, L"pci");
    SetClass(node, L"System", NextDriver(kClassSystem));
    SetText(node, kMfg, L"(Standard system devices)");
    SetPciLocation(node, port);
    return node.devInst;
  }

  // Where a PCI function is: location text, bus number, address, slot, PDO.
  void SetPciLocation(DevNode& node, const ControllerInfo& c) {
    SetText(node, kLocationInformation,
            Printf(L"PCI bus %u, device %u, function %u", c.bus, c.device, c.function));
    SetNumber(node, kBusNumber, c.bus);
    // Packs the device into the high word and the function into the low one: device 0x1C with
    // function 2 gives 0x001C0002.
    SetNumber(node, kAddress, (c.device << 16) | c.function);
    SetNumber(node, kUiNumber, c.device);
    // PCI PDO numbers run in call order, root ports first and then controllers, so the first PCI
    // function located gets NTPNP_PCI0000.
    SetText(node, kPhysicalDeviceObjectName, Printf(L"\\Device\\NTPNP_PCI%04u", pciCount_++));
    SetText(node, kEnumeratorName, L"PCI");
  }

  void AddController(DWORD parent, ControllerInfo& c) {
    const bool usb = c.kind == ControllerKind::UsbHost;
    DevNode& node = tree_.Add(parent, PciInstanceId(c), usb ? kClassUsb : kClassScsiAdapter, c.key);
    SetText(node, kDeviceDesc, c.description);
    SetList(node, kHardwareId, PciHardwareIds(c));
    SetList(node, kCompatibleIds, PciCompatibleIds(c));
    SetText(node, kService, c.service);
    SetClass(node, usb ? L"USB" : L"SCSIAdapter", NextDriver(node.classGuid));
    SetText(node, kMfg, c.driver.manufacturer);
    SetPciLocation(node, c);
    node.compatibleDrivers.push_back(DriverInfo{c.description, c.driver.manufacturer,
                                                c.driver.provider, c.driver.version,
                                                c.driver.dateFileTime});
    // Writes the node's identity back into the topology record. AddRootHub reads c.instanceId
    // below, so this must come first.
    c.devInst = node.devInst;
    c.instanceId = node.instanceId;
    c.interfacePath =
        AddInterface(tree_, node, usb ? kInterfaceUsbHostController : kInterfaceStoragePort).path;
    // A USB host controller never reaches the diskKeys loop; its disks are added under its USB
    // devices instead.
    if (usb) {
      AddRootHub(node.devInst, c);
      return;
    }
    for (const std::string& key : c.diskKeys) {
      DiskInfo& disk = MutableDisk(key);
      // Each NVMe controller is an adapter of its own (path 0); behind RST and
      // AHCI the path is the disk's port.
      const DWORD pathId = c.kind == ControllerKind::Nvme ? 0 : static_cast<DWORD>(disk.lun);
      AddDisk(node.devInst, node.instanceId, disk, pathId);
    }
  }

  DiskInfo& MutableDisk(const std::string& key) {
    auto it = std::find_if(topology_.disks.begin(), topology_.disks.end(),
                           [&](const DiskInfo& d) { return d.key == key; });
    return *it;  // the reader only lists keys of disks it added
  }

  void AddDisk(DWORD parent, const std::wstring& parentId, DiskInfo& disk, DWORD pathId) {
    const bool usb = disk.attachment == DiskAttachment::Usb;
    DevNode& node =
        tree_.Add(parent, DiskInstanceId(disk, parentId, pathId), kClassDiskDrive, disk.key);
    SetText(node, kDeviceDesc, L"Disk drive");
    std::wstring friendly = Widen(disk.product);
    // A USB disk gets vendor and product joined: vendor "ACME" with product "Stick" gives "ACME
    // Stick USB Device". Other disks show the product alone.
    if (usb) friendly = Widen(disk.vendor) + L" " + friendly + L" USB Device";
    SetText(node, kFriendlyName, friendly);
    SetList(node, kHardwareId, DiskHardwareIds(disk));
    SetList(node, kCompatibleIds, DiskCompatibleIds(disk));
    SetText(node, kService, L"disk");
    SetClass(node, L"DiskDrive", NextDriver(kClassDiskDrive));
    SetText(node, kMfg, L"(Standard disk drives)");
    SetText(node, kEnumeratorName, usb ? L"USBSTOR" : L"SCSI");
    // A USB disk always reports bus 0. Other disks report pathId, so an AHCI disk with lun 2 reads
    // "Bus Number 2, Target Id 0, LUN 2".
    SetText(node, kLocationInformation,
            Printf(L"Bus Number %u, Target Id %u, LUN %d", usb ? 0u : pathId, 0u, disk.lun));
    SetNumber(node, kAddress, static_cast<DWORD>(disk.lun));
    SetText(node, kPhysicalDeviceObjectName, NextPdoName());
    disk.devInst = node.devInst;
    disk.instanceId = node.instanceId;
    disk.interfacePath = AddInterface(tree_, node, kInterfaceDisk).path;
  }

  void AddRootHub(DWORD parent, ControllerInfo& c) {
    DevNode& hub = tree_.Add(parent, L"USB\\ROOT_HUB30\\5&" + SuffixHash(c.instanceId) + L"&0&0",
                             kClassUsb, c.key + ".hub");
    SetText(hub, kDeviceDesc, L"USB Root Hub (USB 3.0)");
    SetList(
        hub, kHardwareId,
        {Printf(L"USB\\ROOT_HUB30&VID%04X&PID%04X&REV%04X", c.vendorId, c.deviceId,
                static_cast<unsigned>(c.revision)),
         Printf(L"USB\\ROOT_HUB30&VID%04X&PID%04X", c.vendorId, c.deviceId), L"USB\\ROOT_HUB30"});
    SetText(hub, kService, L"USBHUB3");
    SetClass(hub, L"USB", NextDriver(kClassUsb));
    SetText(hub, kMfg, L"(Standard USB HUBs)");
    SetText(hub, kEnumeratorName, L"USB");
    SetText(hub, kPhysicalDeviceObjectName, NextPdoName());
    c.rootHubDevInst = hub.devInst;
    c.rootHubInterfacePath = AddInterface(tree_, hub, kInterfaceUsbHub).path;
    // Sorts the topology's own list by port, so devices are added in port order and take their
    // driver indices and PDO names in that order.
    std::sort(c.usbDevices.begin(), c.usbDevices.end(),
              [](const UsbDeviceInfo& a, const UsbDeviceInfo& b) { return a.port < b.port; });
    for (auto& device : c.usbDevices) AddUsbDevice(hub.devInst, device);
  }

  void AddUsbDevice(DWORD parent, UsbDeviceInfo& device) {
    DevNode& node = tree_.Add(parent, UsbDeviceInstanceId(device), kClassUsb, device.key);
    SetText(node, kDeviceDesc, L"USB Mass Storage Device");
    SetList(node, kHardwareId,
            {Printf(L"USB\\VID_%04X&PID_%04X&REV_%04X", device.vendorId, device.productId,
                    device.bcdDevice),
             Printf(L"USB\\VID_%04X&PID_%04X", device.vendorId, device.productId)});
    SetList(node, kCompatibleIds,
            {L"USB\\Class_08&SubClass_06&Prot_50", L"USB\\Class_08&SubClass_06", L"USB\\Class_08"});
    SetText(node, kService, L"USBSTOR");
    SetClass(node, L"USB", NextDriver(kClassUsb));
    SetText(node, kMfg, L"Compatible USB storage device");
    SetText(node, kEnumeratorName, L"USB");
    SetText(node, kLocationInformation, Printf(L"Port_#%04u.Hub_#0001", device.port));
    SetNumber(node, kAddress, device.port);
    SetText(node, kPhysicalDeviceObjectName, NextPdoName());
    device.devInst = node.devInst;
    device.instanceId = node.instanceId;
    device.interfacePath = AddInterface(tree_, node, kInterfaceUsbDevice).path;
    // A device with a disk gets that disk as its child with path 0, through the same AddDisk as
    // adapter disks, which then marks it USBSTOR.
    if (device.diskKey) AddDisk(node.devInst, node.instanceId, MutableDisk(*device.diskKey), 0);
  }

  void AddVolume(DWORD parent, VolumeInfo& volume) {
    const DiskInfo* disk = topology_.FindDiskByNumber(volume.diskNumber);
    ULONGLONG offset = 0;
    // The offset stays 0 when no partition has the volume's number; if several match, the last one
    // wins.
    for (const auto& p : disk->partitions) {
      if (p.number == volume.partitionNumber) offset = p.offset;
    }
    DevNode& node = tree_.Add(parent, VolumeInstanceId(volume, offset), kClassVolume, volume.key);
    SetText(node, kDeviceDesc, L"Generic volume");
    SetList(node, kHardwareId, {L"STORAGE\\Volume"});
    SetText(node, kService, L"volume");
    SetClass(node, L"Volume", NextDriver(kClassVolume));
    SetText(node, kMfg, L"Microsoft");
    SetText(node, kEnumeratorName, L"STORAGE");
    // Pre-increment, so volumes are numbered from 1: the first is \Device\HarddiskVolume1.
    SetText(node, kPhysicalDeviceObjectName,
            Printf(L"\\Device\\HarddiskVolume%u", static_cast<unsigned>(++volumeCount_)));
    volume.devInst = node.devInst;
    volume.instanceId = node.instanceId;
    volume.interfacePath = AddInterface(tree_, node, kInterfaceVolume).path;
  }

  Topology& topology_;
  DeviceTree& tree_;
  std::map<std::string, DWORD> driverCounts_;
  DWORD pdoCount_ = 0;
  DWORD pciCount_ = 0;
  DWORD volumeCount_ = 0;
};

}  // namespace

// Walks the controllers in order and makes one port for each distinct bus other than 0, skipping
// buses already seen. A port's index among the ports made so far picks its device ID and its
// location.
std::vector<RootPort> RootPortsOf(const Topology& topology) {
  std::vector<RootPort> ports;
  for (const ControllerInfo& controller : topology.controllers) {
    if (controller.bus == 0) continue;
    const bool known = std::any_of(ports.begin(), ports.end(), [&](const RootPort& p) {
      return p.secondaryBus == controller.bus;
    });
    if (known) continue;
    const std::size_t index = ports.size();  // from 0
    RootPort port;
    port.secondaryBus = controller.bus;
    port.function.vendorId = 0x8086;
    port.function.deviceId = static_cast<WORD>(0xA338 + index);
    port.function.subsystemId = 0x72708086;
    port.function.revision = 0xF0;
    port.function.classCode = 0x060400;  // PCI-to-PCI bridge
    // Eight functions per device, starting at device 0x1C. Index 0 is 00:1C.0, index 7 is 00:1C.7,
    // and index 9 is 00:1D.1 with device ID 0xA338 + 9 = 0xA341.
    port.function.device = 0x1C + static_cast<DWORD>(index / 8);
    port.function.function = static_cast<DWORD>(index % 8);
    ports.push_back(port);
  }
  return ports;
}

// A fresh Builder per call, so every counter starts from zero on each build.
void BuildDeviceTree(Topology& topology, DeviceTree& tree) { Builder(topology, tree).Build(); }

}  // namespace sim
