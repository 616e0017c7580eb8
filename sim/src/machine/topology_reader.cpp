#include "topology_reader.h"

#include <algorithm>
#include <set>

#include "common/json_util.h"

namespace sim {
namespace {

using json_util::Number;
using json_util::Text;
using json_util::WideText;
using nlohmann::json;

// "10.0.19041.1" -> four 16-bit parts, high first.
ULONGLONG ParseDriverVersion(const std::string& text) {
  ULONGLONG version = 0;
  int parts = 0;
  std::size_t start = 0;
  while (parts < 4) {
    std::size_t end = text.find('.', start);
    std::string part =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ULONGLONG value = json_util::ParseNumber(json(part)).value_or(0) & 0xFFFF;
    version |= value << (16 * (3 - parts));
    ++parts;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return version;
}

// Days from 1601-01-01 to a civil date (proleptic Gregorian).
LONGLONG DaysFrom1601(int year, unsigned month, unsigned day) {
  year -= month <= 2;
  const LONGLONG era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const LONGLONG daysFrom1970 = era * 146097 + static_cast<LONGLONG>(doe) - 719468;
  return daysFrom1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

// "2006-06-21" -> FILETIME at midnight UTC; 0 when unreadable.
ULONGLONG ParseDriverDate(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &day) != 3 || month < 1 || month > 12 ||
      day < 1 || day > 31) {
    return 0;
  }
  return static_cast<ULONGLONG>(DaysFrom1601(year, month, day)) * 86400ULL * 10'000'000ULL;
}

std::optional<ControllerKind> ParseKind(const std::string& text) {
  if (text == "nvme") return ControllerKind::Nvme;
  if (text == "rst") return ControllerKind::IntelRst;
  if (text == "ahci") return ControllerKind::Ahci;
  if (text == "usb_host") return ControllerKind::UsbHost;
  return std::nullopt;
}

UsbBridge ParseBridge(const std::string& text) {
  if (text == "qrx") return UsbBridge::Qrx;
  if (text == "asmedia") return UsbBridge::Asmedia;
  if (text == "jmicron") return UsbBridge::Jmicron;
  return UsbBridge::None;
}

bool ReadPartitions(const json& entry, DiskInfo& disk, std::string* error) {
  const std::string style = Text(entry, "partition_style", "gpt");
  if (style == "gpt") {
    disk.style = PartitionStyle::Gpt;
    disk.gptDiskId = json_util::ParseGuid(Text(entry, "disk_id")).value_or(GUID{});
  } else if (style == "mbr") {
    disk.style = PartitionStyle::Mbr;
    disk.mbrSignature = static_cast<DWORD>(Number(entry, "mbr_signature"));
  } else if (style == "raw") {
    disk.style = PartitionStyle::Raw;
  } else {
    *error = "disk " + disk.key + ": unknown partition_style \"" + style + "\"";
    return false;
  }
  if (!entry.contains("partitions")) return true;
  for (const json& p : entry["partitions"]) {
    PartitionInfo partition;
    partition.number = static_cast<DWORD>(Number(p, "number", disk.partitions.size() + 1));
    partition.offset = Number(p, "offset");
    partition.size = Number(p, "size");
    partition.bootIndicator = json_util::Flag(p, "boot", false);
    if (disk.style == PartitionStyle::Gpt) {
      auto type = json_util::ParseGuid(Text(p, "type"));
      if (!type) {
        *error = "disk " + disk.key + ": partition type must be a GUID";
        return false;
      }
      partition.gptType = *type;
      partition.gptId = json_util::ParseGuid(Text(p, "id")).value_or(GUID{});
    } else {
      partition.mbrType = static_cast<BYTE>(Number(p, "type", 0x07));
    }
    if (partition.offset + partition.size > disk.sectors * 512) {
      *error = "disk " + disk.key + ": partition " + std::to_string(partition.number) +
               " lies beyond the disk's end";
      return false;
    }
    disk.partitions.push_back(partition);
  }
  return true;
}

bool ReadDisk(const json& entry, const std::string& ownerKey, DiskAttachment attachment, int lun,
              std::string key, Topology& topology, std::string* error) {
  DiskInfo disk;
  disk.key = std::move(key);
  disk.ownerKey = ownerKey;
  disk.attachment = attachment;
  disk.lun = static_cast<int>(Number(entry, "lun", static_cast<ULONGLONG>(lun)));
  if (!entry.contains("number")) {
    *error = "disk " + disk.key + ": \"number\" (the disk number) is missing";
    return false;
  }
  disk.number = static_cast<DWORD>(Number(entry, "number"));
  disk.vendor = Text(entry, "vendor", attachment == DiskAttachment::Sata ? "" : "NVMe");
  disk.product = Text(entry, "product");
  disk.revision = Text(entry, "revision");
  disk.serial = Text(entry, "serial");
  disk.sectors = Number(entry, "sectors");
  disk.system = json_util::Flag(entry, "system", false);
  disk.model = entry.value("model", json());
  if (!ReadPartitions(entry, disk, error)) return false;
  if (topology.FindDiskByNumber(disk.number) != nullptr) {
    *error = "disk number " + std::to_string(disk.number) + " is used twice";
    return false;
  }
  topology.disks.push_back(std::move(disk));
  return true;
}

bool ReadUsbDevices(const json& entry, ControllerInfo& controller, Topology& topology,
                    std::string* error) {
  const json usb = entry.value("usb", json::object());
  controller.usbPorts = static_cast<DWORD>(Number(usb, "ports", 4));
  if (!usb.contains("devices")) return true;
  for (const json& d : usb["devices"]) {
    UsbDeviceInfo device;
    device.port = static_cast<DWORD>(Number(d, "port", controller.usbDevices.size() + 1));
    if (device.port == 0 || device.port > controller.usbPorts) {
      *error = controller.key + ": USB port " + std::to_string(device.port) + " does not exist";
      return false;
    }
    device.key = controller.key + ".port" + std::to_string(device.port);
    device.vendorId = static_cast<WORD>(Number(d, "vid"));
    device.productId = static_cast<WORD>(Number(d, "pid"));
    device.bcdDevice = static_cast<WORD>(Number(d, "bcd_device", 0x0100));
    device.serial = Text(d, "serial", "0000000000000001");
    device.manufacturer = Text(d, "manufacturer");
    device.productText = Text(d, "product");
    device.bridge = ParseBridge(Text(d, "bridge"));
    device.model = d.value("model", json());
    if (d.contains("disk")) {
      std::string diskKey = device.key + ".disk";
      if (!ReadDisk(d["disk"], device.key, DiskAttachment::Usb, 0, diskKey, topology, error)) {
        return false;
      }
      device.diskKey = diskKey;
    }
    controller.usbDevices.push_back(std::move(device));
  }
  return true;
}

bool ReadController(const json& entry, Topology& topology, std::string* error) {
  ControllerInfo controller;
  controller.key = Text(entry, "key");
  if (controller.key.empty()) {
    *error = "a pci entry has no \"key\"";
    return false;
  }
  if (topology.FindController(controller.key) != nullptr) {
    *error = "controller key \"" + controller.key + "\" is used twice";
    return false;
  }
  auto kind = ParseKind(Text(entry, "kind", "nvme"));
  if (!kind) {
    *error = controller.key + ": unknown kind \"" + Text(entry, "kind") +
             "\" (nvme, rst, ahci or usb_host)";
    return false;
  }
  controller.kind = *kind;
  controller.vendorId = static_cast<WORD>(Number(entry, "vendor_id"));
  controller.deviceId = static_cast<WORD>(Number(entry, "device_id"));
  controller.subsystemId = static_cast<DWORD>(Number(entry, "subsystem_id"));
  controller.revision = static_cast<BYTE>(Number(entry, "revision"));
  controller.classCode = static_cast<DWORD>(Number(entry, "class_code", 0x010802));
  controller.bus = static_cast<DWORD>(Number(entry, "bus"));
  controller.device = static_cast<DWORD>(Number(entry, "device"));
  controller.function = static_cast<DWORD>(Number(entry, "function"));
  controller.service = WideText(entry, "service", L"stornvme");
  controller.description = WideText(entry, "description", L"Standard NVM Express Controller");
  const json driver = entry.value("driver", json::object());
  controller.driver.provider = WideText(driver, "provider", L"Microsoft");
  controller.driver.manufacturer = WideText(driver, "manufacturer", controller.description);
  controller.driver.version = ParseDriverVersion(Text(driver, "version", "10.0.19041.1"));
  controller.driver.dateFileTime = ParseDriverDate(Text(driver, "date", "2006-06-21"));
  controller.model = entry.value("model", json());

  if (controller.kind == ControllerKind::UsbHost) {
    if (!ReadUsbDevices(entry, controller, topology, error)) return false;
  } else if (entry.contains("disks")) {
    const DiskAttachment attachment = controller.kind == ControllerKind::Nvme ? DiskAttachment::Nvme
                                      : controller.kind == ControllerKind::IntelRst
                                          ? DiskAttachment::IntelRst
                                          : DiskAttachment::Sata;
    int lun = 0;
    for (const json& d : entry["disks"]) {
      std::string key = controller.key + ".disk" + std::to_string(lun);
      if (!ReadDisk(d, controller.key, attachment, lun, key, topology, error)) return false;
      controller.diskKeys.push_back(key);
      ++lun;
    }
  }
  topology.controllers.push_back(std::move(controller));
  return true;
}

bool ReadVolumes(const json& machine, Topology& topology, std::string* error) {
  if (!machine.contains("volumes")) return true;
  for (const json& v : machine["volumes"]) {
    VolumeInfo volume;
    volume.diskNumber = static_cast<DWORD>(Number(v, "disk"));
    volume.partitionNumber = static_cast<DWORD>(Number(v, "partition", 1));
    const std::string letter = Text(v, "letter");
    if (letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0]))) {
      volume.letter = static_cast<WCHAR>(std::toupper(static_cast<unsigned char>(letter[0])));
    } else if (!letter.empty()) {
      *error = "volume letter \"" + letter + "\" is not a drive letter";
      return false;
    }
    const DiskInfo* disk = topology.FindDiskByNumber(volume.diskNumber);
    const bool partitionExists =
        disk != nullptr &&
        std::any_of(disk->partitions.begin(), disk->partitions.end(),
                    [&](const PartitionInfo& p) { return p.number == volume.partitionNumber; });
    if (!partitionExists) {
      *error = "volume on disk " + std::to_string(volume.diskNumber) + " partition " +
               std::to_string(volume.partitionNumber) + ": no such partition";
      return false;
    }
    if (volume.letter != 0 && topology.FindVolumeByLetter(volume.letter) != nullptr) {
      *error = "drive letter " + letter + " is used twice";
      return false;
    }
    volume.key = volume.letter != 0 ? std::string("volume.") + static_cast<char>(volume.letter)
                                    : "volume." + std::to_string(volume.diskNumber) + "." +
                                          std::to_string(volume.partitionNumber);
    // A volume's GUID is stable per disk and partition unless machine.json names one.
    volume.volumeGuid = json_util::ParseGuid(Text(v, "guid"))
                            .value_or(GUID{0x0F1A5000u + volume.diskNumber,
                                           0x0000,
                                           static_cast<WORD>(volume.partitionNumber),
                                           {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}});
    topology.volumes.push_back(volume);
  }
  std::stable_sort(topology.volumes.begin(), topology.volumes.end(),
                   [](const VolumeInfo& a, const VolumeInfo& b) {
                     if ((a.letter == 0) != (b.letter == 0)) return b.letter == 0;
                     return a.letter < b.letter;
                   });
  return true;
}

}  // namespace

std::optional<Topology> ReadTopology(const json& machine, std::string* error) {
  Topology topology;
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  if (machine.contains("pci")) {
    if (!machine["pci"].is_array()) {
      reason = "\"pci\" must be a list";
      return std::nullopt;
    }
    for (const json& entry : machine["pci"]) {
      if (!ReadController(entry, topology, &reason)) return std::nullopt;
    }
  }
  // Storage ports are numbered in PCI order, as the SCSI port driver does.
  DWORD port = 0;
  for (auto& controller : topology.controllers) {
    if (controller.kind != ControllerKind::UsbHost) controller.scsiPort = port++;
  }
  std::sort(topology.disks.begin(), topology.disks.end(),
            [](const DiskInfo& a, const DiskInfo& b) { return a.number < b.number; });
  if (!ReadVolumes(machine, topology, &reason)) return std::nullopt;
  return topology;
}

}  // namespace sim
