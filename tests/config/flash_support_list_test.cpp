// The NAND flash support list: loading, the lookups by flash ID, type text
// and supply setting, the current flash and its copy into the configuration.
#include <string>
#include <vector>

#include <windows.h>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;
using config_test::Narrow;

// Row bad lacks its final semicolon and is not loaded, so four rows (A, B, C, D) result. In D the
// tab and the trailing blank are trimmed from the ID, and C's empty supply field takes its setting
// from B.
const std::vector<std::string> kSupportList = {
    "[VendorList]",
    "Toshiba",
    "Micron",
    "[PropertyName]",
    "NandID",
    "MID",
    "Note",
    "VDD1V8",
    "pagenumperblock",
    "[Toshiba]",
    "A=98,3C,98,B3,76,72;TOSHIBA;BiCS4;0;1152;",
    "B=98 3C 98 B3 76 F2;TOSHIBA;BiCS4_1v8;1;1728;",
    "C=98,3C,98;TOSHIBA;short;;2304;",  // no supply setting: the one before holds
    "bad=98;TOSHIBA;no final semicolon;0;1",
    "[Micron]",
    "D=\t2c,c3,08 ;MICRON;B47R;0;2304;",
};

class FlashSupportListTest : public ConfigTest {
 protected:
  // The file is found through a wildcard pattern; the log is cleared afterwards so each test sees
  // only the lines of its own lookups.
  void Load(const std::vector<std::string>& lines) {
    WriteIni("pkg/nand_support_list.ini", lines);
    ASSERT_TRUE(ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list*.ini"));
    platform::debug::ClearCaptured();
  }
  // Copies FlashIndexList into a vector so that a whole list of matches can be compared at once.
  static std::vector<int> Matches() {
    std::vector<int> rows;
    for (INT_PTR i = 0; i < FlashIndexList.GetSize(); ++i) rows.push_back(FlashIndexList[i]);
    return rows;
  }
};

// Each row's name is its section's name and its vendor is its second value. itemCount equals the
// number of property names (5), and every row keeps the order of the file.
TEST_F(FlashSupportListTest, RowsLoadInFileOrderWithNamesVendorsAndKinds) {
  WriteIni("pkg/nand_support_list.ini", kSupportList);
  ASSERT_TRUE(ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list*.ini"));
  ASSERT_EQ(FlashPropertyList.GetSize(), 4);
  const std::vector<std::wstring> names = {L"Toshiba", L"Toshiba", L"Toshiba", L"Micron"};
  const std::vector<std::wstring> vendors = {L"TOSHIBA", L"TOSHIBA", L"TOSHIBA", L"MICRON"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::wstring(FlashPropertyList[i].name), names[i]);
    EXPECT_EQ(std::wstring(FlashPropertyList[i].vendor), vendors[i]);
    EXPECT_EQ(FlashPropertyList[i].itemCount, 5);
  }
  const FlashProperty& d = FlashPropertyList[3];
  const std::vector<std::wstring> propertyNames = {L"NandID", L"MID", L"Note", L"VDD1V8",
                                                   L"pagenumperblock"};
  const std::vector<std::string> values = {"2c,c3,08", "MICRON", "B47R", "0", "2304"};
  // 0 and 2304 read as numbers (kind 0); the ID, MICRON and B47R are text (kind 1).
  const std::vector<int> kinds = {1, 1, 1, 0, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(std::wstring(d.items[k].name), propertyNames[k]);
    EXPECT_EQ(std::string(d.items[k].value), values[k]);
    EXPECT_EQ(d.items[k].valueKind, kinds[k]);
  }
  // Each property name is logged as the list is read.
  EXPECT_TRUE(
      Logged("NandFlashConfig::GenerateFlashPropertyInfo -> Get flash property name: VDD1V8\n"));
}

// A list without a vendor list or without property names loads nothing. A row with another number
// of values stops loading after the rows already read (1 here), as does a vendor that has no
// section. More than 64 property names loads nothing. Each of these failures also logs the generic
// read failure.
TEST_F(FlashSupportListTest, BrokenListsFailToLoad) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    INT_PTR rows;
    std::string line;  // the loader's line, if any
  };
  std::vector<std::string> manyNames = {"[VendorList]", "V", "[PropertyName]"};
  for (int i = 0; i < 65; ++i) manyNames.push_back("P" + std::to_string(i));
  const std::string loader = "NandFlashConfig::GenerateFlashPropertyInfo -> ";
  const std::vector<Case> cases = {
      {"no vendor list", {"[PropertyName]", "NandID", "[V]", "a=1;"}, 0, ""},
      {"no property names", {"[VendorList]", "V", "[V]", "a=1;"}, 0, ""},
      {"a row of another length",
       {"[VendorList]", "V", "[PropertyName]", "NandID", "MID", "[V]", "a=1;2;", "b=1;", "c=1;2;"},
       1,
       loader + "Flash property info invalid\n"},
      {"a named section missing",
       {"[VendorList]", "V", "W", "[PropertyName]", "NandID", "[V]", "a=1;"},
       1,
       loader + "No W section\n"},
      {"more than 64 names", manyNames, 0, loader + "More than 64 property names\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni("pkg/list.ini", c.lines);
    platform::debug::ClearCaptured();
    EXPECT_FALSE(ReadFlashPropertyFromIni(L"T:\\pkg\\list.ini"));
    EXPECT_EQ(FlashPropertyList.GetSize(), c.rows);
    if (!c.line.empty()) {
      EXPECT_TRUE(Logged(c.line));
    }
    EXPECT_TRUE(Logged("NandFlashConfig::ReadFlashPropertyFromIni -> Read flash property fail\n"));
  }
  platform::debug::ClearCaptured();
  // A missing file logs only the file it could not find, not the generic failure line.
  EXPECT_FALSE(ReadFlashPropertyFromIni(L"T:\\pkg\\missing*.ini"));
  EXPECT_EQ(Lines(), std::vector<std::string>{"NandFlashConfig::ReadFlashPropertyFromIni -> Can "
                                              "not find file: T:\\pkg\\missing*.ini\n"});
}

// The row's ID may stand anywhere in the text, and case and separators do not matter: 00 2C C3 08
// 32 finds D. Every matching row is listed, and the first becomes current, or -1 when none
// matches.
TEST_F(FlashSupportListTest, AnIdTextFindsEveryRowWhoseIdItHolds) {
  Load(kSupportList);
  struct Case {
    const wchar_t* id;
    BOOL found;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {L"98 3c 98 b3 76 72", TRUE, {0, 2}},
      {L" 98 3C 98 B3 76 F2 00 ", TRUE, {1, 2}},
      {L"00 2C C3 08 32", TRUE, {3}},
      {L"11 22 33", FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.id));
    // A stale current index and list entry are planted so that each lookup is seen to replace
    // them.
    CurrentFlashIndex = 7;
    FlashIndexList.Add(9);
    EXPECT_EQ(GetFlashIndexList(c.id), c.found);
    EXPECT_EQ(Matches(), c.rows);
    EXPECT_EQ(CurrentFlashIndex, c.rows.empty() ? -1 : c.rows.front());
  }
  EXPECT_TRUE(Logged(
      "NandFlashConfig::GetFlashIndexList -> Try to find flash property for 98 3c 98 b3 76 72\n"));
}

// A row with an empty ID matches any text, in all three lookup forms.
TEST_F(FlashSupportListTest, AnEmptyIdMatchesEveryIdText) {
  Load({"[VendorList]", "V", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8", "[V]",
        "any=;X;n;1;"});
  EXPECT_TRUE(GetFlashIndexList(L"12 34"));
  EXPECT_EQ(Matches(), std::vector<int>{0});
  EXPECT_TRUE(GetFlashIndexList(L"12 34", 0));
  EXPECT_EQ(Matches(), std::vector<int>{0});
  int index = -1;
  EXPECT_TRUE(GetFlashIndex(L"12 34", &index));
  EXPECT_EQ(index, 0);
}

// With a supply setting, the row's ID must begin the text. The scan stops at a match whose setting
// equals the one asked for. An earlier match with the other setting stays in the list, and current
// is then -1. A sole match becomes current whatever its setting, as 98 3c with X shows.
TEST_F(FlashSupportListTest, TheSupplyFormTakesPrefixesAndChoosesBySupply) {
  Load({"[VendorList]", "V", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8", "[V]",
        "X=98,3C;T;x;0;", "Y=98 3c 98;T;y;1;", "Z=98 3C 98;T;z;;", "W=3C 98;T;w;1;"});
  struct Case {
    const wchar_t* id;
    int vdd;
    BOOL found;
    std::vector<int> rows;
    int current;
  };
  const std::vector<Case> cases = {
      // The first match has the other setting: a later one with the setting
      // asked for joins it, and the caller chooses.
      {L"98 3c 98 b3", 1, TRUE, {0, 1}, -1},
      {L"98 3c 98 b3", 0, TRUE, {0}, 0},
      // W's ID stands inside the text, not at its start.
      {L"00 3c 98", 1, FALSE, {}, -1},
      {L"98 3c", 1, TRUE, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.id) + " vdd " + std::to_string(c.vdd));
    EXPECT_EQ(GetFlashIndexList(c.id, c.vdd), c.found);
    EXPECT_EQ(Matches(), c.rows);
    EXPECT_EQ(CurrentFlashIndex, c.current);
  }
}

// An empty setting takes the setting of the row before it. A first row whose setting is empty or
// not a number reads as 1.
TEST_F(FlashSupportListTest, ARowWithoutSupplySettingKeepsTheOneBefore) {
  Load({"[VendorList]", "V", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8", "[V]",
        "X=11;T;x;0;", "Y=98;T;y;;", "Z=98;T;z;0;"});
  // Y reads as 0 (from X) and so ends the scan when 0 is asked for.
  EXPECT_TRUE(GetFlashIndexList(L"98", 0));
  EXPECT_EQ(Matches(), std::vector<int>{1});
  // The first row without a setting reads as 1: asked for 0, the scan goes
  // on to Z.
  Load({"[VendorList]", "V", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8", "[V]",
        "Y=98;T;y;x;", "Z=98;T;z;0;"});
  EXPECT_TRUE(GetFlashIndexList(L"98", 0));
  EXPECT_EQ(Matches(), (std::vector<int>{0, 1}));
  EXPECT_EQ(CurrentFlashIndex, -1);
}

// With no rows, the lookup fails and sets the current index back to -1. The supply form needs
// NandID, MID, Note and VDD1V8, and logs the name of the one that is missing.
TEST_F(FlashSupportListTest, LookupsWithoutListOrProperty) {
  const std::string prefix = "NandFlashConfig::GetFlashIndexList -> ";
  FlashIndexList.Add(3);
  CurrentFlashIndex = 3;
  EXPECT_FALSE(GetFlashIndexList(L"98"));
  EXPECT_EQ(CurrentFlashIndex, -1);
  EXPECT_EQ(Lines(), std::vector<std::string>{prefix + "Can not find any flash property info\n"});

  struct Case {
    std::vector<std::string> properties;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"MID", "Note", "VDD1V8"}, "NandID - Invalid flash property info\n"},
      {{"NandID", "Note", "VDD1V8"}, "MID - Invalid flash property info\n"},
      {{"NandID", "MID", "VDD1V8"}, "Note - Invalid flash property info\n"},
      {{"NandID", "MID", "Note"}, "VDD1V8 - Invalid flash property info\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> lines = {"[VendorList]", "V", "[PropertyName]"};
    lines.insert(lines.end(), c.properties.begin(), c.properties.end());
    lines.insert(lines.end(), {"[V]", "a=98;1;2;"});
    Load(lines);
    EXPECT_FALSE(GetFlashIndexList(L"98", 0));
    EXPECT_TRUE(Logged(prefix + c.line));
  }
  // The first form needs NandID only.
  platform::debug::ClearCaptured();
  // This reuses the last list, which lacks VDD1V8; the form without a supply setting still
  // succeeds here.
  EXPECT_TRUE(GetFlashIndexList(L"98"));
  EXPECT_FALSE(Logged(prefix + "Invalid flash property info\n"));
  Load({"[VendorList]", "V", "[PropertyName]", "MID", "[V]", "a=98;"});
  EXPECT_FALSE(GetFlashIndexList(L"98"));
  EXPECT_TRUE(Logged(prefix + "Invalid flash property info\n"));
}

// GetFlashIndex trims and lower-cases the text but keeps the blanks inside it. Commas and blanks
// are dropped from each row's ID, and the ID keeps its case. So 983c98 finds b (983c) but not a
// (983C), and 98 3c finds nothing. A failure leaves index as it was.
TEST_F(FlashSupportListTest, SingleLookupsByIdAndByTypeText) {
  Load({"[VendorList]", "V", "[PropertyName]", "NandID", "MID", "[V]", "a=98,3C;TOSHIBA;",
        "b=98,3c;Toshiba;", "c=2c c3;MICRON;"});
  int index = -1;
  // The ID keeps its case: the lower-cased text finds only a lower-case ID;
  // blanks inside the text stay.
  EXPECT_TRUE(GetFlashIndex(L" 983C98 ", &index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(GetFlashIndex(L"xx2cc3", &index));
  EXPECT_EQ(index, 2);
  index = -1;
  EXPECT_FALSE(GetFlashIndex(L"98 3c", &index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(CurrentFlashIndex, -1);  // neither form sets the current flash

  platform::debug::ClearCaptured();
  // The type text is trimmed and upper-cased, as the log shows. Row c matches because its second
  // value, MICRON, stands within MICRON B47R. toshiba finds a, whose value is upper case, and not
  // b.
  EXPECT_TRUE(GetFlashIndexByTypeStr(L" micron b47r ", &index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::GetFlashIndexByTypeStr -> typeStr: MICRON B47R\n",
                         "NandFlashConfig::GetFlashIndexByTypeStr -> Get flash index: 2\n"}));
  EXPECT_TRUE(GetFlashIndexByTypeStr(L"toshiba", &index));
  EXPECT_EQ(index, 0);
  // A failed type lookup leaves index at the 0 from the lookup before it.
  EXPECT_FALSE(GetFlashIndexByTypeStr(L"hynix", &index));
  EXPECT_EQ(index, 0);

  // After the list is emptied, both single lookups fail and log the same line.
  ResetFlashPropertyInfo();
  platform::debug::ClearCaptured();
  EXPECT_FALSE(GetFlashIndex(L"98", &index));
  EXPECT_FALSE(GetFlashIndexByTypeStr(L"MICRON", &index));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::GetFlashIndex -> Can not find any flash property info\n",
                         "NandFlashConfig::GetFlashIndexByTypeStr -> Can not find any flash "
                         "property info\n"}));
}

// Before any flash is current, every query fails or returns empty, and text keeps its old value.
// Afterwards property names match in any case, and the name and info are the section name.
TEST_F(FlashSupportListTest, TheCurrentFlashAnswersPropertyNameAndVendor) {
  Load(kSupportList);
  CString text(L"kept");
  EXPECT_TRUE(GetFlashInfo().IsEmpty());
  EXPECT_TRUE(GetFlashVendor().IsEmpty());
  EXPECT_FALSE(GetFlashName(&text));
  EXPECT_FALSE(GetFlashPropertyValue(L"Note", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"kept");

  ASSERT_TRUE(GetFlashIndexList(L"2c c3 08 32"));
  EXPECT_TRUE(GetFlashPropertyValue(L"note", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"B47R");
  EXPECT_TRUE(GetFlashPropertyValue(L"NANDID", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"2c,c3,08");
  EXPECT_FALSE(GetFlashPropertyValue(L"Unknown", &text));
  EXPECT_TRUE(GetFlashName(&text));
  EXPECT_EQ(std::wstring(text.GetString()), L"Micron");
  EXPECT_EQ(std::wstring(GetFlashInfo().GetString()), L"Micron");
  EXPECT_EQ(std::wstring(GetFlashVendor().GetString()), L"MICRON");
}

// A current position kept from a longer list, or beyond the selectable
// range, reads nothing.
TEST_F(FlashSupportListTest, ACurrentIndexOutsideTheListReadsNothing) {
  // Index 4 is just past the four rows, 1000 and 1001 mark the selectable limit, and -2 is
  // negative. Copying into the configuration fails for each of them as well.
  Load(kSupportList);
  for (int index : {4, 1000, 1001, -2}) {
    SCOPED_TRACE(index);
    CurrentFlashIndex = index;
    CString text(L"kept");
    EXPECT_FALSE(GetFlashPropertyValue(L"Note", &text));
    EXPECT_FALSE(GetFlashName(&text));
    EXPECT_EQ(std::wstring(text.GetString()), L"kept");
    EXPECT_TRUE(GetFlashInfo().IsEmpty());
    EXPECT_TRUE(GetFlashVendor().IsEmpty());
    EXPECT_FALSE(UpdateFlashPropertyToConfig());
  }
}

// The positions of the properties come from the first row; a row that holds
// fewer (a list its callers built) has no value at the later ones.
TEST_F(FlashSupportListTest, ARowShorterThanTheFirstHasNoLaterProperty) {
  // A hand-built list in which the second row holds only NandID, so position 1, where the first
  // row has Note, is empty for it.
  FlashProperty row{};
  row.itemCount = 2;
  wcscpy_s(row.items[0].name, L"NandID");
  wcscpy_s(row.items[1].name, L"Note");
  strcpy_s(row.items[1].value, "n");
  FlashPropertyList.Add(row);
  row.itemCount = 1;
  FlashPropertyList.Add(row);
  CString text(L"kept");
  CurrentFlashIndex = 0;
  EXPECT_TRUE(GetFlashPropertyValue(L"Note", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"n");
  CurrentFlashIndex = 1;
  text = L"kept";
  EXPECT_FALSE(GetFlashPropertyValue(L"Note", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"kept");
}

TEST_F(FlashSupportListTest, NamesLongerThanTheirFieldsAreCut) {
  const std::string section(70, 'S');
  // PropertyName comes before VendorList here, and both are still read. The 70-character section
  // and property names are cut to 63, while the vendor is the second value, VENDOR.
  Load({"[PropertyName]", "NandID", std::string(70, 'p'), "[VendorList]", section,
        "[" + section + "]", "a=98;VENDOR;"});
  ASSERT_EQ(FlashPropertyList.GetSize(), 1);
  EXPECT_EQ(std::wstring(FlashPropertyList[0].name), std::wstring(63, L'S'));
  EXPECT_EQ(std::wstring(FlashPropertyList[0].vendor), L"VENDOR");
  EXPECT_EQ(std::wstring(FlashPropertyList[0].items[1].name), std::wstring(63, L'p'));
  EXPECT_EQ(std::string(FlashPropertyList[0].items[1].value), "VENDOR");
}

// Positions 0 to 1000 can be current; GetFlashInfo and GetFlashVendor ask
// only that the row exists.
TEST_F(FlashSupportListTest, OnlyTheFirst1001RowsCanBeCurrent) {
  // 1002 identical rows, with the time-drive list a copy of them and a config item named note, so
  // that every call can succeed at index 1000.
  FlashProperty row{};
  wcscpy_s(row.name, L"Part");
  wcscpy_s(row.vendor, L"Maker");
  row.itemCount = 1;
  wcscpy_s(row.items[0].name, L"Note");
  strcpy_s(row.items[0].value, "n");
  for (int i = 0; i < 1002; ++i) FlashPropertyList.Add(row);
  TimeDrivePropertyList.Copy(FlashPropertyList);
  LoadItems({"0x10_4_note=0"});
  struct Case {
    int index;
    BOOL selectable;
  };
  // Index 1001 fails every flash and time-drive query. The name and vendor queries still return
  // Part and Maker because the row exists.
  for (const Case& c : {Case{1000, TRUE}, Case{1001, FALSE}}) {
    SCOPED_TRACE(c.index);
    CurrentFlashIndex = c.index;
    CurrentTimeDriveIndex = c.index;
    CString text;
    EXPECT_EQ(GetFlashPropertyValue(L"Note", &text), c.selectable);
    EXPECT_EQ(GetFlashName(&text), c.selectable);
    EXPECT_EQ(UpdateFlashPropertyToConfig(), c.selectable);
    EXPECT_EQ(GetTimeDrivePropertyValue(L"Note", &text), c.selectable);
    EXPECT_EQ(UpdateTimeDrivePropertyToConfig(), c.selectable);
    EXPECT_EQ(std::wstring(GetFlashInfo().GetString()), L"Part");
    EXPECT_EQ(std::wstring(GetFlashVendor().GetString()), L"Maker");
  }
}

// The items are loaded before the flash list. The item name nandid does not equal NandID, so that
// item keeps none, while the entry key 0x110_4_Note_Len contains Note and takes BiCS4.
TEST_F(FlashSupportListTest, TheCurrentFlashIsCopiedIntoItemsAndEntries) {
  LoadItems({"0x104_2_pagenumperblock=0", "0x108_8_NandID=\"none\"", "0x110_4_Note_Len=1"});
  Load(kSupportList);
  ASSERT_TRUE(GetFlashIndexList(L"98 3c 98 b3 76 72"));
  ASSERT_TRUE(UpdateFlashPropertyToConfig());
  // Items take a property whose name equals theirs (they are lower case);
  // entries take every property whose name their key contains.
  EXPECT_EQ(std::string(ConfigItemList[0].value), "1152");
  EXPECT_EQ(std::string(ConfigItemList[1].value), "none");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x104_2_pagenumperblock"), "1152");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x108_8_NandID"), "98,3C,98,B3,76,72");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x110_4_Note_Len"), "BiCS4");
  EXPECT_TRUE(Logged("NandFlashConfig::SetConfigData -> Update config: pagenumperblock, 1152\n"));
}

}  // namespace
