// A configuration generated once for the run: what the generation wrote is
// kept, and a later load of the same template takes it back; another
// configuration, or the template of another folder, does not.
#include <string>
#include <vector>

#include "config_fixture.h"

namespace config_test {
namespace {

using namespace NandFlashConfig;

class ConfigGeneratedTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The mapping leads its section: a generation may change any entry.
    const std::vector<std::string> lines = {"[FW_SECTION]",
                                            "0x100_4_SYS_BANKMAPPING=0x0",
                                            "0x040_24_Serial_Number=\"SN000001\"",
                                            "0x104_4_BankNum=0x2",
                                            "[TEST_PARAMETER]",
                                            "DL_MODE=1"};
    WriteIni("pkg/config_1100.ini", lines);
    WriteIni("other/config_1100.ini", lines);
    WriteIni("pkg/config_own.ini", lines);
  }
  // Loads and builds `path` the way a drive's selection does, with the
  // template of `folder`; the result is what ConfigReady becomes.
  static int Select(const wchar_t* path, const wchar_t* folder) {
    EXPECT_TRUE(ReadConfigInfoFromIni(path));
    EXPECT_TRUE(LoadConfigTemp(folder));
    EXPECT_TRUE(GenerateConfigInfo(L""));
    return ReadyAfterLoading(path);
  }
  // Generates on the loaded template and keeps what changed.
  static void Generate() {
    const ConfigSnapshot before = TakeConfigSnapshot();
    ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"SYS_BANKMAPPING", DWORD{0x01300106}, TRUE));
    ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"BankNum", 3, TRUE));
    KeepGeneratedConfig(before);
  }
  static DWORD Number(const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    EXPECT_TRUE(GetConfigValue(name, &value));
    return value;
  }
  static std::string Text(const wchar_t* name) {
    CString value;
    EXPECT_TRUE(GetConfigValue(name, &value));
    return Narrow(value);
  }
};

TEST_F(ConfigGeneratedTest, TheTemplateIsReadyOnlyOnceARunKeptItsGeneration) {
  EXPECT_EQ(Select(L"T:\\pkg\\config_1100.ini", L"T:\\pkg\\"), 0);
  EXPECT_EQ(Select(L"T:\\pkg\\config_own.ini", L"T:\\pkg\\"), 1);
  EXPECT_EQ(Number(L"SYS_BANKMAPPING"), 0u);
}

TEST_F(ConfigGeneratedTest, TheSameTemplateLoadedAgainTakesTheGeneratedValues) {
  ASSERT_EQ(Select(L"T:\\pkg\\config_1100.ini", L"T:\\pkg\\"), 0);
  Generate();
  // The range moves on in the file after the generation: the file's value
  // holds, not the one the model had when the generation was kept.
  WriteIni("pkg/config_1100.ini",
           {"[FW_SECTION]", "0x100_4_SYS_BANKMAPPING=0x0", "0x040_24_Serial_Number=\"SN000005\"",
            "0x104_4_BankNum=0x2", "[TEST_PARAMETER]", "DL_MODE=1"});
  EXPECT_EQ(Select(L"T:\\pkg\\config_1100.ini", L"T:\\pkg\\"), 1);
  EXPECT_EQ(Number(L"SYS_BANKMAPPING"), 0x01300106u);
  EXPECT_EQ(Number(L"BankNum"), 3u);
  EXPECT_EQ(Text(L"Serial_Number"), "SN000005");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x100_4_SYS_BANKMAPPING"), "0x01300106");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x104_4_BankNum"), "0x3");
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "DL_MODE"), "1");
  // The file keeps the template's lines: the values live in the model.
  EXPECT_NE(ReadFile("pkg/config_1100.ini").find("0x100_4_SYS_BANKMAPPING=0x0\r\n"),
            std::string::npos);
}

TEST_F(ConfigGeneratedTest, AnotherFolderOrAFreshModelKeepsTheTemplatesValues) {
  ASSERT_EQ(Select(L"T:\\pkg\\config_1100.ini", L"T:\\pkg\\"), 0);
  Generate();
  EXPECT_EQ(Select(L"T:\\other\\config_1100.ini", L"T:\\other\\"), 0);
  EXPECT_EQ(Number(L"SYS_BANKMAPPING"), 0u);
  ResetAll();
  EXPECT_EQ(Select(L"T:\\pkg\\config_1100.ini", L"T:\\pkg\\"), 0);
  EXPECT_EQ(Number(L"BankNum"), 2u);
}

}  // namespace
}  // namespace config_test
