// The built-in machine templates. To add one: write a builder from the parts
// in template_parts.h and list it in Templates().
#include "sim/templates.h"

#include "template_parts.h"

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
// QC1200 drive behind it, on the first port of an xHCI controller.
json UsbQrxMachine() {
  json machine = BaseMachine("usb-qrx");
  machine["pci"].push_back(ForeignSystemController("nvme0", 1));
  const ULONGLONG sectors = 500118192;  // 256 GB
  json bridge = {{"kind", "qrx_bridge"}, {"product", "QB2100"}, {"revision", "2.01"},
                 {"drive", {{"family", "QC1200"}, {"serial", "QC12U0000000001"},
                            {"model", "QRX QC1200 256GB"}, {"firmwareRevision", "C1200R10"},
                            {"capacityBlocks", sectors}}}};
  json disk = {{"number", 1}, {"vendor", "QRX"}, {"product", "QB2100 NVMe"}, {"revision", "2.01"},
               {"sectors", sectors}, {"partition_style", "raw"}};
  json device = {{"port", 1}, {"vid", "0x03FC"}, {"pid", "0x2100"}, {"serial", "QB2100000000A1"},
                 {"manufacturer", "QRX"}, {"product", "QB2100 USB to NVMe"}, {"bridge", "qrx"},
                 {"model", bridge}, {"disk", disk}};
  machine["pci"].push_back({{"key", "usb0"}, {"kind", "usb_host"}, {"vendor_id", "0x8086"},
                            {"device_id", "0xA36D"}, {"class_code", "0x0C0330"}, {"bus", 0},
                            {"device", 20}, {"service", "USBXHCI"},
                            {"description", "USB xHCI Compliant Host Controller"},
                            {"usb", {{"ports", 4}, {"devices", json::array({device})}}}});
  machine["volumes"].push_back(Volume('C', 0, 3));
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

}  // namespace

const std::vector<MachineTemplate>& Templates() {
  static const std::vector<MachineTemplate> templates = {
      {"default", "a QC1200 NVMe drive (D:) beside another vendor's NVMe system drive (C:)",
       DefaultMachine},
      {"foreign-only", "only another vendor's NVMe system drive (C:)", ForeignOnlyMachine},
      {"no-mcfg", "the default machine without an ACPI MCFG table", NoMcfgMachine},
      {"usb-qrx", "the maker's USB bridge (QB2100) with a QC1200 drive behind it", UsbQrxMachine},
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
