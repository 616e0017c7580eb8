/*
 * Gives the proxy driver tests a fixture and helpers on the simulated machine. SetUp and TearDown
 * both remove the QrxPpx service and its file, so each test begins with no driver. TearDown also
 * drops any OS facts override and the service stop delay, and closes slot kSlot. Configuration
 * space is written through the by-address export and read back through the proxy driver after
 * QrxPpxInit. Debug lines and trace records come from the current machine, and the trace records
 * are filtered to the driver's device.
 */
#include "proxy_machine.h"

#include <windows.h>

#include <fstream>

#include "device/NvmeSSD.h"
#include "discovery/ProxyDriverClient.h"
#include "exports/QrxNvmeExportPcie.h"
#include "platform/debug_sink.h"
#include "platform/path_map.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "sim/service_database.h"
#include "sim/trace.h"
#include "test_machine.h"
#include "trace_records.h"

namespace proxy_test {
namespace {

// The machine is chosen once, at static initialization: the default machine with its clock scaled
// by 100. SetUp stops any test that runs on an empty path.
const std::filesystem::path g_machine = test_support::SelectMachine(
    "default", [](nlohmann::json& m) { m["clock"]["scale"] = 100.0; }, "fw-proxy-tests");

// Searches the present device instances in order for the one whose key matches, and returns 0 when
// none does.
DEVINST Node(const std::string& deviceKey) {
  sim::DeviceTree& tree = sim::Machine::Current().Devices();
  for (DWORD devInst : tree.PresentInOrder()) {
    if (tree.Find(devInst)->deviceKey == deviceKey) return devInst;
  }
  return 0;
}

}  // namespace

void ProxyDriverTest::SetUp() {
  ASSERT_FALSE(g_machine.empty());
  // The program's folder, where the driver file goes.
  std::filesystem::create_directories(DriverFile().parent_path());
  RemoveDriver();
  platform::debug::ClearCaptured();
}

void ProxyDriverTest::TearDown() {
  if (factsChanged_) sim::OverrideOsFacts(nullptr);
  // The stop delay is always cleared, because RemoveDriver sets it to 0.
  sim::OverrideServiceStopDelay(std::nullopt);
  (void)DeviceSlot(kSlot)->Close();
  RemoveDriver();
}

void ProxyDriverTest::ChangeFacts(const std::function<void(platform::machine::OsFacts&)>& edit) {
  // The override points at facts_, a member, so the edited facts live until TearDown clears the
  // override.
  facts_ = sim::CurrentOsFacts();
  edit(facts_);
  sim::OverrideOsFacts(&facts_);
  factsChanged_ = true;
}

void ProxyDriverTest::OpenDriveSlot() {
  ASSERT_EQ(DeviceSlot(kSlot)->OpenController(Node("nvme1")), 1);
}

std::filesystem::path ProxyDriverTest::DriverFile() {
  DWORD error = 0;
  // The Windows path is mapped onto the host's file system; an empty path comes back when the
  // mapping fails.
  auto path = platform::ToHostPath(L"C:\\Program Files\\Flashwright\\QrxPpx.sys", &error);
  return path ? *path : std::filesystem::path();
}

std::vector<BYTE> ProxyDriverTest::FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void ProxyDriverTest::RemoveDriver() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenServiceW(manager, L"QrxPpx", SERVICE_ALL_ACCESS);
  if (service != nullptr) {
    SERVICE_STATUS status = {};
    (void)ControlService(service, SERVICE_CONTROL_STOP, &status);
    sim::OverrideServiceStopDelay(0);
    (void)QueryServiceStatus(service, &status);
    (void)DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  (void)QrxPpxUninit();  // clears the process's loaded flag
  std::error_code ignored;
  std::filesystem::remove(DriverFile(), ignored);
}

std::vector<BYTE> ConfigSpace(DWORD bus, DWORD device, DWORD function) {
  std::vector<BYTE> bytes(256, 0);
  EXPECT_EQ(QrxReadPcieConfigSpaceByBdf(bus, device, function, 0, 0, bytes.data()), 1);
  return bytes;
}

WORD ConfigWord(DWORD bus, DWORD device, DWORD function, DWORD offset) {
  std::vector<BYTE> bytes(2, 0);
  // The driver is initialized first because this read goes through it, unlike SetConfigBytes's
  // by-address write.
  EXPECT_EQ(QrxPpxInit(), 1);
  EXPECT_TRUE(QrxPpxReadPcieConfigSpace(static_cast<int>(bus), static_cast<int>(device),
                                        static_cast<int>(function), bytes.data(),
                                        static_cast<int>(offset), 2, nullptr));
  // The bytes are little-endian: 0x42 then 0x0D reads as 0x0D42.
  return static_cast<WORD>(bytes[0] | (bytes[1] << 8));
}

void SetConfigBytes(DWORD bus, DWORD device, DWORD function, DWORD offset,
                    const std::vector<BYTE>& bytes) {
  EXPECT_EQ(QrxWritePcieConfigSpaceByBdf(bus, device, function, offset,
                                         static_cast<DWORD>(bytes.size()), bytes.data()),
            1);
}

std::vector<std::string> Lines() { return test_support::DebugLines(); }

int CountLine(const std::string& line) {
  int count = 0;
  // Lines must match whole, so the expected text must include its trailing newline.
  for (const auto& text : Lines()) count += text == line ? 1 : 0;
  return count;
}

std::uint64_t TracePosition() { return sim::Machine::Current().GetTrace().Position(); }

std::vector<nlohmann::json> DriverRecords(std::uint64_t position) {
  std::vector<nlohmann::json> records;
  for (auto& record : sim::Machine::Current().GetTrace().Since(position)) {
    // value() with a default skips records that have no device field.
    if (record.value("device", "") == "\\Device\\QrxPpxDevice") records.push_back(record);
  }
  return records;
}

}  // namespace proxy_test
