// Attaches the storage, volume and USB endpoints to a machine's device tree
// from its topology, once per Machine object (sim::SetEndpointBinder).
#include "endpoint_binder.h"

#include <algorithm>
#include <map>

#include "sim/drive_model.h"
#include "sim/machine.h"
#include "storage_endpoints.h"
#include "usbiodef.h"

namespace sim::storage {
namespace {

// Controller-owned disks and ports report an alignment mask of 3, a bus type by the controller's
// kind and the model's largest transfer.
AdapterFacts AdapterOf(const ControllerInfo& controller) {
  AdapterFacts facts;
  facts.alignmentMask = 3;
  switch (controller.kind) {
    case ControllerKind::Nvme: facts.busType = BusTypeNvme; break;
    case ControllerKind::IntelRst: facts.busType = BusTypeRAID; break;
    case ControllerKind::Ahci: facts.busType = BusTypeSata; break;
    case ControllerKind::UsbHost: facts.busType = BusTypeUsb; break;
  }
  facts.maximumTransferLength = MaxTransferLengthOf(controller.model);
  return facts;
}

// Disks with no controller in the topology report USB with 64 KiB transfers and no alignment.
AdapterFacts UsbStorageAdapter() {
  AdapterFacts facts;
  facts.busType = BusTypeUsb;
  facts.maximumTransferLength = 0x10000;
  facts.alignmentMask = 0;
  return facts;
}

// The one endpoint is bound to every interface of the node with that class; a key with no node
// binds nothing.
void Attach(Machine& machine, const std::string& key, const GUID& interfaceClass,
            std::shared_ptr<Endpoint> endpoint) {
  const DevNode* node = machine.Devices().FindByKey(key);
  if (node == nullptr) return;
  for (const DeviceInterface& iface : node->interfaces) {
    if (IsEqualGUID(iface.classGuid, interfaceClass)) {
      machine.Devices().BindEndpoint(iface.path, endpoint);
    }
  }
}

// The SCSI address a disk reports: the port (adapter) number, and where the
// disk sits behind it as the adapter's driver numbers it.
SCSI_ADDRESS AddressOf(const DiskInfo& disk, BYTE portNumber) {
  SCSI_ADDRESS address{};
  address.Length = sizeof(address);
  address.PortNumber = portNumber;
  const auto lun = static_cast<BYTE>(disk.lun);
  switch (disk.attachment) {
    // NVMe puts the disk's lun in Lun, and RST and SATA put it in PathId. USB leaves both at 0, so
    // USB disks differ only by port.
    case DiskAttachment::Nvme: address.Lun = lun; break;     // namespaces are LUNs
    case DiskAttachment::IntelRst:                           // one path per RAID port
    case DiskAttachment::Sata: address.PathId = lun; break;  // one path per SATA port
    case DiskAttachment::Usb: break;
  }
  return address;
}

}  // namespace

void BindEndpoints(Machine& machine) {
  const Topology& topology = machine.GetTopology();
  DWORD nextUsbPort = 0;
  // USB disks get ports after the highest non-USB one: controllers on ports 0 and 2 leave 3, 4 and
  // on to USB disks in topology order.
  for (const ControllerInfo& c : topology.controllers) {
    if (c.kind != ControllerKind::UsbHost) nextUsbPort = std::max(nextUsbPort, c.scsiPort + 1);
  }
  // Volumes reach their disk's endpoint through this map, so a volume and its disk share one
  // DiskEndpoint and its layout. A repeated disk number keeps the later disk.
  std::map<DWORD, std::shared_ptr<DiskEndpoint>> disksByNumber;
  for (const DiskInfo& disk : topology.disks) {
    DiskFacts facts;
    facts.info = disk;
    facts.modelKey = disk.ownerKey;
    if (const ControllerInfo* owner = topology.FindController(disk.ownerKey)) {
      facts.adapter = AdapterOf(*owner);
      facts.address = AddressOf(disk, static_cast<BYTE>(owner->scsiPort));
    } else {
      facts.adapter = UsbStorageAdapter();  // USB disks: the mass-storage driver is the port
      facts.address = AddressOf(disk, static_cast<BYTE>(nextUsbPort++));
    }
    facts.busType = facts.adapter.busType;
    auto endpoint = std::make_shared<DiskEndpoint>(machine, std::move(facts));
    disksByNumber[disk.number] = endpoint;
    Attach(machine, disk.key, GUID_DEVINTERFACE_DISK, endpoint);
  }
  for (const ControllerInfo& c : topology.controllers) {
    if (c.kind == ControllerKind::UsbHost) {
      // A USB host controller gets a host endpoint on its own node and a hub endpoint on the node
      // keyed with .hub after it, and no port endpoint.
      Attach(machine, c.key, GUID_DEVINTERFACE_USB_HOST_CONTROLLER,
             std::make_shared<UsbHostEndpoint>(machine, c.key));
      Attach(machine, c.key + ".hub", GUID_DEVINTERFACE_USB_HUB,
             std::make_shared<UsbHubEndpoint>(machine, c.key));
      continue;
    }
    Attach(machine, c.key, GUID_DEVINTERFACE_STORAGEPORT,
           std::make_shared<PortEndpoint>(machine, c.key, AdapterOf(c)));
  }
  for (const VolumeInfo& volume : topology.volumes) {
    auto disk = disksByNumber.find(volume.diskNumber);
    // Volumes on a disk the topology does not list get no endpoint; a volume without a letter is
    // named by its key.
    if (disk == disksByNumber.end()) continue;
    std::string name = volume.letter != 0
                           ? std::string("volume ") + static_cast<char>(volume.letter) + ":"
                           : volume.key;
    Attach(machine, volume.key, GUID_DEVINTERFACE_VOLUME,
           std::make_shared<VolumeEndpoint>(std::move(name), volume.partitionNumber, disk->second));
  }
}

}  // namespace sim::storage
