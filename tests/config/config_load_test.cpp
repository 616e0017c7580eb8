// Loading the configuration INI, the language and product type it names, the
// template of the controller family and the merge that never overrides.
#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;
using config_test::Narrow;

// All state comes from ConfigTest::SetUp; these tests need no setup of their own.
class ConfigLoadTest : public ConfigTest {};

// The sections and entries of an INI as "[section] name=value" lines.
std::vector<std::string> Dump(const CIniFile& ini) {
  // Lines follow section order and then entry order, so comparing dumps also checks where merged
  // entries land.
  std::vector<std::string> lines;
  for (unsigned i = 0; i < ini.SectionCount(); ++i) {
    for (unsigned j = 0; j < ini.EntryCount(i); ++j) {
      lines.push_back("[" + ini.SectionName(i) + "] " + ini.EntryName(i, j) + "=" +
                      ini.EntryValue(i, j));
    }
  }
  return lines;
}

std::vector<std::wstring> ItemNames() {
  std::vector<std::wstring> names;
  // Stored names are lower case, as the expectations in later tests show.
  for (INT_PTR i = 0; i < ConfigItemList.GetSize(); ++i) names.emplace_back(ConfigItemList[i].name);
  return names;
}

TEST_F(ConfigLoadTest, APatternLoadsItsFirstMatchAndResetsTheConfiguration) {
  WriteIni("pkg/config_a.ini", {"[AP_SECTION]", "LAN_ID=zh_cn", "[FW_SECTION]", "0x10_4_A=1"});
  WriteIni("pkg/config_b.ini", {"[FW_SECTION]", "0x20_4_B=2"});
  // Leftovers that the load must clear: a foreign INI entry and one item.
  ConfigIni.SetValue("OLD", "entry", "x");
  ConfigItemList.Add(ConfigItem{});

  // Both files match the pattern; only the first, config_a.ini, is loaded. The logged path comes
  // out with backslashes although the pattern used forward slashes.
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:/pkg/config*.ini"));
  EXPECT_EQ(Dump(ConfigIni),
            (std::vector<std::string>{"[AP_SECTION] LAN_ID=zh_cn", "[FW_SECTION] 0x10_4_A=1"}));
  EXPECT_TRUE(ConfigItemList.IsEmpty());
  // LAN_ID=zh_cn sets language 1.
  EXPECT_EQ(MessageLanguage, 1);
  EXPECT_TRUE(
      Logged("NandFlashConfig::ReadConfigInfoFromIni -> config file: T:\\pkg\\config_a.ini\n"));
}

TEST_F(ConfigLoadTest, APatternWithoutMatchChangesNothing) {
  ConfigIni.SetValue("OLD", "entry", "x");
  ConfigItemList.Add(ConfigItem{});
  // The failed load leaves both the INI and the item list as they were. Its log line also shows
  // the pattern with backslashes.
  EXPECT_FALSE(ReadConfigInfoFromIni(L"T:/pkg/none*.ini"));
  EXPECT_EQ(Dump(ConfigIni), std::vector<std::string>{"[OLD] entry=x"});
  EXPECT_EQ(ConfigItemList.GetSize(), 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"NandFlashConfig::ReadConfigInfoFromIni -> Can not "
                                              "find file: T:\\pkg\\none*.ini\n"});
}

// What each load leaves for the flow: the file it named and could not read,
// or nothing when it read its file or named none; whatever the load before
// it left.
TEST_F(ConfigLoadTest, EachLoadTellsWhetherItReadTheFileItNamed) {
  // An INI that reads cleanly, used as the baseline load in the loop below.
  WriteIni("pkg/config_ok.ini", {"[TEST_PARAMETER]", "DL_MODE=1"});
  // Cut after its first section: used with what was read.
  WriteFile("pkg/config_cut.ini", "[TEST_PARAMETER]\r\nDL_MODE=1\r\n\tbad=2\r\n");
  // Saved as UTF-16: its first byte is no text, nothing is read.
  WriteFile("pkg/config_wide.ini", std::string("\xFF\xFE[\0T\0]\0\r\0\n\0", 12));
  // An empty file that is found but yields nothing.
  WriteFile("pkg/config_empty.ini", "");
  struct Case {
    const wchar_t* path;
    std::string unread;  // UnreadConfigPath after the load
    std::string logged;  // the line that says so, when nothing was read
  };
  // An unmatched pattern is kept verbatim as the unread path, forward slashes included. A pattern
  // that matches an unreadable file gives the resolved file path, with backslashes. An empty path
  // leaves nothing.
  const std::vector<Case> cases = {
      {L"T:\\pkg\\config_ok.ini", "", ""},
      {L"T:\\pkg\\config_cut.ini", "", ""},
      {L"T:\\pkg\\config_UNIQUE.ini", "T:\\pkg\\config_UNIQUE.ini", ""},
      {L"T:/pkg/gone*.ini", "T:/pkg/gone*.ini", ""},
      {L"T:\\pkg\\config_wide.ini", "T:\\pkg\\config_wide.ini",
       "NandFlashConfig::ReadConfigInfoFromIni -> Nothing read from file: "
       "T:\\pkg\\config_wide.ini\n"},
      {L"T:/pkg/config_empty*.ini", "T:\\pkg\\config_empty.ini",
       "NandFlashConfig::ReadConfigInfoFromIni -> Nothing read from file: "
       "T:\\pkg\\config_empty.ini\n"},
      {L"", "", ""},
  };
  // The expected values do not depend on the pass, so every load sets UnreadConfigPath afresh,
  // even to empty after missing.ini left a path.
  for (const bool unreadBefore : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Narrow(c.path) + (unreadBefore ? " after an unread load" : ""));
      (void)ReadConfigInfoFromIni(unreadBefore ? L"T:\\pkg\\missing.ini"
                                               : L"T:\\pkg\\config_ok.ini");
      // Only the lines of the load under test are counted; the setup load's own lines are dropped.
      platform::debug::ClearCaptured();
      (void)ReadConfigInfoFromIni(c.path);
      EXPECT_EQ(Narrow(UnreadConfigPath()), c.unread);
      // "Nothing read" is only logged for a file that was found; a missing file or an unmatched
      // pattern logs something else.
      EXPECT_EQ(LoggedContaining("Nothing read"), !c.logged.empty());
      if (!c.logged.empty()) {
        EXPECT_TRUE(Logged(c.logged));
      }
    }
  }
  // The model's reset forgets it with the rest.
  (void)ReadConfigInfoFromIni(L"T:\\pkg\\missing.ini");
  // ResetAll is expected to clear the unread path too.
  ResetAll();
  EXPECT_TRUE(UnreadConfigPath().IsEmpty());
}

TEST_F(ConfigLoadTest, LanguageAndProductTypeFollowTheApSection) {
  struct Case {
    std::vector<std::string> lines;
    int languageBefore;
    int language;
    int icTypeBefore;
    int icType;
  };
  // LAN_ID and PRODUCT_TYPE compare without regard to case. Any language other than zh_cn, a value
  // with a trailing blank, or no AP_SECTION at all gives 0. An unknown product keeps the earlier
  // type. An AP_SECTION without a product gives 0. No AP_SECTION keeps it.
  const std::vector<Case> cases = {
      {{"[AP_SECTION]", "LAN_ID=ZH_CN", "PRODUCT_TYPE=QRX4C20"}, 0, 1, 5, 0},
      {{"[AP_SECTION]", "LAN_ID=en_us", "PRODUCT_TYPE=qrx4c91"}, 1, 0, 0, 1},
      {{"[AP_SECTION]", "LAN_ID=fr_fr", "PRODUCT_TYPE=qrx9999"}, 1, 0, 7, 7},  // unknown: kept
      {{"[AP_SECTION]", "LAN_ID=zh_cn "}, 1, 0, 6, 0},     // nothing trimmed; no product: 0
      {{"[TEST_PARAMETER]", "FLASH_TYPE=1"}, 1, 0, 6, 6},  // no AP_SECTION: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[1] + (c.lines.size() > 2 ? " " + c.lines[2] : ""));
    WriteIni("pkg/config.ini", c.lines);
    MessageLanguage = c.languageBefore;
    CurrentIcType = c.icTypeBefore;
    ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
    EXPECT_EQ(MessageLanguage, c.language);
    EXPECT_EQ(CurrentIcType, c.icType);
    // ReadLanguageFromConfig re-reads the INI that is already loaded. After language is put back
    // to its earlier value, it must reach the same result.
    MessageLanguage = c.languageBefore;
    EXPECT_TRUE(ReadLanguageFromConfig());
    EXPECT_EQ(MessageLanguage, c.language);
  }
}

TEST_F(ConfigLoadTest, EveryProductTypeSelectsItsFamily) {
  // A "dl" suffix is part of the name, and the match ignores case (QRX4C32DL). No listed product
  // gives 5 or 8.
  const std::vector<std::pair<std::string, int>> products = {
      {"qrx4c20", 0},   {"qrx4c21", 0},   {"qrx4c91", 1},   {"qrx4c92dl", 2},
      {"qrx4c93dl", 3}, {"qrx4c22", 4},   {"qrx4c23dl", 4}, {"qrx4c25dl", 6},
      {"qrx4c26dl", 6}, {"qrx4c95dl", 7}, {"qzt4c32dl", 9}, {"QRX4C32DL", 9},
  };
  for (const auto& [product, icType] : products) {
    SCOPED_TRACE(product);
    // Clearing the INI leaves PRODUCT_TYPE as its only entry.
    ConfigIni.Clear();
    ConfigIni.SetValue("AP_SECTION", "PRODUCT_TYPE", product);
    // 8 is the result of none of these rows, so each row proves that the type was set.
    CurrentIcType = 8;
    ReadProductTypeFromConfig();
    EXPECT_EQ(CurrentIcType, icType);
  }
}

TEST_F(ConfigLoadTest, TheTemplateOfTheFamilyIsFoundInTheFolder) {
  for (const char* name :
       {"config_1100.ini", "config_1200.ini", "config_1300.ini", "config_1400.ini",
        "config_1500.ini", "config_1600.ini", "config_1700.ini"}) {
    // A header alone is enough for the template to be found.
    WriteIni(std::string("tpl/") + name, {"[FW_SECTION]"});
  }
  // Types 0, 1, 5, 8 and any unlisted type such as 42 take config_1100.ini. The others have their
  // own file. The path is the folder as given followed by the file name, so the folder carries its
  // trailing backslash.
  const std::vector<std::pair<int, std::wstring>> cases = {
      {0, L"config_1100.ini"}, {1, L"config_1100.ini"},  {2, L"config_1300.ini"},
      {3, L"config_1400.ini"}, {4, L"config_1200.ini"},  {5, L"config_1100.ini"},
      {6, L"config_1500.ini"}, {7, L"config_1600.ini"},  {8, L"config_1100.ini"},
      {9, L"config_1700.ini"}, {42, L"config_1100.ini"},
  };
  for (const auto& [icType, file] : cases) {
    SCOPED_TRACE(icType);
    CurrentIcType = icType;
    EXPECT_TRUE(LoadConfigTemp(L"T:\\tpl\\"));
    EXPECT_EQ(std::wstring(ConfigTemplatePath.GetString()), L"T:\\tpl\\" + file);
  }
  // Only the failing call's line is to be checked.
  platform::debug::ClearCaptured();
  CurrentIcType = 4;
  EXPECT_FALSE(LoadConfigTemp(L"T:\\missing\\"));
  // The failed lookup empties the template path and logs that empty path.
  EXPECT_TRUE(ConfigTemplatePath.IsEmpty());
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         "NandFlashConfig::LoadConfigTemp -> config template file path: \n"});
}

TEST_F(ConfigLoadTest, TheMergeAddsWhatTheConfigurationLacksAndKeepsWhatItHas) {
  WriteIni("pkg/config.ini", {"[AP_SECTION]", "PRODUCT_TYPE=qrx4c22", "[FW_SECTION]",
                              "0x010_48_Model_Name=\"Own\"", "0x790_4_Mapping=0x1"});
  WriteIni("pkg/config_1200.ini",
           {"[FW_SECTION]", "0x010_48_MODEL_NAME=\"Template\"", "0x100_4_Extra=7",
            "0x790_4_Mapping=0x2", "[LLF_SECTION]", "WAIT=30", "RETRY="});
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  platform::debug::ClearCaptured();
  // The template's MODEL_NAME matches Model_Name regardless of case, and Mapping already exists,
  // so both keep the configuration's values. Only Extra, and the new LLF_SECTION with its empty
  // RETRY value, are added. They go at the end of their section in template order, and each one is
  // logged.
  ASSERT_TRUE(MergeTemplateToConfigInfo(L"T:\\pkg\\config_1200.ini"));
  EXPECT_EQ(Dump(ConfigIni), (std::vector<std::string>{
                                 "[AP_SECTION] PRODUCT_TYPE=qrx4c22",
                                 "[FW_SECTION] 0x010_48_Model_Name=\"Own\"",
                                 "[FW_SECTION] 0x790_4_Mapping=0x1",
                                 "[FW_SECTION] 0x100_4_Extra=7",
                                 "[LLF_SECTION] WAIT=30",
                                 "[LLF_SECTION] RETRY=",
                             }));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::MergeTemplateToConfigInfo -> ......\n",
                         "NandFlashConfig::MergeTemplateToConfigInfo -> Add item to config "
                         "[FW_SECTION] 0x100_4_Extra -> 7\n",
                         "NandFlashConfig::MergeTemplateToConfigInfo -> Add item to config "
                         "[LLF_SECTION] WAIT -> 30\n",
                         "NandFlashConfig::MergeTemplateToConfigInfo -> Add item to config "
                         "[LLF_SECTION] RETRY -> \n",
                     }));
}

// A header written twice leaves an empty namesake section in the template;
// its entries (none) are what the merge adds for it.
TEST_F(ConfigLoadTest, ATemplateSectionWrittenTwiceAddsItsEntriesOnce) {
  WriteIni("pkg/tpl.ini", {"[FW_SECTION]", "0x10_4_A=1", "[FW_SECTION]", "0x20_4_B=2"});
  // SetUp left ConfigIni empty, so every entry comes from the template; the dump must not repeat A
  // or B.
  ASSERT_TRUE(MergeTemplateToConfigInfo(L"T:\\pkg\\tpl.ini"));
  EXPECT_EQ(Dump(ConfigIni),
            (std::vector<std::string>{"[FW_SECTION] 0x10_4_A=1", "[FW_SECTION] 0x20_4_B=2"}));
}

// Each merge reads its template afresh: nothing of an earlier template
// reaches a configuration loaded after it.
TEST_F(ConfigLoadTest, AMergeTakesOnlyTheTemplateItReads) {
  WriteIni("pkg/config.ini", {"[FW_SECTION]", "0x10_4_A=1"});
  WriteIni("pkg/config_1100.ini", {"[FW_SECTION]", "0x20_4_Old=2"});
  WriteIni("pkg/config_1200.ini", {"[FW_SECTION]", "0x30_4_New=3"});
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  ASSERT_TRUE(MergeTemplateToConfigInfo(L"T:\\pkg\\config_1100.ini"));
  // The second read resets ConfigIni, dropping Old, before the next merge.
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  ASSERT_TRUE(MergeTemplateToConfigInfo(L"T:\\pkg\\config_1200.ini"));
  EXPECT_EQ(Dump(ConfigIni),
            (std::vector<std::string>{"[FW_SECTION] 0x10_4_A=1", "[FW_SECTION] 0x30_4_New=3"}));
  // ConfigTemplateIni holds only the template merged last.
  EXPECT_EQ(Dump(ConfigTemplateIni), std::vector<std::string>{"[FW_SECTION] 0x30_4_New=3"});
}

TEST_F(ConfigLoadTest, AMissingTemplateLeavesTheConfigurationAlone) {
  // An entry that a failed merge must not disturb.
  ConfigIni.SetValue("FW_SECTION", "0x10_4_a", "1");
  EXPECT_FALSE(MergeTemplateToConfigInfo(L"T:\\pkg\\config_1200.ini"));
  EXPECT_EQ(Dump(ConfigIni), std::vector<std::string>{"[FW_SECTION] 0x10_4_a=1"});
  EXPECT_TRUE(
      Logged("NandFlashConfig::MergeTemplateToConfigInfo -> Can not find file: "
             "T:\\pkg\\config_1200.ini\n"));
}

TEST_F(ConfigLoadTest, ItemsFollowTheSectionOwnEntriesFirst) {
  WriteIni("pkg/config.ini", {"[TEST_PARAMETER]", "FLASH_TYPE=0x18a26", "[FW_SECTION]",
                              "0x040_24_Serial=\"S1\"", "=5", "0x100_4_Count=3"});
  WriteIni("pkg/tpl.ini", {"[FW_SECTION]", "0xc70_8_MaxCapacity=1000", "0x100_4_COUNT=9"});
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  ASSERT_TRUE(GenerateConfigInfo(L"T:\\pkg\\tpl.ini"));
  // Own entries come first in file order, then template entries the section lacks. COUNT matches
  // Count regardless of case, so it adds no item.
  EXPECT_EQ(ItemNames(), (std::vector<std::wstring>{L"serial", L"count", L"maxcapacity"}));
  // Values are stored as their text.
  EXPECT_EQ(std::string(ConfigItemList[1].value), "3");  // not the template's 9
  EXPECT_EQ(FlashTypeValue, 0x18A26u);
  // The flash type comes from TEST_PARAMETER's FLASH_TYPE as hex; the log shows it as 8 lower-case
  // hex digits.
  EXPECT_TRUE(Logged("NandFlashConfig::GenerateConfigInfo -> Get flash type value: 0x00018a26\n"));
}

TEST_F(ConfigLoadTest, TheFlashTypeDefaultsAndAnEmptyTemplatePathBuildsFromTheConfiguration) {
  WriteIni("pkg/config.ini", {"[FW_SECTION]", "0x10_4_A=1"});
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  ASSERT_TRUE(GenerateConfigInfo(L""));
  // Without FLASH_TYPE, the flash type takes this default.
  EXPECT_EQ(FlashTypeValue, 0x18A25u);
  EXPECT_EQ(ItemNames(), std::vector<std::wstring>{L"a"});
}

TEST_F(ConfigLoadTest, AMalformedItemStopsTheBuildWithTheItemsBeforeIt) {
  // "0x20_B" lacks its size part, so it is malformed.
  WriteIni("pkg/config.ini", {"[FW_SECTION]", "0x10_4_A=1", "0x20_B=2", "0x30_4_C=3"});
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  EXPECT_FALSE(GenerateConfigInfo(L""));
  EXPECT_EQ(ItemNames(), std::vector<std::wstring>{L"a"});
  // Unlike most lines, this one carries no function prefix, and the name is lower-cased.
  EXPECT_TRUE(Logged("Parsing 0x20_b fail, format invalid\n"));
}

TEST_F(ConfigLoadTest, WithoutFwSectionTheItemsStay) {
  LoadItems({"0x10_4_A=1"});
  WriteIni("pkg/other.ini", {"[AP_SECTION]", "LAN_ID=en_us"});
  // This read empties the item list, so only the hand-added item below is present.
  ASSERT_TRUE(ReadConfigInfoFromIni(L"T:\\pkg\\other.ini"));
  ConfigItem kept{};
  kept.name[0] = L'k';
  ConfigItemList.Add(kept);
  // With no FW_SECTION, the build fails and leaves the list exactly as it stands.
  EXPECT_FALSE(GenerateConfigInfo(L""));
  EXPECT_EQ(ItemNames(), std::vector<std::wstring>{L"k"});
}

TEST_F(ConfigLoadTest, ResetsEmptyTheirOwnObjectsOnly) {
  LoadItems({"0x10_4_A=1"});
  FlashPropertyList.Add(FlashProperty{});
  TimeDrivePropertyList.Add(FlashProperty{});
  FlashIndexList.Add(0);
  CurrentFlashIndex = 0;
  CurrentTimeDriveIndex = 0;
  SblkInfoIni.SetValue("FW_SECTION", "x", "1");
  SblkItemList.Add(ConfigItem{});
  SblkImage[100] = 7;
  // ResetAll leaves the flash index list and the current indexes alone, which is why
  // ConfigTest::SetUp resets those by hand.
  ResetAll();
  EXPECT_EQ(ConfigIni.SectionCount(), 0u);
  EXPECT_TRUE(ConfigItemList.IsEmpty());
  EXPECT_TRUE(FlashPropertyList.IsEmpty());
  EXPECT_TRUE(TimeDrivePropertyList.IsEmpty());
  EXPECT_EQ(SblkInfoIni.SectionCount(), 0u);
  EXPECT_TRUE(SblkItemList.IsEmpty());
  EXPECT_EQ(SblkImage[100], 0);
  // The engine keeps the current flash and row.
  EXPECT_EQ(FlashIndexList.GetSize(), 1);
  EXPECT_EQ(CurrentFlashIndex, 0);
  EXPECT_EQ(CurrentTimeDriveIndex, 0);
}

}  // namespace
