/*
 * Builds and selects the simulated USB test machine once per process, then gives tests lookups and
 * trace filters over it. `AddBridges` shapes the machine JSON with eight bridges on an eight-port
 * USB host. `g_machineReady` selects that machine and changes into its folder during static
 * initialization. `UsbTest::SetUp` asserts that it succeeded and moves the trace window to the
 * end. `Cdbs`, `Commands` and `RequestCount` then read only the I/O records that the port's disk
 * received after that mark.
 */
#include "usb_machine.h"

#include <filesystem>

#include "platform/debug_sink.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "test_machine.h"
#include "trace_records.h"
#include "usb_bridge_devices.h"

namespace usb_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr ULONGLONG kSectors = 500118192;
constexpr std::size_t kCallerBytes = 255;
// The maker's disk: "\\?\usbstor#disk&ven_qrx&prod_qb2100_nvme&rev_2.01#" +
// serial + "&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}".
constexpr std::size_t kMakerPathWithoutSerial = 4 + 47 + 3 + 38;

json MakerBridge(int port, const std::string& serial) {
  return test_support::UsbBridgeDevice(test_support::kMakerBridge, port, serial,
                                       test_support::BridgedQc1100(port, kSectors), port);
}

json VendorBridge(const test_support::UsbBridgeKind& kind, int port, const std::string& serial,
                  const test_support::UsbBridgeKind* inquiry = nullptr) {
  return test_support::UsbBridgeDevice(kind, port, serial,
                                       test_support::BridgedQc1100(port, kSectors), port, inquiry);
}

// A serial that makes the maker's disk interface path `pathChars` long.
std::string SerialForPath(std::size_t pathChars, char fill) {
  // `pathChars` must be at least 96. For 254, the serial is "QB21" plus 158 fill characters, and
  // 92 + 162 gives 254 path characters.
  return "QB21" + std::string(pathChars - kMakerPathWithoutSerial - 4, fill);
}

// If `UsbHost` finds no host, only the clock scale is changed and no devices are added.
void AddBridges(json& machine) {
  // The open retries wait half a second of machine time; a fast clock keeps
  // the tests quick.
  machine["clock"]["scale"] = 100;
  json* host = test_support::UsbHost(machine);
  if (host == nullptr) return;
  (*host)["usb"]["ports"] = 8;
  (*host)["usb"]["devices"] = json::array({
      MakerBridge(kMaker, "QB2100000000A1"),
      VendorBridge(test_support::kAsmediaBridge, kAsmedia, "MSFT30AA0000000000001"),
      VendorBridge(test_support::kJmicronBridge, kJmicron, "DD564198838A0"),
      VendorBridge(test_support::kAsmediaBridge, kAsmediaNamedQb2100, "MSFT30AA0000000000004",
                   &test_support::kMakerBridge),
      MakerBridge(kMakerNamedAsm, "QB21ASM0000005"),
      MakerBridge(kPath254, SerialForPath(kCallerBytes - 1, '6')),
      MakerBridge(kPath255, SerialForPath(kCallerBytes, '7')),
      MakerBridge(kLongInstance, SerialForPath(kCallerBytes + 60, '8')),
  });
}

// This runs once, before any test. `SetUp` asserts the result, so a failed selection or directory
// change makes every test fail at its start.
const bool g_machineReady = [] {
  const fs::path folder = test_support::SelectMachine("usb-qrx", AddBridges, "fw-nvme-usb-tests");
  if (folder.empty()) return false;
  // File downloads read from the current directory.
  std::error_code ec;
  // The `error_code` overload reports failure through `ec` instead of throwing during static
  // initialization.
  fs::current_path(folder, ec);
  return !ec;
}();

const sim::DiskInfo* DiskInfoOf(int port) {
  return sim::Machine::Current().GetTopology().FindDiskByNumber(static_cast<DWORD>(port));
}

std::vector<json> RecordsSince(const test_support::TraceWindow& window, int port) {
  std::vector<json> out;
  for (json& record : window.Records()) {
    // Records that lack "type" or "device" default to an empty string, so they are skipped.
    if (record.value("type", "") == "io" && record.value("device", "") == TraceDevice(port)) {
      out.push_back(std::move(record));
    }
  }
  return out;
}

}  // namespace

std::string DriveModel(int port) { return "QRX USB DRIVE " + std::to_string(port); }

// The disk is looked up by the number equal to the port. The result is 0 when no such disk exists.
DEVINST DiskOf(int port) {
  const sim::DiskInfo* disk = DiskInfoOf(port);
  return disk == nullptr ? 0 : disk->devInst;
}

DEVINST ForeignController() {
  const sim::ControllerInfo* controller =
      sim::Machine::Current().GetTopology().FindController("nvme0");
  return controller == nullptr ? 0 : controller->devInst;
}

std::wstring DiskInterfacePath(int port) {
  const sim::DiskInfo* disk = DiskInfoOf(port);
  return disk == nullptr ? std::wstring() : disk->interfacePath;
}

std::wstring DiskInstanceId(int port) {
  const sim::DiskInfo* disk = DiskInfoOf(port);
  return disk == nullptr ? std::wstring() : disk->instanceId;
}

std::string TraceDevice(int port) { return "usb0.port" + std::to_string(port) + ".disk"; }

std::string DriveKey(int port) { return "usb0.port" + std::to_string(port); }

void AddDriveFault(const json& entry) {
  std::string error;
  auto rule = sim::FaultRule::FromJson(entry, &error);
  ASSERT_TRUE(rule) << error;
  sim::Machine::Current().GetFaults().Add(*rule);
}

std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes) {
  std::vector<BYTE> image(bytes);
  // This fills a byte pattern that wraps modulo 256: i = 20 gives 265, which is stored as 9.
  for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(i * 13 + 5);
  std::string trailer = revision;
  // The revision is padded with spaces or truncated to exactly 8 bytes. "R2" becomes "R2" plus six
  // spaces. `bytes` must be at least 8.
  trailer.resize(8, ' ');
  std::copy(trailer.begin(), trailer.end(), image.end() - 8);
  return image;
}

void UsbTest::SetUp() {
  ASSERT_TRUE(g_machineReady);
  SetUsbMode(1);
  SetIrstMode(0);
  platform::debug::ClearCaptured();
  // Marking last keeps the requests made during setup out of each test's counts.
  Mark();
}

void UsbTest::TearDown() {
  // `Close` runs with the close-enable flag at 1, whatever value the test left it at.
  device_.SetCloseEnable(1);
  device_.Close();
  SetUsbMode(0);
  SetIrstMode(0);
  sim::Machine::Current().GetFaults().Clear();
}

void UsbTest::Mark() { window_.MoveToEnd(); }

std::vector<std::string> UsbTest::Cdbs(int port) const {
  std::vector<std::string> out;
  for (const json& record : RecordsSince(window_, port)) {
    const json decoded = record.value("decoded", json());
    if (decoded.is_object() && decoded.contains("cdb"))
      out.push_back(decoded.value("cdb", std::string()));
  }
  return out;
}

std::vector<json> UsbTest::Commands(int port) const {
  std::vector<json> out;
  for (const json& record : RecordsSince(window_, port)) {
    const json decoded = record.value("decoded", json());
    // A decoded "nvme" entry may be a single command or an array of them. An array is appended in
    // its own order.
    if (!decoded.is_object() || !decoded.contains("nvme")) continue;
    const json& nvme = decoded["nvme"];
    if (nvme.is_object()) out.push_back(nvme);
    if (nvme.is_array()) out.insert(out.end(), nvme.begin(), nvme.end());
  }
  return out;
}

std::size_t UsbTest::RequestCount(int port) const { return RecordsSince(window_, port).size(); }

bool UsbTest::Logged(const std::string& text) { return CountLogged(text) != 0; }

// Lines are counted, not occurrences, so a line holding `text` twice adds 1.
int UsbTest::CountLogged(const std::string& text) {
  int count = 0;
  for (const std::string& line : test_support::DebugLines()) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

DWORD Hex(const json& decoded, const char* field) {
  const json value = decoded.value(field, json());
  // A string field is parsed as hex, so "1F" gives 31. A missing field, or any type other than
  // string or number, returns 0xDEADBEEF.
  if (value.is_string())
    return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 16));
  if (value.is_number()) return value.get<DWORD>();
  return 0xDEADBEEF;
}

}  // namespace usb_test
