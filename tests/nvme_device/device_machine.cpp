#include "device_machine.h"

#include <filesystem>

#include "platform/debug_sink.h"
#include "platform/text.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/template_parts.h"
#include "sim/trace.h"
#include "test_machine.h"
#include "trace_records.h"

namespace device_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace parts = sim::template_parts;

json MakerController(const std::string& key, DWORD bus, DWORD diskNumber, DWORD maxTransfer) {
  json controller = parts::Qc1200Controller(key, bus, diskNumber);
  controller["model"]["family"] = "QC1100";
  controller["model"]["firmwareRevision"] = "Q1100R10";
  controller["model"]["max_transfer_length"] = maxTransfer;
  return controller;
}

// A further disk behind the Intel RST adapter, of `family`.
json IrstDisk(DWORD number, const std::string& family, int edition) {
  const ULONGLONG sectors = 1000215216;
  json model = parts::MakerDriveModel(family, "QRX " + family + " 512GB",
                                      family + "R000000000" + std::to_string(number),
                                      family.substr(1) + "R10", sectors);
  model["edition"] = edition;
  return parts::IrstDisk({.number = number,
                          .vendor = "NVMe",
                          .product = "QRX " + family + " 512GB",
                          .revision = "R100",
                          .serial = family + "_R000_0000_000" + std::to_string(number) + ".",
                          .sectors = sectors},
                         model);
}

void AddMakerControllers(json& machine) {
  for (json& controller : machine["pci"]) {
    if (controller.value("kind", "") != "rst") continue;
    controller["model"]["max_transfer_length"] = kIrstMaxTransfer;
    json& model = controller["disks"][0]["model"];
    model["family"] = "QC1100";
    model["firmwareRevision"] = "Q1100R10";
    controller["disks"].push_back(IrstDisk(kIrstQc1200Disk, "QC1200", 3));
    controller["disks"].push_back(IrstDisk(kIrstQc1700Disk, "QC1700", 0));
  }
  machine["pci"].push_back(MakerController(kInboxKey, 5, kInboxDisk, kInboxMaxTransfer));
  machine["pci"].push_back(
      parts::OfaDriver(MakerController(kOfaKey, 6, kOfaDisk, kOfaMaxTransfer)));
  // The maker's drive under another vendor's PCI identity: only its
  // Identify data tells it is the maker's.
  json relabelled = MakerController(kRelabelledKey, 7, kRelabelledDisk, kInboxMaxTransfer);
  relabelled["vendor_id"] = "0x1D97";
  relabelled["device_id"] = "0x2263";
  relabelled["subsystem_id"] = "0x22631D97";
  machine["pci"].push_back(relabelled);
  // A drive whose Identify data carries no vendor ID.
  json noVendor = MakerController(kNoVendorKey, 8, kNoVendorDisk, kInboxMaxTransfer);
  noVendor["model"]["identifyVendorId"] = 0;
  machine["pci"].push_back(noVendor);
}

const bool g_machineReady = [] {
  const fs::path folder =
      test_support::SelectMachine("irst", AddMakerControllers, "fw-device-tests");
  if (folder.empty()) return false;
  // The dump files land in the current directory.
  std::error_code ec;
  fs::current_path(folder, ec);
  return true;
}();

}  // namespace

DEVINST ControllerOf(const std::string& key) {
  const sim::ControllerInfo* controller = sim::Machine::Current().GetTopology().FindController(key);
  return controller == nullptr ? 0 : controller->devInst;
}

DEVINST DiskByNumber(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? 0 : disk->devInst;
}

std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes) {
  std::vector<BYTE> image(bytes);
  for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
  std::string trailer = revision;
  trailer.resize(8, ' ');
  std::copy(trailer.begin(), trailer.end(), image.end() - 8);
  return image;
}

void AddFault(const json& entry) {
  std::string error;
  auto rule = sim::FaultRule::FromJson(entry, &error);
  ASSERT_TRUE(rule) << error;
  sim::Machine::Current().GetFaults().Add(*rule);
}

void FailCommand(const std::string& deviceKey, BYTE opcode, int sct, int sc) {
  AddFault({{"kind", "nvme_status"},
            {"device", deviceKey},
            {"nvme_opcode", opcode},
            {"queue", "admin"},
            {"sct", sct},
            {"sc", sc},
            {"nth", 0}});
}

void DeviceTest::SetUp() {
  ASSERT_TRUE(g_machineReady);
  SetUsbMode(0);
  SetIrstMode(0);
  platform::debug::ClearCaptured();
  Mark();
}

void DeviceTest::TearDown() {
  device_.SetCloseEnable(1);
  device_.Close();
  SetUsbMode(0);
  SetIrstMode(0);
  sim::Machine::Current().GetFaults().Clear();
}

void DeviceTest::Mark() { window_.MoveToEnd(); }

std::vector<json> DeviceTest::Requests(const std::string& devicePrefix) const {
  std::vector<json> out;
  for (const json& record : window_.Records()) {
    if (record.value("type", "") != "io") continue;
    if (record.value("device", "").rfind(devicePrefix, 0) != 0) continue;
    out.push_back(record);
  }
  return out;
}

std::vector<json> DeviceTest::Decoded(const std::string& devicePrefix) const {
  std::vector<json> out;
  for (const json& record : Requests(devicePrefix)) {
    const json decoded = record.value("decoded", json());
    if (decoded.is_object() && decoded.contains("opcode")) out.push_back(decoded);
    if (decoded.is_object() && decoded.contains("commands")) {
      for (const json& command : decoded["commands"]) out.push_back(command);
    }
  }
  return out;
}

bool DeviceTest::Logged(const std::string& text) {
  for (const std::string& line : test_support::DebugLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

DWORD Hex(const json& decoded, const char* field) {
  const json value = decoded.value(field, json());
  if (value.is_string())
    return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 16));
  if (value.is_number()) return value.get<DWORD>();
  return 0xDEADBEEF;
}

}  // namespace device_test
