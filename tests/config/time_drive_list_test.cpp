// The timing and driving list: its rows and the row choice by the current
// flash's vendor number and the drive's die, CE and LUN counts.
#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;

// One Toshiba_Timing section holds six rows, each listing vendor number, total dies, CEs, LUNs per
// CE and timing mode in the order [PropertyName] gives.
const std::vector<std::string> kTimingList = {
    "[VendorList]",     "Toshiba_Timing",
    "[PropertyName]",   "FlashVendorNumNew",
    "TotalDie",         "CENum",
    "LunNumPerCE",      "TimingMode",
    "[Toshiba_Timing]", "R0=0x98;4;4;1;5;",
    "R1=152;8;4;2;6;",  // 152 is 0x98
    "R2=0x98;8;8;1;7;",
    "R3=abc;4;2;1;8;",  // no vendor number: 0
    "R4=0x98;8;4;2;9;", "R5=0x99;0x8;4;1;10;",
};

class TimeDriveListTest : public ConfigTest {
 protected:
  void Load(const std::vector<std::string>& lines) {
    WriteIni("pkg/timing_driving.ini", lines);
    ASSERT_TRUE(ReadTimeDrivePropertyFromIni(L"T:\\pkg\\timing_driving*.ini"));
    platform::debug::ClearCaptured();
  }
};

TEST_F(TimeDriveListTest, RowsLoadWithoutVendorText) {
  WriteIni("pkg/timing_driving.ini", kTimingList);
  ASSERT_TRUE(ReadTimeDrivePropertyFromIni(L"T:\\pkg\\timing_driving*.ini"));
  // Loading numbers the rows R0 to R5 in file order; the vendor text stays empty, and the flash
  // property list is left alone.
  ASSERT_EQ(TimeDrivePropertyList.GetSize(), 6);
  EXPECT_EQ(std::wstring(TimeDrivePropertyList[5].name), L"Toshiba_Timing");
  EXPECT_EQ(TimeDrivePropertyList[5].vendor[0], L'\0');
  EXPECT_EQ(std::wstring(TimeDrivePropertyList[5].items[4].name), L"TimingMode");
  EXPECT_EQ(std::string(TimeDrivePropertyList[5].items[4].value), "10");
  EXPECT_TRUE(FlashPropertyList.IsEmpty());
  EXPECT_TRUE(
      Logged("NandFlashConfig::GenerateTimeDrivePropertyInfo -> Get flash property name: CENum\n"));

  platform::debug::ClearCaptured();
  // A row with two values for a single property name is invalid, and the failure is logged by both
  // the parser and the reader.
  WriteIni("pkg/bad.ini", {"[VendorList]", "V", "[PropertyName]", "A", "[V]", "r=1;2;"});
  EXPECT_FALSE(ReadTimeDrivePropertyFromIni(L"T:\\pkg\\bad.ini"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::GenerateTimeDrivePropertyInfo -> Get flash property "
                         "name: A\n",
                         "NandFlashConfig::GenerateTimeDrivePropertyInfo -> Flash property info "
                         "invalid\n",
                         "NandFlashConfig::ReadTimeDrivePropertyFromIni -> Read time driving "
                         "property fail\n"}));
  EXPECT_FALSE(ReadTimeDrivePropertyFromIni(L"T:\\pkg\\none.ini"));
  EXPECT_TRUE(
      Logged("NandFlashConfig::ReadTimeDrivePropertyFromIni -> Can not find file: "
             "T:\\pkg\\none.ini\n"));
}

TEST_F(TimeDriveListTest, TheFirstFittingRowIsChosen) {
  Load(kTimingList);
  const std::string prefix = "NandFlashConfig::GetTimeDriveIndex -> Get match FlashVendorNum: ";
  struct Case {
    DWORD vendor;
    int totalDie;
    int ceNum;  // -1: the first form
    int lun;
    int row;  // -1: none
    std::string line;
  };
  // Rows are tried in order and the first fit wins, so R4, equal to R1, is never chosen. Both
  // forms compare LUNs only above 1. The first form reads counts like 0x8 as numbers; the second
  // also compares CEs and reads counts as decimal only. The log line shows only the values that
  // were compared.
  const std::vector<Case> cases = {
      {0x98, 4, -1, 1, 0, "0x00000098, total die: 4\n"},
      {0x98, 4, -1, 0, 0, "0x00000098, total die: 4\n"},
      {0x98, 8, -1, 1, 1, "0x00000098, total die: 8\n"},  // LUNs ignored
      {0x98, 8, -1, 2, 1, "0x00000098, total die: 8, lun num: 2\n"},
      {0x98, 8, -1, 3, -1, ""},
      {0x00, 4, -1, 1, 3, "0x00000000, total die: 4\n"},
      {0x99, 8, -1, 1, 5, "0x00000099, total die: 8\n"},  // 0x8 reads as a number here
      {0x98, 8, 8, 1, 2, "0x00000098, total die: 8, ce num: 8\n"},
      {0x98, 8, 4, 2, 1, "0x00000098, total die: 8, ce num: 4, lun num: 2\n"},
      {0x98, 4, 4, 0, 0, "0x00000098, total die: 4, ce num: 4\n"},
      {0x98, 4, 2, 1, -1, ""},
      {0x99, 8, 4, 1, -1, ""},  // counts are decimal only here: 0x8 reads as 0
      {0x99, 0, 4, 1, 5, "0x00000099, total die: 0, ce num: 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vendor) + " " + std::to_string(c.totalDie) + " " +
                 std::to_string(c.ceNum) + " " + std::to_string(c.lun));
    platform::debug::ClearCaptured();
    CurrentFlashVendorNum = c.vendor;
    // Starting from 4 shows that a miss resets the index to -1 and writes no log line.
    CurrentTimeDriveIndex = 4;
    const BOOL found = c.ceNum < 0 ? GetTimeDriveIndex(c.totalDie, c.lun)
                                   : GetTimeDriveIndex(c.totalDie, c.ceNum, c.lun);
    EXPECT_EQ(found, c.row >= 0 ? TRUE : FALSE);
    EXPECT_EQ(CurrentTimeDriveIndex, c.row);
    if (c.row >= 0) {
      EXPECT_EQ(Lines(), std::vector<std::string>{prefix + c.line});
    } else {
      EXPECT_TRUE(Lines().empty());
    }
  }
}

TEST_F(TimeDriveListTest, MissingPropertiesAreNeededOnlyWhenCompared) {
  const std::string invalid =
      "NandFlashConfig::GetTimeDriveIndex -> Invalid time drive property info\n";
  // Only the vendor number and the total dies have names, so a lookup succeeds until it must
  // compare a LUN count above 1 or a CE count, and then it fails as invalid.
  Load({"[VendorList]", "V", "[PropertyName]", "FlashVendorNumNew", "TotalDie", "[V]", "r=1;2;"});
  CurrentFlashVendorNum = 1;
  EXPECT_TRUE(GetTimeDriveIndex(2, 1));
  EXPECT_FALSE(GetTimeDriveIndex(2, 2));
  EXPECT_TRUE(Logged(invalid));
  platform::debug::ClearCaptured();
  EXPECT_FALSE(GetTimeDriveIndex(2, 1, 1));  // the second form needs CENum
  EXPECT_TRUE(Logged(invalid));

  // After the reset the list is empty, which gives its own message.
  ResetTimeDrivePropertyInfo();
  platform::debug::ClearCaptured();
  EXPECT_FALSE(GetTimeDriveIndex(2, 1));
  EXPECT_EQ(Lines(), std::vector<std::string>{"NandFlashConfig::GetTimeDriveIndex -> Can not find "
                                              "any time drive property info\n"});
}

TEST_F(TimeDriveListTest, TheChosenRowAnswersAndIsCopiedIntoTheConfiguration) {
  LoadItems({"0x110_4_timingmode=0", "0x114_4_TimingMode_Ext=0"});
  Load(kTimingList);
  CString value(L"kept");
  // Before a row is chosen, both calls fail.
  EXPECT_FALSE(GetTimeDrivePropertyValue(L"TimingMode", &value));
  EXPECT_FALSE(UpdateTimeDrivePropertyToConfig());
  CurrentFlashVendorNum = 0x98;
  ASSERT_TRUE(GetTimeDriveIndex(8, 8, 1));
  // The property name matches regardless of case; row R2 fits 0x98 with 8 dies, 8 CEs and 1 LUN,
  // so the value is its timing mode, 7.
  EXPECT_TRUE(GetTimeDrivePropertyValue(L"timingmode", &value));
  EXPECT_EQ(std::wstring(value.GetString()), L"7");
  ASSERT_TRUE(UpdateTimeDrivePropertyToConfig());
  // The item's stored name is lower case, the property's is not: only the
  // INI entries take the value.
  EXPECT_EQ(std::string(ConfigItemList[0].value), "0");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x110_4_timingmode"), "7");
  // The _Ext entry takes the value too, so more than the exactly named key can be written.
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x114_4_TimingMode_Ext"), "7");

  // Row 6 is one past the last, and 1000 and 1001 lie far beyond it; each index out of range makes
  // both calls fail.
  for (int index : {6, 1000, 1001}) {
    SCOPED_TRACE(index);
    CurrentTimeDriveIndex = index;
    EXPECT_FALSE(GetTimeDrivePropertyValue(L"TimingMode", &value));
    EXPECT_FALSE(UpdateTimeDrivePropertyToConfig());
  }
}

}  // namespace
