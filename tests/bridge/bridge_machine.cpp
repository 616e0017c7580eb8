#include "bridge_machine.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "sim/templates.h"

namespace bridge_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json BridgeDevice(int port, json model) {
  model["kind"] = "qrx_bridge";
  model["drive"] = {{"family", "QC1200"}, {"serial", "QC12U000000000" + std::to_string(port)},
                    {"model", "QRX QC1200 256GB"}, {"firmwareRevision", "C1200R10"},
                    {"capacityBlocks", 500118192}};
  const std::string revision = model.value("revision", std::string("2.01"));
  return {{"port", port}, {"vid", "0x03FC"}, {"pid", "0x2100"},
          {"serial", "QB21000000000" + std::to_string(port)}, {"bridge", "qrx"}, {"model", model},
          {"disk", {{"number", port}, {"vendor", "QRX"}, {"product", "QB2100 NVMe"},
                    {"revision", revision}, {"sectors", 500118192}, {"partition_style", "raw"}}}};
}

// Writes the machine before anything in the process loads one (building
// the description touches no machine).
const bool g_machineReady = [] {
  std::string pattern = (fs::temp_directory_path() / "fw-bridge-tests-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path folder = fs::path(pattern) / "machine";
  auto machine = sim::BuildTemplate("usb-qrx");
  if (!machine) return false;
  for (json& controller : (*machine)["pci"]) {
    if (controller.value("kind", "") != "usb_host") continue;
    controller["usb"]["ports"] = 8;
    json& devices = controller["usb"]["devices"];
    devices.push_back(BridgeDevice(kUnknownRevision, {{"revision", "3.00"}}));
    devices.push_back(BridgeDevice(kPadding, {{"link", "super_plus"}, {"u32_padding", true}}));
    devices.push_back(BridgeDevice(kSettings, {{"revision", "1.00"}, {"restart_ms", 500}}));
    devices.push_back(BridgeDevice(kJig, {}));
    devices.push_back(BridgeDevice(kStall, {{"stall_tunnel", true}}));
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream file(folder / "machine.json");
  file << machine->dump(2);
  if (!file) return false;
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  return true;
}();

}  // namespace

std::string DiskPath(int port) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(static_cast<DWORD>(port));
  return disk == nullptr ? std::string() : platform::WideToAnsi(disk->interfacePath);
}

std::string TraceDevice(int port) { return "usb0.port" + std::to_string(port) + ".disk"; }

void BridgeTest::SetUp() {
  ASSERT_TRUE(g_machineReady);
  platform::debug::ClearCaptured();
  ASSERT_EQ(handle_.open(DiskPath(port_)), 0) << DiskPath(port_);
  Mark();
}

void BridgeTest::TearDown() {
  sim::Machine::Current().GetFaults().Clear();
  (void)handle_.close();
}

void BridgeTest::Mark() { mark_ = sim::Machine::Current().GetTrace().Records().size(); }

std::vector<json> BridgeTest::Requests() const {
  const auto records = sim::Machine::Current().GetTrace().Records();
  std::vector<json> out;
  for (std::size_t i = mark_; i < records.size(); ++i) {
    if (records[i].value("type", "") == "io" && records[i].value("device", "") == TraceDevice(port_)) {
      out.push_back(records[i]);
    }
  }
  return out;
}

std::vector<std::string> BridgeTest::Cdbs() const {
  std::vector<std::string> out;
  for (const json& request : Requests()) {
    const json& decoded = request.value("decoded", json::object());
    out.push_back(decoded.is_object() ? decoded.value("cdb", std::string()) : std::string());
  }
  return out;
}

std::vector<std::string> BridgeTest::LogLines() {
  std::vector<std::string> out;
  for (const auto& record : platform::debug::Captured()) out.push_back(platform::WideToAnsi(record.text));
  return out;
}

uint32_t RecordField(const json& request, std::size_t offset, std::size_t width) {
  const std::string hex = request.value("in", std::string());
  uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = 2 * (offset + i);
    if (at + 2 > hex.size()) return 0;
    value |= static_cast<uint32_t>(std::stoul(hex.substr(at, 2), nullptr, 16)) << (8 * i);
  }
  return value;
}

}  // namespace bridge_test
