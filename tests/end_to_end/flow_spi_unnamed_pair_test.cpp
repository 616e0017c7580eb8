// Two QC1200 drives of one model on one PC, neither with a serial number (a
// factory line's bench): the copy the SPI stage keeps of the NOR across its
// erase names its drive by the place on the bus alone. The power goes in
// the middle of drive A's SPI code; before the operator's next run the two
// drives may have changed places. While the other drive is listed, the
// place does not tell which of the two the copy left, so the stage stops
// before anything reaches a NOR and the copy waits; with A alone on the PC,
// at its place, the copy goes back on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Qc1200/Qc1200NorKeep.h"
#include "flow_fixture.h"
#include "le_words.h"
#include "qc1200_spi_stage.h"

namespace road_test {
namespace {

using nlohmann::json;
using test_support::LeWordAt;

constexpr char kDriveB[] = "nvme2";
constexpr int kBusB = 3;
constexpr char kStagePass[] = "-- Step 02 -- Download Spi  -> Pass";
constexpr char kMisfit[] = "-- Step 02 -- Download Spi  -> Kept SPI data does not fit the drive";
constexpr DWORD kErasedWord = 0xFFFFFFFF;

json& ControllerIn(json& machine, const std::string& key) {
  for (json& controller : machine["pci"]) {
    if (controller.value("key", "") == key) return controller;
  }
  return machine["pci"][0];
}

// Drive A (the flow's, "nvme1") and drive B ("nvme2", on the next bus with
// disk 2), both of the model "QRX QC1200 512GB" without a serial number; B
// runs its ROM code with its NOR erased.
void TwoUnnamedDrives(json& machine) {
  WithQc1200Nvme({.dramLess = true})(machine);
  machine["clock"]["scale"] = 100;
  json& a = ControllerIn(machine, kFlowNvme);
  a["model"]["serial"] = "";
  json b = a;
  b["key"] = kDriveB;
  b["bus"] = kBusB;
  b["model"]["bootsSpiCode"] = false;
  b["disks"][0]["number"] = 2;
  b["disks"][0]["serial"] = "QC12_FLOW_B";
  machine["pci"].push_back(b);
}

// The two drives exchange their slots: each takes the other's bus, and the
// PC lists them in its slots' order.
bool SwapSlots(const RoadMachine& machine) {
  return machine.Edit([](json& m) {
    json& pci = m["pci"];
    const auto a = std::find_if(pci.begin(), pci.end(),
                                [](const json& c) { return c.value("key", "") == kFlowNvme; });
    const auto b = std::find_if(pci.begin(), pci.end(),
                                [](const json& c) { return c.value("key", "") == kDriveB; });
    if (a == pci.end() || b == pci.end()) return;
    std::swap((*a)["bus"], (*b)["bus"]);
    std::iter_swap(a, b);
  });
}

// The stage's requests that write a drive's NOR: the erase, the vendor
// writes and the verified pieces.
std::vector<std::string> NorWrites(const std::vector<std::string>& requests) {
  std::vector<std::string> writes;
  std::copy_if(requests.begin(), requests.end(), std::back_inserter(writes),
               [](const std::string& request) {
                 return request.rfind("fc/", 0) == 0 || request.rfind("fb/", 0) == 0 ||
                        request.rfind("pieces", 0) == 0;
               });
  return writes;
}

struct PairRow {
  std::string name;
  bool swapped;  // the drives changed slots before the operator's next run
  friend void PrintTo(const PairRow& row, std::ostream* out) { *out << row.name; }
};

class UnnamedPair : public ::testing::TestWithParam<PairRow> {};

TEST_P(UnnamedPair, TheCopyWaitsWhileTheOtherDriveIsListed) {
  FlowRoad road({TwoUnnamedDrives, Qc1200NvmePackage(true, {"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  const std::vector<BYTE> record = ReadyForTheSpiStage(road);
  ASSERT_FALSE(record.empty()) << road.Debug();
  const std::vector<BYTE> erased(kUpdateRecordBytes, 0xFF);
  ASSERT_EQ(DriveMemory(machine.Folder(), kDriveB, kQc1200RecordUpper, kUpdateRecordBytes), erased);

  // The power goes in A's fourth block of SPI code: its NOR erased, its
  // record and tag word in the registry alone, bound to its place.
  ASSERT_TRUE(CutInTheSpiCode(road)) << road.Debug();
  const std::vector<std::vector<BYTE>> kept = machine.RegistryBinaries(kKeptNorKey);
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes), erased);

  // The operator's next run, both drives listed: the drive at A's old place
  // (B when they changed slots) takes the stage, which stops before its
  // erase; neither NOR is touched and the copy waits.
  if (GetParam().swapped) {
    ASSERT_TRUE(SwapSlots(machine));
  }
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const ProgramEnd refused = road.Start();
  ASSERT_TRUE(refused.ended || refused.reached) << road.Debug();
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{kMisfit}) << road.Debug();
  EXPECT_TRUE(NorWrites(VendorRequests(road.Records(), kFlowNvme)).empty());
  EXPECT_TRUE(NorWrites(VendorRequests(road.Records(), kDriveB)).empty());
  EXPECT_FALSE(VendorRequests(road.Records(), GetParam().swapped ? kDriveB : kFlowNvme).empty());
  EXPECT_EQ(machine.RegistryBinaries(kKeptNorKey), kept);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes), erased);
  EXPECT_EQ(DriveMemory(machine.Folder(), kDriveB, kQc1200RecordUpper, kUpdateRecordBytes), erased);
  EXPECT_EQ(LeWordAt(DriveMemory(machine.Folder(), kDriveB, kQc1200ChTagAddress, 4)), kErasedWord);

  // B leaves the PC, A is at its place again: the copy goes back on A.
  if (GetParam().swapped) {
    ASSERT_TRUE(SwapSlots(machine));
  }
  ASSERT_TRUE(machine.Edit([](json& m) {
    m["faults"] = json::array({{{"kind", "drop"}, {"device", kDriveB}}});
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{kStagePass}) << road.Debug();
  EXPECT_TRUE(VendorRequests(road.Records(), kDriveB).empty());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  EXPECT_TRUE(machine.RegistryBinaries(kKeptNorKey).empty());
  EXPECT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes), record);
  EXPECT_EQ(LeWordAt(road.Memory(kQc1200ChTagAddress, 4)), kQc1200ChTag);
  EXPECT_EQ(DriveMemory(machine.Folder(), kDriveB, kQc1200RecordUpper, kUpdateRecordBytes), erased);
}

INSTANTIATE_TEST_SUITE_P(Qc1200, UnnamedPair,
                         ::testing::Values(PairRow{"SwappedSlots", true},
                                           PairRow{"InTheirSlots", false}),
                         RowName());

}  // namespace
}  // namespace road_test
