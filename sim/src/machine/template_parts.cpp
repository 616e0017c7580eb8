/*
 * Builds the JSON pieces that the machine templates are assembled from. BaseMachine gives the OS
 * facts, one drive, clock and ACPI tables. The other builders make controllers, disks, volumes and
 * drive models to push into its "pci" and "volumes" lists. Disks get a GPT layout with ids from
 * MadeGuid, so the same disk and partition numbers always yield the same texts. Builders that take
 * json by value return an altered copy. Nothing here checks that disk numbers, sector counts and
 * volume references agree; the caller keeps them consistent.
 */
#include "sim/template_parts.h"

#include <cstring>

#include "common/json_util.h"
#include "sim/os_facts.h"

namespace sim::template_parts {

using json_util::Hex;
using nlohmann::json;

namespace {
// GPT partition-type GUIDs written into each partition's "type": EFI system and MSR for the system
// disk's first two partitions, basic data for every data partition.
constexpr const char* kBasicDataType = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}";
constexpr const char* kEfiSystemType = "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}";
constexpr const char* kMsrType = "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}";
constexpr ULONGLONG kMiB = 1024 * 1024;

// Stable, distinct GUID texts for generated disks and partitions.
std::string MadeGuid(DWORD disk, DWORD part) {
  // The disk number goes in the first group and the partition number in the last, so different
  // pairs give different texts; partition 0 serves as the disk's own id. Example: disk 1,
  // partition 3 gives {5D150001-0000-4000-8000-000000F1A503}, 38 characters plus the terminator in
  // 40 bytes.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-0000-4000-8000-%012X}", 0x5D150000u + disk,
                0xF1A500u + part);
  return buffer;
}

// The id comes from the disk and the partition's own number, so renumbering a partition changes
// its id.
json Partition(DWORD disk, DWORD number, ULONGLONG offset, ULONGLONG size, const char* type) {
  return {{"number", number},
          {"offset", offset},
          {"size", size},
          {"type", type},
          {"id", MadeGuid(disk, number)}};
}

// Every generated disk is GPT with its id from MadeGuid(number, 0), and callers add "partitions";
// "system" is copied from spec, so only disks built with system set are marked.
json DiskBase(const DiskSpec& spec) {
  return {{"number", spec.number},
          {"vendor", spec.vendor},
          {"product", spec.product},
          {"revision", spec.revision},
          {"serial", spec.serial},
          {"sectors", spec.sectors},
          {"system", spec.system},
          {"partition_style", "gpt"},
          {"disk_id", MadeGuid(spec.number, 0)}};
}
}  // namespace

namespace {
// A table with only its ACPI header and checksum: enough for the signature list.
std::vector<BYTE> HeaderOnlyTable(const char (&signature)[5]) {
  // The table is 44 bytes, all zero except the header fields set below.
  std::vector<BYTE> table(44, 0);
  std::memcpy(table.data(), signature, 4);
  // The ACPI length field is 32-bit little-endian at offset 4; 44 fits in its low byte, so the
  // other three stay zero.
  table[4] = static_cast<BYTE>(table.size());
  table[8] = 1;
  // The OEM ID field is six bytes, so only the first six characters are copied, with no
  // terminator.
  std::memcpy(table.data() + 10, "FWRIGHT", 6);
  // The checksum byte at offset 9 is still zero while summing, so storing 0x100 minus the sum
  // makes all bytes add to zero modulo 256. A sum of 0 gives 0x100, which the cast turns into 0.
  BYTE sum = 0;
  for (BYTE b : table) sum = static_cast<BYTE>(sum + b);
  table[9] = static_cast<BYTE>(0x100 - sum);
  return table;
}

// Each table goes into machine.json as its signature plus its bytes as hex text.
json AcpiEntry(const char* signature, const std::vector<BYTE>& bytes) {
  return {{"signature", signature}, {"hex", json_util::BytesToHex(bytes.data(), bytes.size())}};
}
}  // namespace

json BaseMachine(const std::string& templateName) {
  // The MCFG bytes come from BuildMcfgTable, while APIC gets only a header.
  std::vector<BYTE> mcfg = BuildMcfgTable(0xE0000000ULL, 0, 255);
  // format 1 matches kMachineFormat, the format readers of machine.json take. "pci", "volumes" and
  // "faults" start empty for the template builders to fill, and "drives" maps letter C to drive_c.
  return {
      {"format", 1},
      {"template", templateName},
      {"os",
       {{"version",
         {{"major", 10},
          {"minor", 0},
          {"build", 19045},
          {"platform_id", 2},
          {"csd", ""},
          {"service_pack_major", 0},
          {"service_pack_minor", 0},
          {"suite_mask", "0x0100"},
          {"product_type", 1}}},
        {"ui_language", "0x0409"},
        {"ansi_code_page", 1252},
        {"os_64bit", true},
        {"wow64_process", true},
        {"computer_name", "FLASHWRIGHT-PC"},
        {"windows_directory", "C:\\Windows"},
        {"system_directory", "C:\\Windows\\system32"}}},
      {"program", {{"folder", "C:\\Program Files\\Flashwright\\"}, {"file", "Flashwright.exe"}}},
      {"drives", {{"C", "drive_c"}}},
      {"clock", {{"scale", 1.0}, {"time_zone_bias", 0}}},
      {"capture_debug", false},
      {"network_adapters", json::array({{{"name", "{7A3F1C52-0D1E-4B8A-9C11-3E5B2F6D8A01}"},
                                         {"description", "Intel(R) Ethernet Connection (7) I219-V"},
                                         {"friendly_name", "Ethernet"},
                                         {"mac", "00-1B-21-3A-4F-5C"},
                                         {"if_type", 6}}})},
      {"acpi_tables",
       json::array({AcpiEntry("APIC", HeaderOnlyTable("APIC")), AcpiEntry("MCFG", mcfg)})},
      {"pci", json::array()},
      {"volumes", json::array()},
      {"faults", json::array()},
  };
}

// Hex is given widths 4, 4, 8 and 2 for the four ids. Bus comes from spec, while device and
// function are always 0.
json NvmeController(const NvmeControllerSpec& spec) {
  json controller = {{"key", spec.key},
                     {"kind", "nvme"},
                     {"vendor_id", Hex(spec.vendorId, 4)},
                     {"device_id", Hex(spec.deviceId, 4)},
                     {"subsystem_id", Hex(spec.subsystemId, 8)},
                     {"revision", Hex(spec.revision, 2)},
                     {"class_code", "0x010802"},
                     {"bus", spec.bus},
                     {"device", 0},
                     {"function", 0},
                     {"service", spec.service},
                     {"description", spec.description},
                     {"driver",
                      {{"provider", "Microsoft"},
                       {"manufacturer", "Standard NVM Express Controller"},
                       {"version", "10.0.19041.1889"},
                       {"date", "2006-06-21"}}},
                     {"disks", json::array()}};
  // A null spec.model leaves the "model" key out altogether; DiscoveryMachine relies on this for
  // controllers with no simulated model.
  if (!spec.model.is_null()) controller["model"] = spec.model;
  return controller;
}

json SystemDisk(const DiskSpec& spec) {
  json disk = DiskBase(spec);
  // Layout in bytes with 512-byte sectors: EFI from 1 to 101 MiB, MSR from 101 to 117 MiB, then
  // Windows from 117 MiB up to 1 MiB before the end. Example: 1953525168 sectors give
  // 1000204886016 bytes and a Windows size of 1000204886016 − 122683392 − 1048576 = 1000081154048.
  // The disk must be larger than 118 MiB, or the unsigned subtraction wraps.
  const ULONGLONG total = spec.sectors * 512;
  const ULONGLONG windowsStart = 1 * kMiB + 100 * kMiB + 16 * kMiB;
  disk["partitions"] = json::array({
      Partition(spec.number, 1, 1 * kMiB, 100 * kMiB, kEfiSystemType),
      Partition(spec.number, 2, 101 * kMiB, 16 * kMiB, kMsrType),
      Partition(spec.number, 3, windowsStart, total - windowsStart - kMiB, kBasicDataType),
  });
  return disk;
}

json DataDisk(const DiskSpec& spec) {
  json disk = DiskBase(spec);
  const ULONGLONG total = spec.sectors * 512;
  // One partition starts at 1 MiB and leaves 1 MiB free at the end. For example, 1000215216
  // sectors (512110190592 bytes) give a partition of 512108093440 bytes. The disk must exceed 2
  // MiB.
  disk["partitions"] =
      json::array({Partition(spec.number, 1, 1 * kMiB, total - 2 * kMiB, kBasicDataType)});
  return disk;
}

// Names a partition by disk and partition number, as Volume('C', 0, 3) names SystemDisk's Windows
// partition on disk 0; nothing checks that the pair exists.
json Volume(char letter, DWORD disk, DWORD partition) {
  return {{"letter", std::string(1, letter)}, {"disk", disk}, {"partition", partition}};
}

// The drive's identity for its model; MakerSataModel reuses it and only changes kind to
// "qrx_sata".
json MakerDriveModel(const std::string& family, const std::string& model, const std::string& serial,
                     const std::string& revision, ULONGLONG sectors) {
  return {{"kind", "qrx_nvme"},
          {"family", family},
          {"model", model},
          {"serial", serial},
          {"firmwareRevision", revision},
          {"capacityBlocks", sectors}};
}

json Qc1200Controller(const std::string& key, DWORD bus, DWORD diskNumber) {
  // One sector count feeds both the model's capacityBlocks and the disk's sectors, so the two stay
  // equal.
  const ULONGLONG sectors = 1000215216;  // 512 GB
  json controller =
      NvmeController({.key = key,
                      .vendorId = 0x1FAB,
                      .deviceId = 0x4C22,
                      .subsystemId = 0x12001FAB,
                      .revision = 0x01,
                      .bus = bus,
                      .model = MakerDriveModel("QC1200", "QRX QC1200 512GB", "QC12A0000000001",
                                               "C1200R10", sectors)});
  controller["disks"].push_back(DataDisk({.number = diskNumber,
                                          .vendor = "NVMe",
                                          .product = "QRX QC1200 512GB",
                                          .revision = "C120",
                                          .serial = "QC12_A000_0000_0001.",
                                          .sectors = sectors}));
  return controller;
}

// The altered copy changes only service, description and driver, keeping key, ids, bus, model and
// disks as built; OfaMachine swaps it in by assignment.
json OfaDriver(json controller) {
  controller["service"] = "QrxNvme";
  controller["description"] = "QRX NVMe Controller";
  controller["driver"] = {{"provider", "QRX"},
                          {"manufacturer", "QRX"},
                          {"version", "1.5.1200.0"},
                          {"date", "2021-03-15"}};
  return controller;
}

// Unlike NvmeController, every id here is fixed text and the model is always of kind intel_rst;
// only key and bus vary.
json IntelRstController(const std::string& key, DWORD bus) {
  return {{"key", key},
          {"kind", "rst"},
          {"vendor_id", "0x8086"},
          {"device_id", "0x282A"},
          {"subsystem_id", "0x00008086"},
          {"revision", "0x00"},
          {"class_code", "0x010400"},
          {"bus", bus},
          {"device", 23},
          {"function", 0},
          {"service", "iaStorAC"},
          {"description", "Intel(R) Chipset SATA/PCIe RST Premium Controller"},
          {"driver",
           {{"provider", "Intel Corporation"},
            {"manufacturer", "Intel Corporation"},
            {"version", "17.9.1.1009"},
            {"date", "2020-06-05"}}},
          {"model", {{"kind", "intel_rst"}}},
          {"disks", json::array()}};
}

// A data disk with its own model attached; SataDisk does the same.
json IrstDisk(const DiskSpec& spec, json model) {
  json disk = DataDisk(spec);
  disk["model"] = std::move(model);
  return disk;
}

json ForeignSystemController(const std::string& key, DWORD bus) {
  const ULONGLONG sectors = 1953525168;  // 1 TB
  json controller = NvmeController({.key = key,
                                    .vendorId = 0x144D,
                                    .deviceId = 0xA808,
                                    .subsystemId = 0xA801144D,
                                    .revision = 0x00,
                                    .bus = bus,
                                    .model = {{"kind", "foreign_nvme"},
                                              {"model", "SAMSUNG MZVLB1T0HBLR-000L7"},
                                              {"serial", "S4EMNX0R123456"},
                                              {"firmwareRevision", "5M2QEXF7"},
                                              {"capacityBlocks", sectors}}});
  // Disk 0 is always the system disk with the EFI, MSR and Windows layout, which is why the
  // templates put C: on disk 0, partition 3.
  controller["disks"].push_back(SystemDisk({.number = 0,
                                            .vendor = "NVMe",
                                            .product = "SAMSUNG MZVLB1T0HBLR-000L7",
                                            .revision = "5M2Q",
                                            .serial = "0025_3881_9123_4567.",
                                            .sectors = sectors,
                                            .system = true}));
  return controller;
}

json IntelAhciController(const std::string& key, DWORD device) {
  return {{"key", key},
          {"kind", "ahci"},
          {"vendor_id", "0x8086"},
          {"device_id", "0xA352"},
          {"subsystem_id", "0x00008086"},
          {"revision", "0x10"},
          {"class_code", "0x010601"},
          {"bus", 0},
          {"device", device},
          {"function", 0},
          {"service", "storahci"},
          {"description", "Intel(R) 300 Series Chipset Family SATA AHCI Controller"},
          {"disks", json::array()}};
}

// IntelAhciController alone has no "model" key; this variant adds one of kind ahci.
json MakerAhciController(const std::string& key, DWORD device) {
  json controller = IntelAhciController(key, device);
  controller["model"] = {{"kind", "ahci"}};
  return controller;
}

json MakerSataModel(const std::string& family, const std::string& model, const std::string& serial,
                    const std::string& revision, ULONGLONG sectors) {
  json drive = MakerDriveModel(family, model, serial, revision, sectors);
  drive["kind"] = "qrx_sata";
  return drive;
}

json SataDisk(const DiskSpec& spec, json model) {
  json disk = DataDisk(spec);
  disk["model"] = std::move(model);
  return disk;
}

// The model repeats the spec's product, serial and revision, so the disk's texts and its model
// agree.
json ForeignSataDisk(const DiskSpec& spec) {
  return SataDisk(spec, {{"kind", "ata_disk"},
                         {"model", spec.product},
                         {"serial", spec.serial},
                         {"firmwareRevision", spec.revision}});
}

// Fixed xHCI ids at bus 0, device 20. `devices` is moved into "usb" together with the port count.
json UsbHostController(const std::string& key, DWORD ports, json devices) {
  return {{"key", key},
          {"kind", "usb_host"},
          {"vendor_id", "0x8086"},
          {"device_id", "0xA36D"},
          {"class_code", "0x0C0330"},
          {"bus", 0},
          {"device", 20},
          {"service", "USBXHCI"},
          {"description", "USB xHCI Compliant Host Controller"},
          {"usb", {{"ports", ports}, {"devices", std::move(devices)}}}};
}

}  // namespace sim::template_parts
