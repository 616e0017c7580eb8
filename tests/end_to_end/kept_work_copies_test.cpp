// The end of a work deletes every set-aside copy of it that a stop in the
// middle of a move left behind, whatever key and mark the copy was left
// under, and nothing else set aside. The work: the check after the restart
// of the drive's update, ended at the next start ("Fw Update Done"). The
// copies, as this version and an earlier one leave them: this version's
// carry the work's identity; an earlier version's carry none, and are the
// work's when they keep its mark, or, kept without a place, its name while
// that name is the drive's own. Each is pending: nothing else removes it
// before the work ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "road_fixture.h"

namespace road_test {
namespace {

constexpr char kModel[] = "QRX QC1200 512GB";
constexpr char kSerial[] = "QC12A0000000001";
constexpr char kWorkId[] = "01DB2C3D4E5F6A7B-2A-1";
constexpr char kOtherId[] = "01DB2C3D4E5F6A7C-2B-1";
// A place on the bus where no drive sits now.
constexpr char kElsewhere[] = "PCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01\\4&1A2B3C4D&0&0900";
constexpr char kOtherSerial[] = "QC12A0000000077";

// The drive a copy names: the work's drive (its mark, its mark at another
// place, or its name alone), or another drive (its mark, or its name alone).
enum class Names { Own, OwnElsewhere, OwnName, Other, OtherName };

struct Copy {
  std::string key;
  std::string id;  // empty: an earlier version's copy
  Names names;
  bool goes;
};

struct CopiesRow {
  std::string name;
  bool boundByPlace;  // the work was kept for a drive whose name was not its own
  std::vector<Copy> copies;
  friend void PrintTo(const CopiesRow& row, std::ostream* out) { *out << row.name; }
};

std::wstring Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// The check's values under `key`: the work of drive nvme1 (its mark `own`)
// or, as `names` says, a copy naming another drive or the drive elsewhere.
void KeepTheCheck(const RoadMachine& machine, const std::wstring& key, const std::string& own,
                  const std::string& id, Names names) {
  const bool other = names == Names::Other || names == Names::OtherName;
  const std::string serial = other ? kOtherSerial : kSerial;
  std::string mark;
  if (names == Names::Own) mark = own;
  if (names == Names::OwnElsewhere) mark = std::string(kModel) + "\t" + kSerial + "\t" + kElsewhere;
  if (names == Names::Other) mark = std::string(kModel) + "\t" + kOtherSerial + "\t" + kElsewhere;
  ASSERT_TRUE(machine.SetRegistryTextAt(key, L"FwVerFile", kFactoryRevision));
  ASSERT_TRUE(machine.SetRegistryTextAt(key, L"SerialNum", serial + "     "));
  ASSERT_TRUE(machine.SetRegistryTextAt(key, L"ModeName", kModel));
  ASSERT_TRUE(machine.SetRegistryTextAt(key, L"UpdatedDriveMark", mark));
  if (!id.empty()) {
    ASSERT_TRUE(machine.SetRegistryTextAt(key, L"KeptWorkId", id));
  }
  ASSERT_TRUE(machine.SetRegistryDwordAt(key, L"DeviceState", kCheckAfterReboot));
}

class KeptWorkCopies : public ::testing::TestWithParam<CopiesRow> {};

TEST_P(KeptWorkCopies, TheEndOfTheWorkDeletesItsCopiesAlone) {
  const CopiesRow& row = GetParam();
  Road road({});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::string own = DriveMarkText(machine.Folder(), "nvme1");
  ASSERT_NO_FATAL_FAILURE(
      KeepTheCheck(machine, L"SOFTWARE\\Flashwright", own, kWorkId, Names::Own));
  if (row.boundByPlace) {
    ASSERT_TRUE(machine.SetRegistryText(L"UpdatedDriveBoundByPlace", "1"));
  }
  std::vector<std::wstring> staying;
  for (const Copy& copy : row.copies) {
    ASSERT_NO_FATAL_FAILURE(KeepTheCheck(
        machine, std::wstring(kSetAsideKey) + L"\\" + Wide(copy.key), own, copy.id, copy.names));
    if (!copy.goes) staying.push_back(Wide(copy.key));
  }
  std::sort(staying.begin(), staying.end());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  road.Mark();
  const ProgramEnd start = RunProgram(machine);
  ASSERT_TRUE(start.ended) << start.output << road.Debug();
  const std::vector<AskedBox> boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].text, "Fw Update Done\n");
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(machine.RegistrySubKeys(kSetAsideKey), staying);
  // What stays is as it was kept.
  for (const std::wstring& key : staying) {
    EXPECT_EQ(machine.RegistryDwordAt(std::wstring(kSetAsideKey) + L"\\" + key, L"DeviceState"),
              kCheckAfterReboot);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, KeptWorkCopies,
    ::testing::Values(CopiesRow{"NameItsOwn",
                                false,
                                {// This version's copy, under the key its identity names.
                                 {kWorkId, kWorkId, Names::Own, true},
                                 // An earlier version's key that a move back gave the
                                 // identity, kept when the drive sat elsewhere.
                                 {"0F1E2D3C", kWorkId, Names::OwnElsewhere, true},
                                 // Another drive's work.
                                 {kOtherId, kOtherId, Names::Other, false},
                                 // An earlier version's copies of the work: its mark, or
                                 // its drive's name without a place.
                                 {"1A2B3C4D", "", Names::Own, true},
                                 {"2B3C4D5E", "", Names::OwnName, true},
                                 // An earlier version's work of the drive of the name at
                                 // another place, and of another drive.
                                 {"3C4D5E6F", "", Names::OwnElsewhere, false},
                                 {"4D5E6F70", "", Names::OtherName, false}}},
                      // Only the place tells the drive: a copy that keeps no place may be
                      // another drive's of the name.
                      CopiesRow{"BoundByPlace",
                                true,
                                {{kWorkId, kWorkId, Names::Own, true},
                                 {"1A2B3C4D", "", Names::Own, true},
                                 {"2B3C4D5E", "", Names::OwnName, false}}}),
    RowName());

}  // namespace
}  // namespace road_test
