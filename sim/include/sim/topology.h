// The machine's hardware as plain records, read from machine.json: PCI
// controllers with their disks, USB host controllers with the devices on their
// root hub's ports, and the volumes on the disks. The device tree is built from
// it; the device namespace attaches endpoints to the tree's interfaces from it
// (see SetEndpointBinder below), so disk, volume, port and hub answers come
// from these records.
#pragma once

#include "sim/api.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "guiddef.h"
#include "win/types.h"

namespace sim {

class Machine;

enum class ControllerKind { Nvme, IntelRst, Ahci, UsbHost };
// How a disk is attached, which decides its instance-ID form.
enum class DiskAttachment { Nvme, IntelRst, Sata, Usb };
enum class PartitionStyle { Mbr, Gpt, Raw };
enum class UsbBridge { None, Qrx, Asmedia, Jmicron };

struct PartitionInfo {
  DWORD number = 0;      // 1-based, as PARTITION_INFORMATION_EX.PartitionNumber
  ULONGLONG offset = 0;  // bytes
  ULONGLONG size = 0;    // bytes
  GUID gptType{};        // GPT partition type
  GUID gptId{};          // GPT partition's unique GUID
  BYTE mbrType = 0;      // MBR partition type
  bool bootIndicator = false;
};

struct SIM_API DiskInfo {
  std::string key;       // "nvme0.disk0", "usb0.port1.disk"
  std::string ownerKey;  // controller key, or USB device key
  DiskAttachment attachment = DiskAttachment::Nvme;
  int lun = 0;         // index of the disk under its owner
  DWORD number = 0;    // disk number (\\.\PhysicalDriveN)
  std::string vendor;  // SCSI inquiry vendor ("NVMe" for NVMe disks)
  std::string product;
  std::string revision;
  std::string serial;
  ULONGLONG sectors = 0;  // 512-byte sectors
  bool system = false;    // holds the system volume
  PartitionStyle style = PartitionStyle::Gpt;
  DWORD mbrSignature = 0;
  GUID gptDiskId{};
  std::vector<PartitionInfo> partitions;
  // The drive behind the disk when its adapter serves several drives (an
  // Intel RST controller's NVMe drives); null otherwise.
  nlohmann::json model;
  std::string modelPath;  // where the model sits in machine.json ("pci[2].disks[0].model")
  // Filled while the tree is built.
  DWORD devInst = 0;
  std::wstring instanceId;
  std::wstring interfacePath;  // GUID_DEVINTERFACE_DISK path
};

struct VolumeInfo {
  std::string key;  // "volume.D", or "volume.<disk>.<partition>" without a letter
  DWORD diskNumber = 0;
  DWORD partitionNumber = 0;
  WCHAR letter = 0;  // 0 when the volume has no drive letter
  GUID volumeGuid{};
  DWORD devInst = 0;
  std::wstring instanceId;
  std::wstring interfacePath;  // GUID_DEVINTERFACE_VOLUME path
};

struct DriverInfoRecord {
  std::wstring provider;
  std::wstring manufacturer;
  ULONGLONG version = 0;       // four 16-bit parts, high first
  ULONGLONG dateFileTime = 0;  // FILETIME of the driver date (midnight UTC)
};

struct UsbDeviceInfo {
  std::string key;  // "usb0.port1"
  DWORD port = 0;   // 1-based port on the root hub
  WORD vendorId = 0;
  WORD productId = 0;
  WORD bcdDevice = 0;
  std::string serial;
  std::string manufacturer;  // string descriptor text
  std::string productText;   // string descriptor text
  UsbBridge bridge = UsbBridge::None;
  nlohmann::json model;  // drive model behind the bridge (null = none)
  std::string modelPath;
  std::optional<std::string> diskKey;
  DWORD devInst = 0;
  std::wstring instanceId;
  std::wstring interfacePath;  // GUID_DEVINTERFACE_USB_DEVICE path
};

struct ControllerInfo {
  std::string key;  // "nvme0", "rst0", "ahci0", "usb0"
  ControllerKind kind = ControllerKind::Nvme;
  WORD vendorId = 0;
  WORD deviceId = 0;
  DWORD subsystemId = 0;  // subsystem device ID << 16 | subsystem vendor ID
  BYTE revision = 0;
  DWORD classCode = 0;  // 0xCCSSPP, e.g. 0x010802
  DWORD bus = 0;
  DWORD device = 0;
  DWORD function = 0;
  std::wstring service;  // "stornvme", "QrxNvme", "iaStorAC", "storahci", "USBXHCI"
  std::wstring description;
  DriverInfoRecord driver;
  nlohmann::json model;  // drive model description (null = none)
  std::string modelPath;
  std::vector<std::string> diskKeys;
  DWORD scsiPort = 0;  // \\.\ScsiN: number (storage controllers, in PCI order)
  // USB host controllers: root hub ports and what is plugged in.
  DWORD usbPorts = 0;
  std::vector<UsbDeviceInfo> usbDevices;
  // Filled while the tree is built.
  DWORD devInst = 0;
  std::wstring instanceId;
  std::wstring interfacePath;  // storage port, or USB host controller
  DWORD rootHubDevInst = 0;    // USB host controllers
  std::wstring rootHubInterfacePath;
};

struct SIM_API Topology {
  std::vector<ControllerInfo> controllers;  // PCI order
  std::vector<DiskInfo> disks;              // disk-number order
  std::vector<VolumeInfo> volumes;          // drive-letter order, letterless last

  [[nodiscard]] const ControllerInfo* FindController(std::string_view key) const;
  [[nodiscard]] const DiskInfo* FindDisk(std::string_view key) const;
  [[nodiscard]] const DiskInfo* FindDiskByNumber(DWORD number) const;
  [[nodiscard]] const VolumeInfo* FindVolumeByLetter(WCHAR letter) const;  // any case
  [[nodiscard]] const UsbDeviceInfo* FindUsbDevice(std::string_view key) const;
};

// Whether a device key is `ancestorKey` or a device under it ("nvme1.disk0"
// under "nvme1", "usb0.port2.disk" under "usb0.port2").
[[nodiscard]] SIM_API bool IsKeyUnder(std::string_view deviceKey, std::string_view ancestorKey);

// The device namespace attaches endpoints to a freshly built machine's tree
// (DeviceInterface::endpoint) from its topology. It is called once per Machine
// object, after the tree and the drive models exist.
using EndpointBinder = std::function<void(Machine&)>;
SIM_API void SetEndpointBinder(EndpointBinder binder);

}  // namespace sim
