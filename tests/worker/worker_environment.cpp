// The worker thread's tests run on a machine of their own: the machine with
// the maker's SATA drives beside the default machine's QC1200, plus a second
// QC1200 NVMe drive, so that the list holds two NVMe and two SATA drives of
// the maker's. The locks and message tables are those the application builds.
#include <gtest/gtest.h>

#include "DebugPrint.h"
#include "EngineLocks.h"
#include "MessageText.h"
#include "sim/template_parts.h"
#include "test_machine.h"

namespace {

const bool g_machineReady =
    !test_support::SelectMachine(
         "sata",
         [](nlohmann::json& machine) {
           // The driver switch's pauses take minutes.
           machine["clock"]["scale"] = 1000.0;
           // Another QC1200 device ID, so that devcon's hardware ID names
           // one controller only.
           nlohmann::json second = sim::template_parts::Qc1200Controller("nvme2", 3, 5);
           second["device_id"] =
               second["device_id"].is_string() ? nlohmann::json("0x4C23") : nlohmann::json(0x4C23);
           machine["pci"].push_back(second);
           // The first SATA drive is a QC1800, for the selection of a class
           // of the QC1300 line.
           for (nlohmann::json& controller : machine["pci"]) {
             if (controller.value("kind", "") == "ahci")
               controller["disks"][0]["model"]["family"] = "QC1800";
           }
         },
         "fw-worker-tests")
         .empty();

class WorkerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(g_machineReady);
    CreateDebugPrintLock();
    InitializeCriticalSection(&TraceDataLock);
    InitializeCriticalSection(&SerialNumLock);
    AllocMessageTables();
    FillMessageTables();
  }
  void TearDown() override {
    FreeMessageTables();
    DeleteCriticalSection(&SerialNumLock);
    DeleteCriticalSection(&TraceDataLock);
    DeleteDebugPrintLock();
  }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WorkerEnvironment);

}  // namespace
