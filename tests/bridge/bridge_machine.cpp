/*
 * Builds the "usb-qrx" machine every bridge test shares and gives each test an open handle on its
 * port's disk plus a view of that disk's trace records. A static initializer adds six more bridges
 * to the template's USB host before any machine loads. SetUp opens the disk whose number equals
 * the test's port and then marks the trace window, so Requests and Cdbs see only the "io" records
 * of that disk written afterwards. TearDown clears the machine's fault rules, so one test's
 * injected errors reach no later test.
 */
#include "bridge_machine.h"

#include "platform/text.h"
#include "test_machine.h"
#include "trace_records.h"

namespace bridge_test {
namespace {

using nlohmann::json;

// Every bridge carries the same drive; the port number ends both serials. The disk's INQUIRY
// revision comes from the model's "revision", or "2.01" when the model gives none, so port 2
// reports "3.00". The disk number is set to the port, and DiskPath depends on that.
json BridgeDevice(int port, json model) {
  model["kind"] = "qrx_bridge";
  model["drive"] = {{"family", "QC1200"},
                    {"serial", "QC12U000000000" + std::to_string(port)},
                    {"model", "QRX QC1200 256GB"},
                    {"firmwareRevision", "C1200R10"},
                    {"capacityBlocks", 500118192}};
  const std::string revision = model.value("revision", std::string("2.01"));
  return {{"port", port},
          {"vid", "0x03FC"},
          {"pid", "0x2100"},
          {"serial", "QB21000000000" + std::to_string(port)},
          {"bridge", "qrx"},
          {"model", model},
          {"disk",
           {{"number", port},
            {"vendor", "QRX"},
            {"product", "QB2100 NVMe"},
            {"revision", revision},
            {"sectors", 500118192},
            {"partition_style", "raw"}}}};
}

// Writes the machine before anything in the process loads one (building
// the description touches no machine).
const bool g_machineReady =
    !test_support::SelectMachine(
         "usb-qrx",
         [](json& machine) {
           json* host = test_support::UsbHost(machine);
           // Without a USB host the lambda returns having added no bridge.
           if (host == nullptr) return;
           (*host)["usb"]["ports"] = 8;
           json& devices = (*host)["usb"]["devices"];
           devices.push_back(BridgeDevice(kUnknownRevision, {{"revision", "3.00"}}));
           devices.push_back(
               BridgeDevice(kPadding, {{"link", "super_plus"}, {"u32_padding", true}}));
           devices.push_back(BridgeDevice(kSettings, {{"revision", "1.00"}, {"restart_ms", 500}}));
           devices.push_back(BridgeDevice(kJig, {}));
           devices.push_back(BridgeDevice(kStall, {{"stall_tunnel", true}}));
           devices.push_back(BridgeDevice(kSmallTransfers, {{"max_transfer", 0x1000}}));
         },
         "fw-bridge-tests")
         .empty();

}  // namespace

// Returns an empty string when no disk has that number; SetUp's open then fails, and its message
// prints that empty path.
std::string DiskPath(int port) {
  const sim::DiskInfo* disk =
      sim::Machine::Current().GetTopology().FindDiskByNumber(static_cast<DWORD>(port));
  return disk == nullptr ? std::string() : platform::WideToAnsi(disk->interfacePath);
}

// Requests and fault rules both match devices by this exact name, so it must follow the trace's
// naming.
std::string TraceDevice(int port) { return "usb0.port" + std::to_string(port) + ".disk"; }

void BridgeTest::SetUp() {
  // The debug capture is cleared before the open, so LogLines includes what opening logged. Mark
  // comes after the open, so the open's own requests are not counted.
  ASSERT_TRUE(g_machineReady);
  ASSERT_TRUE(working_.Entered());
  platform::debug::ClearCaptured();
  ASSERT_EQ(handle_.open(DiskPath(port_)), 0) << DiskPath(port_);
  Mark();
}

void BridgeTest::TearDown() {
  sim::Machine::Current().GetFaults().Clear();
  (void)handle_.close();
}

void BridgeTest::Mark() { window_.MoveToEnd(); }

std::vector<json> BridgeTest::Requests() const {
  std::vector<json> out;
  for (const json& record : window_.Records()) {
    if (record.value("type", "") == "io" && record.value("device", "") == TraceDevice(port_))
      out.push_back(record);
  }
  return out;
}

std::vector<std::string> BridgeTest::Cdbs() const {
  std::vector<std::string> out;
  for (const json& request : Requests()) {
    // A record without a "decoded" object yields an empty text, which keeps Cdbs index-aligned
    // with Requests.
    const json& decoded = request.value("decoded", json::object());
    out.push_back(decoded.is_object() ? decoded.value("cdb", std::string()) : std::string());
  }
  return out;
}

std::vector<std::string> BridgeTest::LogLines() { return test_support::DebugLines(); }

}  // namespace bridge_test
