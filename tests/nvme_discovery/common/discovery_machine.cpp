#include "discovery_machine.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/debug_sink.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/templates.h"
#include "sim/trace.h"

namespace discovery_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json GptDataDisk(int number, const std::string& vendor, const std::string& product, unsigned long long sectors) {
  return {{"number", number}, {"vendor", vendor}, {"product", product}, {"revision", "1.0"},
          {"serial", "SN" + std::to_string(number)}, {"sectors", sectors}, {"partition_style", "gpt"},
          {"disk_id", "{5D150000-0000-4000-8000-0000000000" + std::to_string(10 + number) + "}"},
          {"partitions", json::array({{{"number", 1}, {"offset", 1048576}, {"size", 1048576 * 64},
                                        {"type", "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}"},
                                        {"id", "{5D150000-0000-4000-8000-0000000001" + std::to_string(10 + number) +
                                                   "}"}}})}};
}

json Controller(const std::string& key, const std::string& kind, const char* vendor, const char* device,
                const char* classCode, int bus, const std::string& description, json disks) {
  return {{"key", key}, {"kind", kind}, {"vendor_id", vendor}, {"device_id", device},
          {"subsystem_id", "0x00000000"}, {"revision", "0x01"}, {"class_code", classCode}, {"bus", bus},
          {"device", 0}, {"function", 0}, {"service", kind == "nvme" ? "stornvme" : "iaStorAC"},
          {"description", description}, {"disks", std::move(disks)}};
}

json UsbDisk(int port, const char* vid, const char* pid, const std::string& bridge, json model, int number,
             const std::string& vendor, const std::string& product) {
  json device = {{"port", port}, {"vid", vid}, {"pid", pid}, {"serial", "USBSERIAL0000" + std::to_string(port)},
                 {"product", product}, {"bridge", bridge},
                 {"disk", {{"number", number}, {"vendor", vendor}, {"product", product}, {"revision", "2.01"},
                           {"sectors", 500118192}, {"partition_style", "raw"}}}};
  if (!model.is_null()) device["model"] = std::move(model);
  return device;
}

void AddHardware(json& machine) {
  json& pci = machine["pci"];
  json maker = pci[1];  // the default template's QC1200 controller, as a 4C21
  maker["key"] = "nvme_4c21";
  maker["device_id"] = "0x4C21";
  maker["bus"] = 3;
  maker["disks"] = json::array({GptDataDisk(2, "NVMe", "QRX QC1100 512GB", 1000215216)});
  pci.push_back(maker);
  pci.push_back(Controller("nvme_data", "nvme", "0x15B7", "0x5009", "0x010802", 4, "Standard NVM Express Controller",
                           json::array({GptDataDisk(3, "NVMe", "WD Blue SN550", 1000215216)})));
  pci.push_back(Controller("nvme_empty", "nvme", "0x1C5C", "0x1327", "0x010802", 5,
                           "Standard NVM Express Controller", json::array()));
  pci.push_back(Controller("ahci0", "ahci", "0x8086", "0xA352", "0x010601", 0,
                           "Intel(R) 300 Series Chipset Family SATA AHCI Controller",
                           json::array({GptDataDisk(4, "", "ST1000DM010-2EP102", 1953525168)})));
  pci.push_back(Controller("rst0", "rst", "0x8086", "0x2822", "0x010400", 0,
                           "Intel(R) Chipset SATA/PCIe RST Premium Controller",
                           json::array({GptDataDisk(5, "NVMe", "QRX QC1200 512GB", 1000215216),
                                        GptDataDisk(6, "NVMe", "INTEL SSDPEKNW512G8", 1000215216)})));

  const json qrxModel = {{"kind", "qrx_bridge"}, {"product", "QB2100"}, {"revision", "2.01"},
                         {"drive", {{"family", "QC1200"}, {"serial", "QC12U0000000001"},
                                    {"model", "QRX QC1200 256GB"}, {"firmwareRevision", "C1200R10"},
                                    {"capacityBlocks", 500118192}}}};
  json devices = json::array({
      UsbDisk(1, "0x03FC", "0x2100", "qrx", qrxModel, 7, "QRX", "QB2100 NVMe"),
      UsbDisk(2, "0x174C", "0x2362", "asmedia", nullptr, 8, "ASMT", "2362 External"),
      UsbDisk(3, "0x152D", "0x0583", "jmicron", nullptr, 9, "Generic", "External SSD"),
      UsbDisk(4, "0x1234", "0x5678", "", nullptr, 10, "QRX", "QB2100 NVMe"),
      UsbDisk(5, "0x0781", "0x5567", "", nullptr, 11, "SanDisk", "Cruzer Blade"),
  });
  pci.push_back({{"key", "usb0"}, {"kind", "usb_host"}, {"vendor_id", "0x8086"}, {"device_id", "0xA36D"},
                 {"class_code", "0x0C0330"}, {"bus", 0}, {"device", 20}, {"service", "USBXHCI"},
                 {"description", "USB xHCI Compliant Host Controller"},
                 {"usb", {{"ports", 8}, {"devices", devices}}}});
  machine["volumes"].push_back({{"letter", "E"}, {"disk", 2}, {"partition", 1}});
  // Letters that GetLogicalDrives reports are the mapped drives.
  machine["drives"]["D"] = "drive_d";
  machine["drives"]["E"] = "drive_e";
}

std::size_t g_traceMark = 0;

}  // namespace

bool PrepareMachine(const std::function<void(json&)>& mutate) {
  std::string pattern = (fs::temp_directory_path() / "fw-discovery-tests-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path folder = fs::path(pattern) / "machine";
  auto machine = sim::BuildTemplate("default");
  if (!machine) return false;
  AddHardware(*machine);
  if (mutate) mutate(*machine);
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream file(folder / "machine.json");
  file << machine->dump(2);
  file.close();
  if (!file) return false;
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  return true;
}

DEVINST Node(const std::string& deviceKey) {
  sim::DeviceTree& tree = sim::Machine::Current().Devices();
  for (DWORD devInst : tree.PresentInOrder()) {
    if (tree.Find(devInst)->deviceKey == deviceKey) return devInst;
  }
  return 0;
}

void MarkTrace() { g_traceMark = sim::Machine::Current().GetTrace().Records().size(); }

std::vector<json> TraceSinceMark() {
  auto records = sim::Machine::Current().GetTrace().Records();
  if (g_traceMark >= records.size()) return {};
  return {records.begin() + static_cast<std::ptrdiff_t>(g_traceMark), records.end()};
}

void ClearLog() { platform::debug::ClearCaptured(); }

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  for (const auto& record : platform::debug::Captured()) lines.push_back(platform::ToUtf8(record.text));
  return lines;
}

int CountLines(const std::string& text) {
  int count = 0;
  for (const std::string& line : LogLines()) count += line == text ? 1 : 0;
  return count;
}

}  // namespace discovery_test
