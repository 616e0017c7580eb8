// The built-in machine templates. To add one: write a builder from the parts
// in template_parts.h and list it in Templates().
#include "sim/templates.h"

#include <array>

#include "sim/template_parts.h"

namespace sim {
namespace {

using nlohmann::json;
using namespace template_parts;

json DefaultMachine() {
  json machine = BaseMachine("default");
  machine["pci"].push_back(ForeignSystemController("nvme0", 1));
  machine["pci"].push_back(Qc1200Controller("nvme1", 2, 1));
  machine["volumes"].push_back(Volume('C', 0, 3));
  machine["volumes"].push_back(Volume('D', 1, 1));
  return machine;
}

json ForeignOnlyMachine() {
  json machine = BaseMachine("foreign-only");
  machine["pci"].push_back(ForeignSystemController("nvme0", 1));
  machine["volumes"].push_back(Volume('C', 0, 3));
  return machine;
}

// The maker's USB-to-NVMe bridge (QB2100, firmware revision 2.01) with a
// 256 GB QC1200 drive behind it.
json Qb2100Bridge() {
  return {{"kind", "qrx_bridge"},
          {"product", "QB2100"},
          {"revision", "2.01"},
          {"drive",
           {{"family", "QC1200"},
            {"serial", "QC12U0000000001"},
            {"model", "QRX QC1200 256GB"},
            {"firmwareRevision", "C1200R10"},
            {"capacityBlocks", 500118192}}}};
}

// The QB2100 bridge on the first port of an xHCI controller.
json UsbQrxMachine() {
  json machine = BaseMachine("usb-qrx");
  machine["pci"].push_back(ForeignSystemController("nvme0", 1));
  const ULONGLONG sectors = 500118192;  // 256 GB
  json disk = {{"number", 1},        {"vendor", "QRX"},    {"product", "QB2100 NVMe"},
               {"revision", "2.01"}, {"sectors", sectors}, {"partition_style", "raw"}};
  json device = {{"port", 1},
                 {"vid", "0x03FC"},
                 {"pid", "0x2100"},
                 {"serial", "QB2100000000A1"},
                 {"manufacturer", "QRX"},
                 {"product", "QB2100 USB to NVMe"},
                 {"bridge", "qrx"},
                 {"model", Qb2100Bridge()},
                 {"disk", disk}};
  machine["pci"].push_back(UsbHostController("usb0", 4, json::array({device})));
  machine["volumes"].push_back(Volume('C', 0, 3));
  return machine;
}

// A vendor's USB-to-NVMe bridge with a QC1200 drive behind it, alone on the
// first port of an xHCI controller. `inquiry` holds the disk's INQUIRY texts
// (vendor, product, revision), which also name the disk's device instance.
json VendorBridgeMachine(const std::string& name, const std::string& kind, const char* vid,
                         const char* pid, const std::string& serial,
                         const std::array<std::string, 3>& inquiry) {
  json machine = BaseMachine(name);
  machine["pci"].push_back(ForeignSystemController("nvme0", 1));
  const ULONGLONG sectors = 500118192;  // 256 GB
  json bridge = {
      {"kind", kind},
      {"inquiry", {{"vendor", inquiry[0]}, {"product", inquiry[1]}, {"revision", inquiry[2]}}},
      {"drive",
       {{"family", "QC1200"},
        {"serial", "QC12U0000000002"},
        {"model", "QRX QC1200 256GB"},
        {"firmwareRevision", "C1200R10"},
        {"capacityBlocks", sectors}}}};
  json disk = {{"number", 1},           {"vendor", inquiry[0]},
               {"product", inquiry[1]}, {"revision", inquiry[2]},
               {"sectors", sectors},    {"partition_style", "raw"}};
  json device = {{"port", 1},
                 {"vid", vid},
                 {"pid", pid},
                 {"serial", serial},
                 {"product", "USB to NVMe"},
                 {"bridge", kind.substr(0, kind.find('_'))},
                 {"model", bridge},
                 {"disk", disk}};
  machine["pci"].push_back(UsbHostController("usb0", 4, json::array({device})));
  machine["volumes"].push_back(Volume('C', 0, 3));
  return machine;
}

json UsbAsmediaMachine() {
  return VendorBridgeMachine("usb-asmedia", "asmedia_bridge", "0x174C", "0x2362",
                             "MSFT30AA0000000000001", {"ASMT", "2362 NVMe", "0"});
}

json UsbJmicronMachine() {
  return VendorBridgeMachine("usb-jmicron", "jmicron_bridge", "0x152D", "0x0583", "DD564198838A0",
                             {"JMicron", "Tech", "0204"});
}

// The default machine's QC1200 under the maker's OFA miniport.
json OfaMachine() {
  json machine = DefaultMachine();
  machine["template"] = "ofa";
  for (json& controller : machine["pci"]) {
    if (controller.value("key", "") == "nvme1") controller = OfaDriver(controller);
  }
  return machine;
}

// An Intel RST controller with a QC1200 (path 0, D:) and a QC1500 (path 1,
// E:) behind it, beside the other vendor's NVMe system drive.
json IrstMachine() {
  json machine = BaseMachine("irst");
  machine["pci"].push_back(ForeignSystemController("nvme0", 1));
  json rst = IntelRstController("rst0", 0);
  const ULONGLONG qc1200Sectors = 1000215216;  // 512 GB
  const ULONGLONG qc1500Sectors = 2000409264;  // 1 TB
  rst["disks"].push_back(IrstDisk(
      {.number = 1,
       .vendor = "NVMe",
       .product = "QRX QC1200 512GB",
       .revision = "C120",
       .serial = "QC12_R000_0000_0001.",
       .sectors = qc1200Sectors},
      MakerDriveModel("QC1200", "QRX QC1200 512GB", "QC12R0000000001", "C1200R10", qc1200Sectors)));
  rst["disks"].push_back(IrstDisk(
      {.number = 2,
       .vendor = "NVMe",
       .product = "QRX QC1500 1TB",
       .revision = "C150",
       .serial = "QC15_R000_0000_0002.",
       .sectors = qc1500Sectors},
      MakerDriveModel("QC1500", "QRX QC1500 1TB", "QC15R0000000002", "C1500R10", qc1500Sectors)));
  machine["pci"].push_back(rst);
  machine["volumes"].push_back(Volume('C', 0, 3));
  machine["volumes"].push_back(Volume('D', 1, 1));
  machine["volumes"].push_back(Volume('E', 2, 1));
  return machine;
}

json NoMcfgMachine() {
  json machine = DefaultMachine();
  machine["template"] = "no-mcfg";
  json& tables = machine["acpi_tables"];
  for (std::size_t i = tables.size(); i-- > 0;) {
    if (tables[i].value("signature", "") == "MCFG") tables.erase(i);
  }
  return machine;
}

// A plain USB storage device: its disk answers the disk class's requests;
// `model` is the bridge behind it, if it has one the machine simulates.
json UsbDisk(DWORD port, const char* vid, const char* pid, const std::string& bridge, json model,
             DWORD number, const std::string& vendor, const std::string& product) {
  json device = {{"port", port},
                 {"vid", vid},
                 {"pid", pid},
                 {"serial", "USBSERIAL0000" + std::to_string(port)},
                 {"product", product},
                 {"bridge", bridge},
                 {"disk",
                  {{"number", number},
                   {"vendor", vendor},
                   {"product", product},
                   {"revision", "2.01"},
                   {"sectors", 500118192},
                   {"partition_style", "raw"}}}};
  if (!model.is_null()) device["model"] = std::move(model);
  return device;
}

json PlainDataDisk(DWORD number, const std::string& vendor, const std::string& product,
                   ULONGLONG sectors) {
  return DataDisk({.number = number,
                   .vendor = vendor,
                   .product = product,
                   .revision = "1.0",
                   .serial = "SN" + std::to_string(number),
                   .sectors = sectors});
}

// The default machine with every kind of storage the drive scans tell apart:
//   nvme_4c21  the maker's 4C21 controller, disk 2, E:
//   nvme_data  another vendor's data disk 3, no drive letter
//   nvme_empty an NVMe controller without a disk
//   ahci0      an Intel AHCI controller with SATA disk 4 (no RST)
//   rst0       an Intel RST controller with disks 5 and 6 (no drives behind)
//   usb0       port 1: the maker's QB2100 bridge (disk 7); port 2: ASMedia
//              VID_174C&PID_2362 (disk 8); port 3: JMicron VID_152D&PID_0583
//              with a disk ID that names no bridge (disk 9); port 4: a disk
//              named QB2100 whose bridge does not answer (disk 10); port 5: a
//              plain USB stick (disk 11)
json DiscoveryMachine() {
  json machine = DefaultMachine();
  machine["template"] = "discovery";
  json& pci = machine["pci"];
  json maker = Qc1200Controller("nvme_4c21", 3, 2);
  maker["device_id"] = "0x4C21";
  maker["disks"] = json::array({PlainDataDisk(2, "NVMe", "QRX QC1100 512GB", 1000215216)});
  pci.push_back(maker);

  json data = NvmeController({.key = "nvme_data",
                              .vendorId = 0x15B7,
                              .deviceId = 0x5009,
                              .subsystemId = 0x500915B7,
                              .revision = 0x01,
                              .bus = 4,
                              .model = json()});
  data["disks"].push_back(PlainDataDisk(3, "NVMe", "WD Blue SN550", 1000215216));
  pci.push_back(data);
  pci.push_back(NvmeController({.key = "nvme_empty",
                                .vendorId = 0x1C5C,
                                .deviceId = 0x1327,
                                .subsystemId = 0x00001C5C,
                                .revision = 0x01,
                                .bus = 5,
                                .model = json()}));

  json ahci = IntelAhciController("ahci0", 18);
  ahci["disks"].push_back(PlainDataDisk(4, "", "ST1000DM010-2EP102", 1953525168));
  pci.push_back(ahci);
  json rst = IntelRstController("rst0", 0);
  rst["disks"].push_back(PlainDataDisk(5, "NVMe", "QRX QC1200 512GB", 1000215216));
  rst["disks"].push_back(PlainDataDisk(6, "NVMe", "INTEL SSDPEKNW512G8", 1000215216));
  pci.push_back(rst);

  pci.push_back(UsbHostController(
      "usb0", 8,
      json::array({
          UsbDisk(1, "0x03FC", "0x2100", "qrx", Qb2100Bridge(), 7, "QRX", "QB2100 NVMe"),
          UsbDisk(2, "0x174C", "0x2362", "asmedia", nullptr, 8, "ASMT", "2362 External"),
          UsbDisk(3, "0x152D", "0x0583", "jmicron", nullptr, 9, "Generic", "External SSD"),
          UsbDisk(4, "0x1234", "0x5678", "", nullptr, 10, "QRX", "QB2100 NVMe"),
          UsbDisk(5, "0x0781", "0x5567", "", nullptr, 11, "SanDisk", "Cruzer Blade"),
      })));
  machine["volumes"].push_back(Volume('E', 2, 1));
  return machine;
}

// The default machine with the maker's SATA drives on an AHCI controller:
//   port 0  a QC1300 drive, disk 2, E:
//   port 1  a QC1200 SATA drive, disk 3, no drive letter
//   port 2  another vendor's SATA disk 4
json SataMachine() {
  json machine = DefaultMachine();
  machine["template"] = "sata";
  const ULONGLONG sectors = 500118192;  // 256 GB
  json ahci = MakerAhciController("ahci0", 23);
  ahci["disks"].push_back(SataDisk(
      {.number = 2,
       .vendor = "",
       .product = "QUENRIX QC1300 256GB",
       .revision = "S1300R10",
       .serial = "QC13S0000000001",
       .sectors = sectors},
      MakerSataModel("QC1300", "QUENRIX QC1300 256GB", "QC13S0000000001", "S1300R10", sectors)));
  ahci["disks"].push_back(SataDisk(
      {.number = 3,
       .vendor = "",
       .product = "QUENRIX QC1200 256GB",
       .revision = "S1200R10",
       .serial = "QC12S0000000001",
       .sectors = sectors},
      MakerSataModel("QC1200", "QUENRIX QC1200 256GB", "QC12S0000000001", "S1200R10", sectors)));
  ahci["disks"].push_back(ForeignSataDisk({.number = 4,
                                           .vendor = "",
                                           .product = "ST1000DM010-2EP102",
                                           .revision = "CC46",
                                           .serial = "Z9A1B2C3",
                                           .sectors = 1953525168}));
  machine["pci"].push_back(ahci);
  machine["volumes"].push_back(Volume('E', 2, 1));
  return machine;
}

}  // namespace

const std::vector<MachineTemplate>& Templates() {
  static const std::vector<MachineTemplate> templates = {
      {"default", "a QC1200 NVMe drive (D:) beside another vendor's NVMe system drive (C:)",
       DefaultMachine},
      {"foreign-only", "only another vendor's NVMe system drive (C:)", ForeignOnlyMachine},
      {"no-mcfg", "the default machine without an ACPI MCFG table", NoMcfgMachine},
      {"usb-qrx", "the maker's USB bridge (QB2100) with a QC1200 drive behind it", UsbQrxMachine},
      {"ofa", "the default machine with its QC1200 under the maker's OFA miniport (QrxNvme)",
       OfaMachine},
      {"irst", "an Intel RST controller with a QC1200 and a QC1500 behind it, and a system drive",
       IrstMachine},
      {"usb-asmedia", "an ASMedia USB bridge (ASM2362) with a QC1200 drive behind it",
       UsbAsmediaMachine},
      {"usb-jmicron", "a JMicron USB bridge (JMS583) with a QC1200 drive behind it",
       UsbJmicronMachine},
      {"discovery",
       "the default machine with more NVMe controllers, AHCI, Intel RST, USB bridges and a USB "
       "stick",
       DiscoveryMachine},
      {"sata", "the default machine with a QC1300 and a QC1200 SATA drive on an AHCI controller",
       SataMachine},
  };
  return templates;
}

std::optional<json> BuildTemplate(const std::string& name) {
  for (const auto& entry : Templates()) {
    if (entry.name == name) return entry.build();
  }
  return std::nullopt;
}

}  // namespace sim
