// Which listed drive work kept for a drive is for: the one decision every
// reader and writer of kept work asks. A drive whose serial number is its own
// is found wherever it is listed; one whose name is not known to be its own
// (no serial number, kept bound to its place, or shared by listed drives now)
// only at its place; a record of an earlier version, which names no drive,
// only where one listed drive alone can take it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DriveMark.h"

namespace {

constexpr wchar_t kModel[] = L"QRX QC1500 1TB";
constexpr wchar_t kOtherModel[] = L"QRX QC1200 512GB";
constexpr wchar_t kSerial[] = L"QC15A0000000001";
constexpr wchar_t kOtherSerial[] = L"QC15A0000000002";
constexpr wchar_t kPlace[] = L"PCI\\VEN_1FAB&DEV_5016&SUBSYS_00000000&REV_01\\4&1A2B3C4D&0&0300";
constexpr wchar_t kOtherPlace[] =
    L"PCI\\VEN_1FAB&DEV_5016&SUBSYS_00000000&REV_01\\4&1A2B3C4D&0&0200";

DriveMark Mark(const wchar_t* model, const wchar_t* serial, const wchar_t* place) {
  return DriveMark{model, serial, place};
}

struct ChoiceRow {
  std::string name;
  DriveMark kept;
  bool placeBinds;
  std::vector<DriveMark> listed;
  int entry;
  bool boundByPlace;
  bool sharedNow;
  friend void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }
};

class ListedChoiceTable : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(ListedChoiceTable, ChoosesTheDriveTheWorkIsFor) {
  const ChoiceRow& row = GetParam();
  const ListedChoice choice = ChooseListedDrive(row.kept, row.placeBinds, row.listed);
  EXPECT_EQ(choice.entry, row.entry);
  EXPECT_EQ(choice.boundByPlace, row.boundByPlace);
  EXPECT_EQ(choice.sharedNow, row.sharedNow);
}

const DriveMark kKept = Mark(kModel, kSerial, kPlace);
const DriveMark kAtOtherPlace = Mark(kModel, kSerial, kOtherPlace);
const DriveMark kOtherDrive = Mark(kModel, kOtherSerial, kOtherPlace);
const DriveMark kBlank = Mark(kModel, L"", kPlace);
const DriveMark kBlankElsewhere = Mark(kModel, L"", kOtherPlace);
const DriveMark kNamesNone = Mark(L"", L"", L"");

INSTANTIATE_TEST_SUITE_P(
    Rows, ListedChoiceTable,
    ::testing::Values(
        // A serial number of its own: the drive wherever it is listed.
        ChoiceRow{"OwnSerialAtItsPlace", kKept, false, {kOtherDrive, kKept}, 1, false, false},
        ChoiceRow{"OwnSerialMoved", kKept, false, {kOtherDrive, kAtOtherPlace}, 1, false, false},
        ChoiceRow{"OwnSerialAbsent", kKept, false, {kOtherDrive}, kNoListedEntry, false, false},
        ChoiceRow{"OwnSerialAnotherModel",
                  kKept,
                  false,
                  {Mark(kOtherModel, kSerial, kPlace)},
                  kNoListedEntry,
                  false,
                  false},
        // Shared now by two listed drives: only the place tells.
        ChoiceRow{"SharedAtItsPlace", kKept, false, {kAtOtherPlace, kKept}, 1, true, true},
        ChoiceRow{"SharedNoneAtItsPlace",
                  kKept,
                  false,
                  {kAtOtherPlace, kAtOtherPlace},
                  kNoListedEntry,
                  true,
                  true},
        // Kept bound to its place (the name was shared when it was kept):
        // the other drive of its name listed alone is never taken for it.
        ChoiceRow{"BoundAndAbsent", kKept, true, {kAtOtherPlace}, kNoListedEntry, true, false},
        ChoiceRow{"BoundAtItsPlace", kKept, true, {kOtherDrive, kKept}, 1, true, false},
        // No serial number: its model without a serial number at its place.
        ChoiceRow{"BlankAtItsPlace", kBlank, false, {kBlankElsewhere, kBlank}, 1, true, true},
        ChoiceRow{"BlankElsewhere", kBlank, false, {kBlankElsewhere}, kNoListedEntry, true, false},
        ChoiceRow{"BlankNotADriveWithASerial", kBlank, false, {kKept}, kNoListedEntry, true, false},
        // A record of an earlier version: the one drive that can take it.
        ChoiceRow{"EarlierRecordOneDrive", kNamesNone, false, {kOtherDrive}, 0, false, false},
        ChoiceRow{"EarlierRecordTwoDrives",
                  kNamesNone,
                  false,
                  {kOtherDrive, kKept},
                  kNoListedEntry,
                  false,
                  false},
        ChoiceRow{"EarlierRecordOneOfItsModel",
                  Mark(kOtherModel, L"", L""),
                  false,
                  {kKept, Mark(kOtherModel, kOtherSerial, kOtherPlace)},
                  1,
                  false,
                  false},
        // A record of an earlier version with a serial number and no model.
        ChoiceRow{"SerialWithoutModel",
                  Mark(L"", kSerial, L""),
                  false,
                  {kOtherDrive, Mark(kOtherModel, kSerial, kOtherPlace)},
                  1,
                  false,
                  false}),
    [](const auto& testCase) { return testCase.param.name; });

// The registry name of what is kept for a drive tells drives of one name
// apart by their places.
TEST(MarkKeyName, NamesThePlaceToo) {
  EXPECT_NE(MarkKeyName(kKept), MarkKeyName(kAtOtherPlace));
  EXPECT_EQ(MarkKeyName(kKept), MarkKeyName(Mark(kModel, kSerial, kPlace)));
  EXPECT_EQ(MarkKeyName(kKept).GetLength(), 8);
}

}  // namespace
