// The QC1200 SPI stage's copy of the NOR (Qc1200NorKeep.h) of a drive that
// shares its name with another drive of the line (one serial number for
// every drive): bound to its drive's place as that drive's work is, also
// while the work is set aside. Two drives of one name on the PC: the person
// starts the first one's flow, whose SPI stage the power cuts, leaving the
// copy. The first drive then leaves; the person takes up the other drive
// instead (the first drive's work is set aside) and runs its flow. At the
// other drive's SPI stage only its place tells the copy's drive: with that
// drive gone, the other drive, the one drive of the name now, may be it
// moved to another slot; with it back in its place, the two may have
// changed places. So the stage neither puts the copy on the other drive
// nor takes a copy of its own: nothing reaches either NOR, and the copy
// waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Qc1200/Qc1200NorKeep.h"
#include "flow_fixture.h"
#include "qc1200_spi_stage.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kMisfit[] = "-- Step 02 -- Download Spi  -> Kept SPI data does not fit the drive";

TEST(SpiCopyOfASharedName, WaitsForItsDrivesPlaceWhileItsWorkIsSetAside) {
  const test_support::MachineEdit drives =
      WithSecondDrive(WithQc1200Nvme({.dramLess = true}), false, /*oneSerial=*/true);
  FlowRoad road({[drives](json& machine) {
                   drives(machine);
                   machine["clock"]["scale"] = 100;
                   PersonChooses(machine, 0);
                 },
                 Qc1200NvmePackage(true, {"DL_MODE=1"}),
                 kOther,
                 {{"SUPPORT_NOT_WS", "1"}}});
  const RoadMachine& machine = road.Machine();
  const std::vector<BYTE> record = ReadyForTheSpiStage(road);
  ASSERT_FALSE(record.empty()) << road.Debug();
  const std::string firstMark = DriveMarkText(machine.Folder(), kOther);
  ASSERT_EQ(machine.RegistryText(L"UpdatedDriveMark"), firstMark);
  ASSERT_EQ(machine.RegistryText(L"UpdatedDriveBoundByPlace"), "1");

  // The power goes in the first drive's SPI code: its record and tag word
  // wait in the registry alone.
  ASSERT_TRUE(machine.Edit([](json& m) { m.erase("user_actions"); }));
  ASSERT_TRUE(CutInTheSpiCode(road)) << road.Debug();
  const std::vector<std::vector<BYTE>> copy = machine.RegistryBinaries(kKeptNorKey);
  ASSERT_EQ(copy.size(), 1u);
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 3);

  // The first drive leaves; the person takes up the other drive's flow in
  // its place, which sets the first drive's work aside.
  json first;
  ASSERT_TRUE(machine.Edit([&first](json& m) {
    first = TakeOffThePc(m, kOther);
    PersonTakesUpTheFirstWhileWorkWaits(m);
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ProgramEnd run = RunProgram(machine);
  ASSERT_TRUE(run.ended) << run.output << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 3) << road.Debug();
  ASSERT_EQ(machine.RegistryText(L"UpdatedDriveMark"), DriveMarkText(machine.Folder(), kSecond));
  const SetAside aside = SetAsideFor(machine, firstMark);
  ASSERT_EQ(aside.state, 3);
  EXPECT_EQ(aside.Text(machine, L"UpdatedDriveBoundByPlace"), "1");
  ASSERT_TRUE(machine.Edit([](json& m) { m.erase("user_actions"); }));

  // The other drive's SPI stage, with the first drive gone, then back in
  // its place: where the first drive sits, the two drives may have changed
  // places all the same.
  const std::vector<BYTE> otherNor =
      DriveMemory(machine.Folder(), kSecond, kQc1200RecordUpper, 0x600);
  for (const bool firstBack : {false, true}) {
    SCOPED_TRACE(firstBack ? "the first drive back in its place" : "the first drive gone");
    if (firstBack) {
      ASSERT_TRUE(machine.Edit([&first](json& m) { m["pci"].push_back(first); }));
    }
    const std::vector<BYTE> firstNor =
        firstBack ? DriveMemory(machine.Folder(), kOther, kQc1200RecordUpper, 0x600)
                  : std::vector<BYTE>();
    if (firstBack) {
      // The operator's next run: the failed stage left no logon task.
      ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
      (void)road.Start();
    } else {
      (void)road.PowerCycleAndLogon();
    }
    const std::string debug = road.Debug();
    EXPECT_EQ(road.StepTexts(), std::vector<std::string>{kMisfit}) << debug;
    const std::vector<std::string> requests = VendorRequests(road.Records(), kSecond);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "fc/00 00000000"), 0) << debug;
    EXPECT_FALSE(HasWrites(requests)) << ::testing::PrintToString(requests);
    EXPECT_FALSE(HasWrites(VendorRequests(road.Records(), kOther))) << debug;
    EXPECT_EQ(DriveMemory(machine.Folder(), kSecond, kQc1200RecordUpper, 0x600), otherNor);
    if (firstBack) {
      EXPECT_EQ(DriveMemory(machine.Folder(), kOther, kQc1200RecordUpper, 0x600), firstNor);
    }
    EXPECT_EQ(machine.RegistryBinaries(kKeptNorKey), copy);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
    EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), DriveMarkText(machine.Folder(), kSecond));
    EXPECT_EQ(SetAsideFor(machine, firstMark).state, 3);
  }
}

}  // namespace
}  // namespace road_test
