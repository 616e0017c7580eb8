// The language of the step and error texts follows the package
// configuration's "LAN_ID" as the worker loads it: Chinese only for "zh_cn"
// written exactly so, English for every other value and for no value.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace engine_test {
namespace {

class MessageLanguageTest : public EngineTest {
 protected:
  // The worker's load of the package configuration: the reader alone, as
  // these lines build no configuration items.
  void ReadConfig(const std::vector<std::string>& lines) const {
    WriteIni("pkg/config.ini", lines);
    ASSERT_TRUE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  }
};

struct LanguageCase {
  const char* name;
  std::vector<std::string> lines;
  int languageBefore;
  const wchar_t* llfTitle;
  const wchar_t* loadFail;
};

TEST_F(MessageLanguageTest, TheConfigurationsLanguageKeyChoosesTheStepTexts) {
  const wchar_t* englishTitle = L"-- Step %02d -- Do LLF  ->";
  const wchar_t* chineseTitle = L"-- 第 %02d 步 -- 开卡  ->";
  const LanguageCase cases[] = {
      {"zh_cn", {"[AP_SECTION]", "LAN_ID=zh_cn"}, 0, chineseTitle, L"加载固件文件失败"},
      {"en_us", {"[AP_SECTION]", "LAN_ID=en_us"}, 1, englishTitle, L"Load fw file fail"},
      {"other case", {"[AP_SECTION]", "LAN_ID=ZH_CN"}, 1, englishTitle, L"Load fw file fail"},
      {"hyphen", {"[AP_SECTION]", "LAN_ID=zh-cn"}, 1, englishTitle, L"Load fw file fail"},
      {"no key", {"[AP_SECTION]", "DEBUG_MODE=0"}, 1, englishTitle, L"Load fw file fail"},
      {"no section", {"[TEST_PARAMETER]", "DL_MODE=0"}, 1, englishTitle, L"Load fw file fail"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    MessageLanguage = c.languageBefore;
    ReadConfig(c.lines);
    EXPECT_EQ(std::wstring(GetMessageText(MP_STEP_DO_LLF)), c.llfTitle);
    EXPECT_EQ(std::wstring(GetMessageText(122)), c.loadFail);
  }
}

// A step's title and result text take the language of the configuration
// loaded last; the window's texts keep theirs.
TEST_F(MessageLanguageTest, AStepsResultTextIsInTheConfiguredLanguage) {
  ReadConfig({"[AP_SECTION]", "LAN_ID=zh_cn"});
  const auto operation = NewOperation();
  operation->m_nStep = 3;
  CString title;
  title.Format(GetMessageText(MP_STEP_SECURITY_ERASE), operation->m_nStep);
  operation->SetDeviceInfo(GetMessageText(105), title.GetString());
  EXPECT_EQ(std::wstring(operation->m_szMessage), L"-- 第 03 步 -- 安全擦除  -> 失败");
  EXPECT_EQ(std::wstring(GetUiTableText(0, 1)), L"No Device");

  ReadConfig({"[AP_SECTION]", "LAN_ID=en_us"});
  title.Format(GetMessageText(MP_STEP_SECURITY_ERASE), operation->m_nStep);
  operation->SetDeviceInfo(GetMessageText(105), title.GetString());
  EXPECT_EQ(std::wstring(operation->m_szMessage), L"-- Step 03 -- Security erase  -> Fail");
}

}  // namespace
}  // namespace engine_test
