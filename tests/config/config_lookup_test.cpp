// Lookups by section and item text (ConfigIni) and by item name (the item
// list), and the updates that change an item, the INI entries or both.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;
using config_test::Narrow;

class ConfigLookupTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // Values chosen for edge cases: a non-number, quoted texts, decimal and hex numbers, "12a",
    // and a value that needs 8 bytes. Items are indexed in FW_SECTION order: 0 Model_Name, 1
    // Serial_Number, 2 CHNum, 3 CENum, 4 Bad, 5 PageNumber, 6 MaxCapacity, 7 ZONE_SIZE.
    WriteIni("pkg/config.ini", {
                                   "[TEST_PARAMETER]",
                                   "ADDRESS_CYCLE=abc",
                                   "SERIAL_NUM_START=\"QRX00\"",
                                   "[FW_SECTION]",
                                   "0x010_48_Model_Name=\"Model\"",
                                   "0x040_24_Serial_Number=\"S123\"",
                                   "0x100_4_CHNum=8",
                                   "0x104_4_CENum=0x4",
                                   "0x108_4_Bad=12a",
                                   "0x10c_4_PageNumber=0x100",
                                   "0xc70_8_MaxCapacity=4294967296",
                                   "0x110_4_ZONE_SIZE=9",
                               });
    ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
    ASSERT_TRUE(GenerateConfigInfo(L""));
    platform::debug::ClearCaptured();
  }
  static std::string Entry(const char* section, const char* name) {
    // The "<missing>" default tells an absent entry from an empty value.
    return ConfigIni.GetValue(section, name, "<missing>");
  }
  static std::string ItemValue(int index) {
    // The full value field, including what follows the text, so padding is checked too.
    return std::string(ConfigItemList[index].value, sizeof(ConfigItem::value));
  }
};

TEST_F(ConfigLookupTest, SectionLookupsTakeTheFirstEntryContainingTheText) {
  struct Case {
    const wchar_t* section;
    const wchar_t* item;
    BOOL dwordResult;
    DWORD dwordValue;  // preset 5
    BOOL intResult;
    int intValue;  // preset 5
    std::wstring text;
  };
  // The item text is a case-blind substring of the key, and the first matching entry wins. For a
  // non-numeric entry, the DWORD form still returns TRUE but leaves 5 in place, while the int form
  // returns FALSE. The int form reads 0x4 as 4 here. Text comes back without its quotes.
  const std::vector<Case> cases = {
      {L"FW_SECTION", L"CHNum", TRUE, 8, TRUE, 8, L"8"},
      {L"fw_section", L"chnum", TRUE, 8, TRUE, 8, L"8"},
      {L"FW_SECTION", L"CENum", TRUE, 4, TRUE, 4, L"0x4"},
      // "Number" first occurs in the serial number's key.
      {L"FW_SECTION", L"Number", TRUE, 5, FALSE, 5, L"S123"},
      {L"FW_SECTION", L"model_name", TRUE, 5, FALSE, 5, L"Model"},
      {L"TEST_PARAMETER", L"ADDRESS_CYCLE", TRUE, 5, FALSE, 5, L"abc"},
      {L"TEST_PARAMETER", L"SERIAL_NUM", TRUE, 5, FALSE, 5, L"QRX00"},
      {L"FW_SECTION", L"zone_size", TRUE, 9, TRUE, 9, L"9"},
      {L"TEST_PARAMETER", L"MISSING", FALSE, 5, FALSE, 5, L"preset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.item));
    DWORD dword = 5;
    int number = 5;
    CString text(L"preset");
    EXPECT_EQ(GetConfigValue(c.section, c.item, &dword), c.dwordResult);
    EXPECT_EQ(GetConfigValue(c.section, c.item, &number), c.intResult);
    // The text form succeeds in exactly the cases where the DWORD form does; on a miss, "preset"
    // stays.
    EXPECT_EQ(GetConfigValue(c.section, c.item, &text), c.dwordResult);
    EXPECT_EQ(dword, c.dwordValue);
    EXPECT_EQ(number, c.intValue);
    EXPECT_EQ(std::wstring(text.GetString()), c.text);
  }
}

TEST_F(ConfigLookupTest, SectionLookupsLogTheEntryAsStored) {
  CString text(L"before");
  ASSERT_TRUE(GetConfigValue(L"TEST_PARAMETER", L"Serial_Num_Start", &text));
  // The first line shows the name as passed and the caller's text before the lookup. The second
  // shows the lower-cased name and the entry with its quotes.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::GetConfigValue -> itemNameStr: Serial_Num_Start, "
                         "valueStr: before\n",
                         "NandFlashConfig::GetConfigValue -> Get item(serial_num_start) : "
                         "\"QRX00\"\n"}));
  platform::debug::ClearCaptured();
  DWORD value = 0;
  EXPECT_FALSE(GetConfigValue(L"NOPE", L"x", &value));
  EXPECT_FALSE(GetConfigValue(L"NOPE", L"x", &text));
  // A missing section logs one line per call, whatever the value type.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"NandFlashConfig::GetConfigValue -> No NOPE section\n",
                                      "NandFlashConfig::GetConfigValue -> No NOPE section\n"}));
}

TEST_F(ConfigLookupTest, NameLookupsFindTheItemInAnyCase) {
  for (const wchar_t* name : {L"Serial_Number", L"SERIAL_NUMBER", L"serial_number"}) {
    SCOPED_TRACE(Narrow(name));
    platform::debug::ClearCaptured();
    int index = -1;
    // Every spelling must match the stored lower-case name at index 1.
    ASSERT_TRUE(GetConfigItemIndex(name, &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "NandFlashConfig::GetConfigItemIndex -> get item index: 1\n"});
  }
  int index = 7;
  EXPECT_FALSE(GetConfigItemIndex(L"Serial", &index));  // a part of a name is no name
  // A failed lookup leaves the caller's index untouched.
  EXPECT_EQ(index, 7);
}

TEST_F(ConfigLookupTest, NameLookupsReadTheItemByItsType) {
  DWORD dword = 5;
  int number = 5;
  UINT64 wide = 5;
  CString text(L"preset");
  EXPECT_TRUE(GetConfigValue(L"CHNum", &dword));
  EXPECT_EQ(dword, 8u);
  EXPECT_TRUE(GetConfigValue(L"chnum", &number));
  EXPECT_EQ(number, 8);
  EXPECT_TRUE(GetConfigValue(L"CENum", &dword));
  EXPECT_EQ(dword, 4u);
  // The name lookup's int form reads decimal only, unlike the section form above.
  EXPECT_TRUE(GetConfigValue(L"CENum", &number));  // decimal only: 0x4 reads as 0
  EXPECT_EQ(number, 0);
  dword = 5;
  EXPECT_TRUE(GetConfigValue(L"Bad", &dword));  // 12a: TRUE with 0
  EXPECT_EQ(dword, 0u);
  EXPECT_TRUE(GetConfigValue(L"MaxCapacity", &wide));
  EXPECT_EQ(wide, 4294967296u);
  EXPECT_TRUE(GetConfigValue(L"Serial_Number", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"S123");
  // The 32-bit forms log the value read; the 64-bit form does not.
  platform::debug::ClearCaptured();
  EXPECT_TRUE(GetConfigValue(L"CHNum", &dword));
  EXPECT_TRUE(GetConfigValue(L"ChNum", &number));
  EXPECT_TRUE(GetConfigValue(L"MaxCapacity", &wide));
  // The 32-bit forms echo the name as passed (ChNum) after the index line; MaxCapacity at index 6
  // logs only its index.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::GetConfigItemIndex -> get item index: 2\n",
                         "NandFlashConfig::GetConfigValue -> Index: 2, ItemName: CHNum, Value: 8\n",
                         "NandFlashConfig::GetConfigItemIndex -> get item index: 2\n",
                         "NandFlashConfig::GetConfigValue -> Index: 2, ItemName: ChNum, Value: 8\n",
                         "NandFlashConfig::GetConfigItemIndex -> get item index: 6\n"}));
}

TEST_F(ConfigLookupTest, NameLookupsRefuseAnotherTypeOrAMissingItem) {
  const std::string mismatch = "NandFlashConfig::GetConfigValue -> Data type mismatch\n";
  DWORD dword = 5;
  int number = 5;
  UINT64 wide = 5;
  CString text(L"preset");
  EXPECT_FALSE(GetConfigValue(L"Serial_Number", &dword));
  EXPECT_FALSE(GetConfigValue(L"Serial_Number", &number));
  EXPECT_FALSE(GetConfigValue(L"CHNum", &wide));
  // A text item against a number, a 4-byte item against UINT64, and an 8-byte item against text
  // are all refused, and the outputs stay as preset.
  EXPECT_FALSE(GetConfigValue(L"MaxCapacity", &text));
  EXPECT_EQ(dword, 5u);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(wide, 5u);
  EXPECT_EQ(std::wstring(text.GetString()), L"preset");
  // Mismatch lines are counted, because index lines come between them.
  int mismatches = 0;
  for (const std::string& line : Lines()) mismatches += line == mismatch ? 1 : 0;
  EXPECT_EQ(mismatches, 4);

  platform::debug::ClearCaptured();
  EXPECT_FALSE(GetConfigValue(L"Nope", &dword));
  // When items exist but none matches, the index lookup logs nothing; only the value lookup
  // reports the miss.
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         "NandFlashConfig::GetConfigValue -> No config match, itemName: Nope\n"});
  ConfigItemList.RemoveAll();
  platform::debug::ClearCaptured();
  EXPECT_FALSE(GetConfigValue(L"CHNum", &dword));
  // With an empty list, the index lookup adds its own line first.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::GetConfigItemIndex -> Can not find any config item\n",
                         "NandFlashConfig::GetConfigValue -> No config match, itemName: CHNum\n"}));
}

TEST_F(ConfigLookupTest, ATextUpdateFillsTheFieldAndQuotesTheEntry) {
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"Serial_Number", L"NEW", 0x20));
  // A fill of 0x20 pads all 64 bytes with blanks, while the INI entry gets the text in quotes,
  // without the fill.
  EXPECT_EQ(ItemValue(1), "NEW" + std::string(61, ' '));
  EXPECT_EQ(Entry("FW_SECTION", "0x040_24_Serial_Number"), "\"NEW\"");
  CString text;
  ASSERT_TRUE(GetConfigValue(L"serial_number", &text));
  // The name lookup reads back 63 characters, one short of the 64 stored.
  EXPECT_EQ(std::wstring(text.GetString()), L"NEW" + std::wstring(60, L' '));
  ASSERT_TRUE(GetConfigValue(L"FW_SECTION", L"serial_number", &text));
  // The section lookup reads the INI entry, which carries no fill.
  EXPECT_EQ(std::wstring(text.GetString()), L"NEW");
  EXPECT_TRUE(Logged("NandFlashConfig::UpdateConfigValue -> Serial_Number \"NEW\"\n"));
  // A rebuild from the INI drops the fill.
  ASSERT_TRUE(GenerateConfigInfo(L""));
  // The rebuild takes "NEW" from the entry and pads with zeros.
  EXPECT_EQ(ItemValue(1), "NEW" + std::string(61, '\0'));
}

// The field takes at most its 64 bytes of a longer text; the INI entry takes
// the whole text.
TEST_F(ConfigLookupTest, ATextUpdateLongerThanTheFieldIsCutAtTheField) {
  const std::wstring longText(70, L'L');
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"Model_Name", longText.c_str(), 0x20));
  // Only 64 of the 70 characters reach the field.
  EXPECT_EQ(ItemValue(0), std::string(64, 'L'));
  // The next item is intact.
  EXPECT_EQ(ConfigItemList[1].type, CONFIG_ITEM_STRING);
  EXPECT_EQ(ConfigItemList[1].offset, 0x40u);
  EXPECT_EQ(ConfigItemList[1].byteCount, 24);
  EXPECT_EQ(ConfigItemList[1].name, std::wstring(L"serial_number"));
  // The serial number's value still begins "S123" followed by its zero.
  EXPECT_EQ(ItemValue(1).substr(0, 5), std::string("S123\0", 5));
  EXPECT_EQ(Entry("FW_SECTION", "0x010_48_Model_Name"), "\"" + std::string(70, 'L') + "\"");
}

TEST_F(ConfigLookupTest, NumberUpdatesWriteDecimalItemsAndTheirEntries) {
  struct Case {
    const char* form;
    std::function<BOOL()> update;
    std::string item;
    std::string entry;
  };
  // Cases run in turn on one item. The item always holds decimal text. With the hex flag, a DWORD
  // entry becomes 8 upper-case hex digits and an int entry the shortest hex. An int of -1 is
  // stored as 4294967295. The default form writes decimal.
  const std::vector<Case> cases = {
      {"DWORD hex", [] { return UpdateConfigValue(L"FW_SECTION", L"CHNum", DWORD{255}, TRUE); },
       "255", "0x000000FF"},
      {"DWORD", [] { return UpdateConfigValue(L"FW_SECTION", L"CHNum", DWORD{255}, FALSE); }, "255",
       "255"},
      {"int hex", [] { return UpdateConfigValue(L"FW_SECTION", L"CHNum", 255, TRUE); }, "255",
       "0xFF"},
      {"int", [] { return UpdateConfigValue(L"FW_SECTION", L"CHNum", 255, FALSE); }, "255", "255"},
      {"int -1 hex", [] { return UpdateConfigValue(L"FW_SECTION", L"CHNum", -1, TRUE); },
       "4294967295", "0xFFFFFFFF"},
      {"default", [] { return UpdateConfigValueDefault(L"FW_SECTION", L"CHNum", 16); }, "16", "16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ASSERT_TRUE(c.update());
    // Zero padding means a shorter value such as "16" leaves nothing of the longer one before it.
    EXPECT_EQ(ItemValue(2), c.item + std::string(64 - c.item.size(), '\0'));
    EXPECT_EQ(Entry("FW_SECTION", "0x100_4_CHNum"), c.entry);
  }
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"MaxCapacity", UINT64{0x123456789}));
  // The UINT64 form takes no hex flag and writes decimal to both the item and the entry.
  EXPECT_EQ(ItemValue(6), "4886718345" + std::string(54, '\0'));
  EXPECT_EQ(Entry("FW_SECTION", "0xc70_8_MaxCapacity"), "4886718345");
}

TEST_F(ConfigLookupTest, UpdatesRefuseAnotherTypeOrAMissingItem) {
  const std::string prefix = "NandFlashConfig::UpdateConfigValue -> ";
  EXPECT_FALSE(UpdateConfigValue(L"FW_SECTION", L"Serial_Number", DWORD{5}, TRUE));
  EXPECT_FALSE(UpdateConfigValue(L"FW_SECTION", L"Serial_Number", 5, TRUE));
  EXPECT_FALSE(UpdateConfigValue(L"FW_SECTION", L"CHNum", UINT64{5}));
  EXPECT_FALSE(UpdateConfigValue(L"FW_SECTION", L"CHNum", L"text", 0x20));
  EXPECT_FALSE(UpdateConfigValue(L"FW_SECTION", L"Nope", DWORD{5}, TRUE));
  // The DWORD refusal names the section, item and value; the int, UINT64 and text refusals do not.
  // A missing item is reported without an index line.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "NandFlashConfig::GetConfigItemIndex -> get item index: 1\n",
                prefix + "(FW_SECTION - Serial_Number -> 5) Data type mismatch\n",
                "NandFlashConfig::GetConfigItemIndex -> get item index: 1\n",
                prefix + "Data type mismatch\n",
                "NandFlashConfig::GetConfigItemIndex -> get item index: 2\n",
                prefix + "Data type mismatch\n",
                "NandFlashConfig::GetConfigItemIndex -> get item index: 2\n",
                prefix + "Data type mismatch\n", prefix + "No config match, itemName: Nope\n"}));
  // Neither the item nor the entry changed.
  EXPECT_EQ(ItemValue(1).substr(0, 4), "S123");
  EXPECT_EQ(Entry("FW_SECTION", "0x100_4_CHNum"), "8");
}

TEST_F(ConfigLookupTest, AnUpdateSucceedsOnceTheItemChangedWhateverTheIni) {
  // The item is found by name alone, so the section argument only decides which INI entry could
  // change, and these sections have none.
  EXPECT_TRUE(UpdateConfigValue(L"TEST_PARAMETER", L"CHNum", DWORD{3}, FALSE));
  EXPECT_TRUE(UpdateConfigValue(L"NO_SECTION", L"CHNum", DWORD{4}, FALSE));
  // The second update, with 4, holds, written in decimal without the hex flag.
  EXPECT_EQ(ItemValue(2).substr(0, 2), std::string("4\0", 2));
  EXPECT_EQ(Entry("FW_SECTION", "0x100_4_CHNum"), "8");
}

TEST_F(ConfigLookupTest, AnIniUpdateChangesEveryEntryContainingTheText) {
  // Serial_Number, CHNum, CENum and PageNumber all contain "NUM" regardless of case, so all four
  // are set; Bad does not.
  EXPECT_TRUE(UpdateConfigIniFile(L"FW_SECTION", L"NUM", L"7"));
  for (const char* name :
       {"0x040_24_Serial_Number", "0x100_4_CHNum", "0x104_4_CENum", "0x10c_4_PageNumber"}) {
    EXPECT_EQ(Entry("FW_SECTION", name), "7") << name;
  }
  EXPECT_EQ(Entry("FW_SECTION", "0x108_4_Bad"), "12a");
  EXPECT_TRUE(Logged("NandFlashConfig::UpdateConfigIniFile -> itemNameStr: NUM, valueStr: 7\n"));
  EXPECT_TRUE(Logged("NandFlashConfig::UpdateConfigIniFile -> Set item(num) : 7\n"));
  platform::debug::ClearCaptured();
  EXPECT_FALSE(UpdateConfigIniFile(L"FW_SECTION", L"absent", L"1"));
  EXPECT_FALSE(UpdateConfigIniFile(L"NO_SECTION", L"NUM", L"1"));
  // When no entry matches, only the first log line appears. A missing section logs only its own
  // line.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "NandFlashConfig::UpdateConfigIniFile -> itemNameStr: absent, valueStr: 1\n",
                "NandFlashConfig::UpdateConfigIniFile -> No NO_SECTION section\n"}));
}

TEST_F(ConfigLookupTest, SetConfigDataTakesTheStoredNameExactly) {
  // The name is matched exactly against the stored lower-case form.
  EXPECT_FALSE(SetConfigData(L"Serial_Number", "X"));
  EXPECT_TRUE(SetConfigData(L"serial_number", "X"));
  // The value is zero-padded to 64 bytes.
  EXPECT_EQ(ItemValue(1), "X" + std::string(63, '\0'));
  EXPECT_EQ(Entry("FW_SECTION", "0x040_24_Serial_Number"), "\"S123\"");  // the INI stays
  EXPECT_EQ(Lines(), std::vector<std::string>{"NandFlashConfig::SetConfigData -> Update config: "
                                              "serial_number, X\n"});
}

// The caller's text is read up to its terminator and never past the value
// field: a short buffer is not over-read, a full one is not under-read.
TEST_F(ConfigLookupTest, SetConfigDataCopiesUpToTheTerminatorAndAtMostTheField) {
  // A 3-byte heap buffer, so any read past the terminator would fall outside the allocation.
  std::unique_ptr<char[]> shortText(new char[3]{'a', 'b', '\0'});
  ASSERT_TRUE(SetConfigData(L"serial_number", shortText.get()));
  EXPECT_EQ(ItemValue(1), "ab" + std::string(62, '\0'));
  // 64 bytes with no terminator: the copy must stop at the field's size.
  std::unique_ptr<char[]> fullField(new char[64]);
  std::memset(fullField.get(), 'F', 64);
  ASSERT_TRUE(SetConfigData(L"serial_number", fullField.get()));
  EXPECT_EQ(ItemValue(1), std::string(64, 'F'));
}

TEST_F(ConfigLookupTest, UpdatesReachTheFileWhenTheShellSavesTheIni) {
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"Model_Name", L"Drive", 0x20));
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"CHNum", DWORD{4}, TRUE));
  // SaveFile writes back to the path that was loaded, pkg/config.ini.
  ASSERT_TRUE(ConfigIni.SaveFile());
  const std::string saved = ReadFile("pkg/config.ini");
  // The search includes the surrounding CR LF, so each updated entry must stand as a whole line.
  EXPECT_NE(saved.find("\r\n0x010_48_Model_Name=\"Drive\"\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\r\n0x100_4_CHNum=0x00000004\r\n"), std::string::npos);
}

}  // namespace
