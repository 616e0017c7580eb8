// Set-aside work of two drives whose drives are both listed at one start:
// the check after the restart of an update on each, set aside for its drive
// as the program sets work aside (a key named by the work's identity, the
// drive that set it aside beside it). The first listed drive's work comes
// back and ends on it; the other stays aside, whole, for the next start
// that finds nothing pending. The second work's drive shares its name with
// a third drive (a line that gives its drives one serial number): the list
// that shows the name shared binds that work to its drive's place, so that
// with its drive gone the other drive of the name, then the one drive of
// it, never takes the work. Back in its place, the drive gets its work.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "road_fixture.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kModel[] = "QRX QC1200 512GB";
constexpr char kFirstSerial[] = "QC12A0000000001";
// Identities in the program's form; the second drive's work sorts first,
// so that the order of the keys is not the order of the list.
constexpr char kFirstWorkId[] = "01DB2C3D4E5F6A7C-2A-1";
constexpr char kSecondWorkId[] = "01DB2C3D4E5F6A7B-2A-1";
constexpr char kDone[] = "Fw Update Done\n";

std::wstring Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// nvme3: a drive of the second drive's name (model and serial number) on
// the bus after it.
void AddDriveOfTheSecondsName(json& machine) {
  for (const json& controller : machine["pci"]) {
    if (controller.value("key", "") != "nvme2") continue;
    json third = controller;
    third["key"] = "nvme3";
    third["bus"] = controller.value("bus", 3) + 1;
    third["disks"][0]["number"] = 3;
    third["disks"][0]["serial"] = "QC12_A000_0000_0003.";
    machine["pci"].push_back(third);
    return;
  }
}

// The check of drive `key`, waiting for the firmware it runs, set aside by
// the flow of drive `by` under the key its identity names.
void SetTheCheckAside(const RoadMachine& machine, const std::string& key, const std::string& serial,
                      const std::string& id, const std::string& by) {
  const std::wstring at = std::wstring(kSetAsideKey) + L"\\" + Wide(id);
  ASSERT_TRUE(machine.SetRegistryTextAt(at, L"FwVerFile", kFactoryRevision));
  ASSERT_TRUE(machine.SetRegistryTextAt(at, L"SerialNum", serial + "     "));
  ASSERT_TRUE(machine.SetRegistryTextAt(at, L"ModeName", kModel));
  ASSERT_TRUE(
      machine.SetRegistryTextAt(at, L"UpdatedDriveMark", DriveMarkText(machine.Folder(), key)));
  ASSERT_TRUE(machine.SetRegistryTextAt(at, L"KeptWorkId", id));
  ASSERT_TRUE(machine.SetRegistryTextAt(at, L"SetAsideBy", DriveMarkText(machine.Folder(), by)));
  ASSERT_TRUE(machine.SetRegistryDwordAt(at, L"DeviceState", kCheckAfterReboot));
}

// What a start left of the second drive's set-aside work: its key, whole,
// bound to its place.
void ExpectTheSecondWorkAside(const RoadMachine& machine, const std::string& secondMark) {
  const std::wstring at = std::wstring(kSetAsideKey) + L"\\" + Wide(kSecondWorkId);
  EXPECT_EQ(machine.RegistrySubKeys(kSetAsideKey), std::vector<std::wstring>{Wide(kSecondWorkId)});
  EXPECT_EQ(machine.RegistryDwordAt(at, L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryTextAt(at, L"UpdatedDriveMark"), secondMark);
  EXPECT_EQ(machine.RegistryTextAt(at, L"KeptWorkId"), kSecondWorkId);
  EXPECT_EQ(machine.RegistryTextAt(at, L"FwVerFile"), kFactoryRevision);
  EXPECT_EQ(machine.RegistryTextAt(at, L"UpdatedDriveBoundByPlace"), "1");
}

void ExpectNothingReachedTheOthers(const Road& road, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    EXPECT_FALSE(HasWrites(VendorRequests(road.Records(), key))) << key;
    EXPECT_TRUE(FirmwareDownloads(road.Nvme(key)).empty()) << key;
  }
}

TEST(SetAsideChoice, TheFirstListedDrivesWorkComesBackAndTheOtherWaitsAtItsPlace) {
  Road road({.edit =
                 [](json& m) {
                   AddSecondQc1200(m);
                   AddDriveOfTheSecondsName(m);
                 },
             .settings = {}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::string secondMark = DriveMarkText(machine.Folder(), "nvme2");
  ASSERT_NO_FATAL_FAILURE(
      SetTheCheckAside(machine, "nvme2", kSecondQc1200Serial, kSecondWorkId, "nvme1"));
  ASSERT_NO_FATAL_FAILURE(SetTheCheckAside(machine, "nvme1", kFirstSerial, kFirstWorkId, "nvme2"));
  ASSERT_TRUE(machine.SetRegistryDword(L"DeviceState", 0));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  // All three listed: the first drive's check comes back and ends there.
  road.Mark();
  ProgramEnd start = RunProgram(machine);
  ASSERT_TRUE(start.ended) << start.output << road.Debug();
  std::string debug = road.Debug();
  ASSERT_EQ(road.Boxes().size(), 1u) << debug;
  EXPECT_EQ(road.Boxes()[0].text, kDone);
  EXPECT_NE(debug.find("Combo 1001: selection 0\n"), std::string::npos) << debug;
  EXPECT_NE(debug.find("work set aside for " + std::string(kModel) + " " + kFirstSerial + " ("),
            std::string::npos)
      << debug;
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  ExpectTheSecondWorkAside(machine, secondMark);
  ExpectNothingReachedTheOthers(road, {"nvme2", "nvme3"});

  // The second drive gone: the third, of its name but not at its place,
  // takes nothing; nothing comes back.
  ASSERT_TRUE(machine.Edit([](json& m) {
    m["faults"] = json::array({{{"kind", "drop"}, {"device", "nvme2"}}});
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const std::map<std::string, std::string> thirdState = LastingState(machine, "nvme3");
  road.Mark();
  start = RunProgramUntil(machine, DebugGains(machine, "Combo 1001: selection 0\n"));
  ASSERT_TRUE(start.reached) << start.output << road.Debug();
  debug = road.Debug();
  EXPECT_EQ(debug.find(" back (state"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("CTestThread::CheckFwVerAfterUpdate"), std::string::npos) << debug;
  EXPECT_TRUE(road.Boxes().empty()) << debug;
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  ExpectTheSecondWorkAside(machine, secondMark);
  ExpectNothingReachedTheOthers(road, {"nvme3"});
  EXPECT_EQ(LastingState(machine, "nvme3"), thirdState);

  // Back in its place, beside the drive of its name, the second drive gets
  // its work, which ends on it.
  ASSERT_TRUE(machine.Edit([](json& m) { m["faults"] = json::array(); }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  start = RunProgram(machine);
  ASSERT_TRUE(start.ended) << start.output << road.Debug();
  debug = road.Debug();
  ASSERT_EQ(road.Boxes().size(), 1u) << debug;
  EXPECT_EQ(road.Boxes()[0].text, kDone);
  EXPECT_NE(debug.find("Combo 1001: selection 1\n"), std::string::npos) << debug;
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.RegistrySubKeys(kSetAsideKey).empty());
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  ExpectNothingReachedTheOthers(road, {"nvme1", "nvme3"});
}

}  // namespace
}  // namespace road_test
