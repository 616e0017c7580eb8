// Pieces the built-in templates are assembled from, so that a new template
// is a few lines: an OS section, controllers, disks with partitions, volumes.
#pragma once

#include "sim/api.h"

#include <string>

#include <nlohmann/json.hpp>

#include "win/types.h"

namespace sim::template_parts {

// The machine without hardware: OS facts, drive C: on drive_c, the clock,
// one network adapter and the ACPI tables (MCFG included).
[[nodiscard]] SIM_API nlohmann::json BaseMachine(const std::string& templateName);

struct NvmeControllerSpec {
  std::string key;
  WORD vendorId;
  WORD deviceId;
  DWORD subsystemId;
  BYTE revision;
  DWORD bus;
  std::string service = "stornvme";
  std::string description = "Standard NVM Express Controller";
  nlohmann::json model;  // null: a controller whose drive the machine does not simulate
};
[[nodiscard]] SIM_API nlohmann::json NvmeController(const NvmeControllerSpec& spec);

struct DiskSpec {
  DWORD number;
  std::string vendor;
  std::string product;
  std::string revision;
  std::string serial;
  ULONGLONG sectors;
  bool system = false;
};
// A GPT disk: the system layout (EFI, MSR, Windows) or one data partition.
[[nodiscard]] SIM_API nlohmann::json SystemDisk(const DiskSpec& spec);
[[nodiscard]] SIM_API nlohmann::json DataDisk(const DiskSpec& spec);

[[nodiscard]] SIM_API nlohmann::json Volume(char letter, DWORD disk, DWORD partition);

// A "qrx_nvme" model object: family, Identify MN / SN, factory revision, size.
[[nodiscard]] SIM_API nlohmann::json MakerDriveModel(const std::string& family,
                                                     const std::string& model,
                                                     const std::string& serial,
                                                     const std::string& revision,
                                                     ULONGLONG sectors);
// The QC1200 drive the maker's templates use, and the other vendor's system drive.
[[nodiscard]] SIM_API nlohmann::json Qc1200Controller(const std::string& key, DWORD bus,
                                                      DWORD diskNumber);
// A controller entry moved under the maker's OFA miniport ("QrxNvme").
[[nodiscard]] SIM_API nlohmann::json OfaDriver(nlohmann::json controller);
// An Intel RST controller (iaStorAC); its NVMe drives are its disks, each
// with a model object (IrstDisk).
[[nodiscard]] SIM_API nlohmann::json IntelRstController(const std::string& key, DWORD bus);
[[nodiscard]] SIM_API nlohmann::json IrstDisk(const DiskSpec& spec, nlohmann::json model);
[[nodiscard]] SIM_API nlohmann::json ForeignSystemController(const std::string& key, DWORD bus);
// An Intel AHCI SATA controller (storahci) on bus 0; its disks are plain SATA disks.
[[nodiscard]] SIM_API nlohmann::json IntelAhciController(const std::string& key, DWORD device);
// The same controller when some of its ports hold the maker's SATA drives
// (model kind "ahci"); each such disk carries its drive (SataDisk).
[[nodiscard]] SIM_API nlohmann::json MakerAhciController(const std::string& key, DWORD device);
// A "qrx_sata" model object: family, model and serial texts, factory revision, size.
[[nodiscard]] SIM_API nlohmann::json MakerSataModel(const std::string& family,
                                                    const std::string& model,
                                                    const std::string& serial,
                                                    const std::string& revision, ULONGLONG sectors);
// A data disk on an AHCI port with the drive behind it.
[[nodiscard]] SIM_API nlohmann::json SataDisk(const DiskSpec& spec, nlohmann::json model);
// Another vendor's SATA disk on a port of the maker's AHCI controller: its
// drive ("ata_disk") has the disk's product, serial and revision.
[[nodiscard]] SIM_API nlohmann::json ForeignSataDisk(const DiskSpec& spec);
// An Intel xHCI controller on bus 0 with `ports` root hub ports and the
// given USB devices plugged in.
[[nodiscard]] SIM_API nlohmann::json UsbHostController(const std::string& key, DWORD ports,
                                                       nlohmann::json devices);

}  // namespace sim::template_parts
