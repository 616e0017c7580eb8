/*
 * Prepares the simulated machine and the fixture for the facade tests. At static initialization it
 * selects the "sata" machine, letting AddDrives set the clock scale and append seven SATA drives
 * to every AHCI controller. It also registers a global environment that creates and deletes the
 * debug-print lock around all tests. Each FacadeTest asserts that the machine was selected, clears
 * captured debug output and marks the trace window, then closes slots 0 to 15 after the test.
 * Calls and DiskRequests filter the window's records since the mark, and the lookup helpers turn
 * disk numbers into device instances and trace keys of the current topology.
 */
#include "facade_machine.h"

#include "DebugPrint.h"
#include "QrxAtad.h"
#include "platform/debug_sink.h"
#include "sim/machine.h"
#include "sim/template_parts.h"
#include "test_machine.h"

namespace facade_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

json Drive(DWORD number, const std::string& family, const std::string& model, ULONGLONG sectors,
           const json& settings = json::object()) {
  // Serial and firmware texts follow the disk number: disk 5 gets serial QCS5000000000 and
  // firmware SR5R10.
  const std::string serial = "QCS" + std::to_string(number) + "000000000";
  json drive =
      parts::MakerSataModel(family, model, serial, "SR" + std::to_string(number) + "R10", sectors);
  // Keys in settings replace those of the model, so each drive can set its own strap, edition,
  // SATA speed or WWN.
  drive.update(settings);
  return parts::SataDisk({.number = number,
                          .vendor = "",
                          .product = model,
                          .revision = "R10",
                          .serial = serial,
                          .sectors = sectors},
                         drive);
}

void AddDrives(json& machine) {
  constexpr ULONGLONG kSectors = 500118192;
  machine["clock"]["scale"] = 50;  // the register waits and the hibernation cycle
  for (json& controller : machine["pci"]) {
    // Non-AHCI controllers are left as they are; a controller with no kind is skipped too.
    if (controller.value("kind", "") != "ahci") continue;
    json& disks = controller["disks"];
    disks.push_back(Drive(kTextQc1400Disk, "QC1100", "QUENRIX qc1400 qc1200 256GB", kSectors));
    disks.push_back(Drive(kPlainQc1100Disk, "QC1100", "QUENRIX SSD 256GB", kSectors));
    disks.push_back(Drive(kQc1400Disk, "QC1400", "QUENRIX QC1300 256GB", kSectors,
                          {{"strap", "0x80B0"}, {"edition", 2}}));
    disks.push_back(Drive(kQc1600Disk, "QC1600", "QUENRIX QC1600 256GB", kSectors,
                          {{"edition", 3}, {"sataSpeed", 2}}));
    disks.push_back(Drive(kQc1800Disk, "QC1800", "QUENRIX QC1800 256GB", kSectors,
                          {{"edition", 0}, {"sataSpeed", 1}}));
    // These two drives differ only by one sector, 1024000 against 1024001, and share the same WWN.
    disks.push_back(Drive(kLimitDisk, "QC1300", "QUENRIX QC1300 512MB", 1024000,
                          {{"wwn", "0x500123456789ABCD"}}));
    disks.push_back(Drive(kPastLimitDisk, "QC1300", "QUENRIX QC1300 512MB", 1024001,
                          {{"wwn", "0x500123456789ABCD"}}));
  }
}

// A failed selection does not stop start-up; instead, each test's SetUp asserts on this flag.
const bool g_machineReady =
    !test_support::SelectMachine("sata", AddDrives, "fw-facade-tests").empty();

// The debug-print lock the application creates at start-up.
class FacadeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { CreateDebugPrintLock(); }
  void TearDown() override { DeleteDebugPrintLock(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new FacadeEnvironment);

}  // namespace

// Returns 0 when no disk has that number.
DEVINST DiskInst(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? 0 : disk->devInst;
}

std::string DiskKey(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? std::string() : disk->key;
}

DEVINST AhciInst() {
  const sim::ControllerInfo* ahci = sim::Machine::Current().GetTopology().FindController("ahci0");
  return ahci == nullptr ? 0 : ahci->devInst;
}

void FacadeTest::SetUp() {
  ASSERT_TRUE(g_machineReady);
  platform::debug::ClearCaptured();
  Mark();
}

void FacadeTest::TearDown() {
  // Close results are ignored because most slots are not open; closing all of them keeps a slot a
  // test left open from carrying into the next test.
  for (int slot = 0; slot < 16; ++slot) (void)QaClose(slot);
}

std::vector<nlohmann::json> FacadeTest::Calls(const std::string& function) const {
  std::vector<nlohmann::json> calls;
  for (const nlohmann::json& record : window_.Records()) {
    if (record.value("type", "") != "library-call") continue;
    // An empty function name keeps every library-call record.
    if (!function.empty() && record.value("function", "") != function) continue;
    calls.push_back(record);
  }
  return calls;
}

std::vector<nlohmann::json> FacadeTest::DiskRequests(DWORD disk) const {
  std::vector<nlohmann::json> requests;
  const std::string key = DiskKey(disk);
  for (const nlohmann::json& record : window_.Records()) {
    if (record.value("type", "") == "io" && record.value("device", "") == key)
      requests.push_back(record);
  }
  return requests;
}

}  // namespace facade_test
