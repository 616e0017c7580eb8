// The message-text tables: texts as the window and the engine use them, the
// language choice of each half, and the ids that stay empty.
#include <gtest/gtest.h>

#include <string>

#include "MessageText.h"

namespace {

// `MessageLanguage` is a global. Both `SetUp` and `TearDown` reset it to 0, so a language chosen
// in one test never reaches the next.
class MessageTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    AllocMessageTables();
    FillMessageTables();
    MessageLanguage = 0;
  }
  void TearDown() override {
    FreeMessageTables();
    MessageLanguage = 0;
  }
  // `GetMessageText` reads `MessageLanguage`, so the language must be set before the call.
  static std::wstring Step(int language, int id) {
    MessageLanguage = language;
    return GetMessageText(id);
  }
};

struct TextCase {
  int language;  // 0 English, 1 Chinese
  int id;
  const wchar_t* text;
};

// `GetUiTableText` takes the language as an argument and does not read `MessageLanguage`. Ids 15,
// 25 and 255 read empty in the cases below.
TEST_F(MessageTexts, UiTextsFollowTheUiFlag) {
  const TextCase cases[] = {
      {0, 0, L"Device List:"},
      {1, 0, L"设备列表:"},
      {0, 1, L"No Device"},
      {1, 1, L"未检测到设备"},
      {0, 4, L"New firmware is ready for device.\r\nPlease power off and restart to take effect."},
      {1, 4, L"固件更新成功。\r\n请关机并重新开机。"},
      {0, 7,
       L"Device power must be cutted before the next step. Shutdown the host and restart manually "
       L"?"},
      {0, 9, L"FlashwrightOps Operation"},
      {1, 9, L"FlashwrightOp操作"},
      {0, 17, L"This tool only support Windows 10."},
      {1, 17, L"当前工具只支持 Windows 10."},
      {0, 15, L""},
      {1, 15, L""},
      {0, 18, L"No more valid serial number in the configuration!"},
      {1, 18, L"配置中已无可用的序列号!"},
      {0, 19, L"Write configuration image fail!"},
      {1, 19, L"写入配置镜像失败!"},
      {0, 20, L"Generate configuration fail!"},
      {1, 20, L"生成配置失败!"},
      {0, 21, L"No firmware version in the package!"},
      {1, 21, L"固件包中没有固件版本!"},
      {0, 22, L"Another Flashwright is running on this PC!"},
      {1, 22, L"此电脑上已有 Flashwright 在运行!"},
      {0, 23, L"Read device information fail!"},
      {1, 23, L"读取设备信息失败!"},
      {0, 24, L"Unfinished work waits for its device:\r\n%s"},
      {1, 24, L"未完成的任务在等待其设备:\r\n%s"},
      {0, 25, L""},
      {1, 255, L""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(std::wstring(GetUiTableText(c.language, c.id)), c.text)
        << "language " << c.language << " id " << c.id;
  }
}

// Reboot device, reset device and reset DUT power all share one Chinese text. Their English texts
// differ or are left unchecked here.
TEST_F(MessageTexts, StepAndErrorTextsFollowMessageLanguage) {
  const TextCase cases[] = {
      {0, MP_STEP_SWITCH_TO_LLF_MODE, L"-- Step %02d -- Switch To Llf Mode  ->  "},
      {1, MP_STEP_SWITCH_TO_LLF_MODE, L"-- 第 %02d 步 -- 切换到开卡模式  ->  "},
      {1, MP_STEP_PREPARE_FOR_DOWNLOAD_SPI, L"-- 第 %02d 步 -- 准备下载SPI  ->  "},
      {1, MP_STEP_DOWNLOAD_BANKA1, L"-- 第 %02d 步 -- 下载开卡代码  ->"},
      {0, MP_STEP_LLF_INIT, L"-- Step %02d -- Llf Init ->"},
      {0, MP_STEP_RESET_DUT_POWER, L"-- Step %02d -- Reset dut power ->"},
      {1, MP_STEP_REBOOT_DEVICE, L"-- 第 %02d 步 -- 重置设备  ->"},
      {1, MP_STEP_RESET_DEVICE, L"-- 第 %02d 步 -- 重置设备  ->"},
      {1, MP_STEP_RESET_DUT_POWER, L"-- 第 %02d 步 -- 重置设备  ->"},
      {1, MP_STEP_DO_LLF, L"-- 第 %02d 步 -- 开卡  ->"},
      {0, MP_STEP_CHECK_DEVICE_SETTING, L"-- Step %02d -- Check Device Setting  ->"},
      {0, 32, L"Device operation fail"},
      {1, 32, L"操作操作失败"},
      {1, 34, L"设备未开卡, 不支持"},
      {1, 35, L"设备已经开过卡，只支持开卡模式"},
      {0, 62, L"%s Write efuse(%d) fail"},
      {1, 62, L"%s 烧写Efuse失败"},
      {0, 69, L"Unsupport flash!"},
      {1, 69, L"工具尚未支持检测到的闪存!"},
      {1, 78, L"%s 闪存类型已设置"},
      {1, 79, L"%s 闪存类型无效"},
      {0, 82, L"%s Pass \r\nSerial Num: %s, Model Name: %s, Capacity: %.2fGB"},
      {0, 83, L"\r\n\tCH%d CE%d PASS; Get %4d bad blocks"},
      {1, 83, L"\r\n\tCH%d CE%d 成功; 坏块个数: %d"},
      {1, 86, L"\r\n\tCH%d CE%d 成功; 坏块个数: %d; 新增坏块数: %d"},
      {1, 89, L"\r\n\tCalibrate Fail; 频率: %d"},
      {0, 106, L"%s Fail  --  Error Code: 0x%02x%02x"},
      {0, 120, L"Firmware file invalid for this device"},
      {1, 120, L"无法通过更新方式升级到指定的固件，请重新开卡"},
      {0, 122, L"Load fw file fail"},
      {0, 123, L"%s Fail  --  OTP setting not detected for this device"},
      {1, 123, L"%s 失败  --  未检测到本设备的OTP设置"},
      {0, 129, L"%s Kept SPI data does not fit the drive"},
      {1, 129, L"%s 保存的SPI数据与设备不符"},
      {0, 130, L"%s Keep SPI data fail"},
      {1, 130, L"%s 保存SPI数据失败"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(Step(c.language, c.id), c.text) << "language " << c.language << " id " << c.id;
  }
}

// Together these loops pin down exactly which ids are empty. Below 124, only 36, 57, 77 and 80 are
// empty. From 124 to 255, every id is empty except 129 and 130.
TEST_F(MessageTexts, UnfilledIdsAreEmptyInBothLanguages) {
  for (int language = 0; language < 2; ++language) {
    for (int id : {36, 57, 77, 80}) EXPECT_EQ(Step(language, id), L"") << id;
    for (int id = 124; id < 256; ++id) {
      if (id != 129 && id != 130) {
        EXPECT_EQ(Step(language, id), L"") << id;
      }
    }
    // This checks both directions. A filled id must not read empty, and the four listed ids must.
    for (int id = 0; id < 124; ++id) {
      const bool empty = id == 36 || id == 57 || id == 77 || id == 80;
      EXPECT_EQ(Step(language, id).empty(), empty) << "language " << language << " id " << id;
    }
  }
}

// Each pair is (id, id with the same text). For example, id 97 must read exactly as id 83 in each
// language.
TEST_F(MessageTexts, RepeatedTextsAgreeInBothLanguages) {
  const std::pair<int, int> repeats[] = {{91, 110}, {97, 83},  {98, 84},  {99, 85},
                                         {100, 86}, {101, 87}, {102, 88}, {103, 90}};
  for (int language = 0; language < 2; ++language) {
    for (const auto& [id, same] : repeats) {
      EXPECT_EQ(Step(language, id), Step(language, same)) << id;
    }
  }
}

// Every Chinese text keeps the English text's placeholders in their order,
// but for the one id that drops its number.
TEST_F(MessageTexts, ChineseTextsKeepTheEnglishPlaceholders) {
  // Collects the conversion letter after each percent sign, skipping digits and dots. For example,
  // "%02d" gives 'd', "%.2f" gives 'f', and "0x%02x%02x" gives "xx". Setting i to end makes the
  // loop's increment step past the letter.
  const auto placeholders = [](const std::wstring& text) {
    std::wstring found;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != L'%') continue;
      size_t end = i + 1;
      while (end < text.size() &&
             std::wstring(L"0123456789.").find(text[end]) != std::wstring::npos)
        ++end;
      if (end < text.size()) found.push_back(text[end]);
      i = end;
    }
    return found;
  };
  // Only ids 0 to 122 are compared. Id 62 reads "%s ... (%d)" in English, giving "sd", while its
  // Chinese text gives only "s".
  for (int id = 0; id < 123; ++id) {
    if (id == 62) continue;
    EXPECT_EQ(placeholders(Step(1, id)), placeholders(Step(0, id))) << id;
  }
  EXPECT_EQ(placeholders(Step(1, 62)), L"s");
}

// Ids -1 and 256 fall outside the message table, and 4096 falls outside the UI table. All three
// read as empty strings.
TEST_F(MessageTexts, IdsOutsideTheTableReadEmpty) {
  EXPECT_STREQ(GetMessageText(-1), L"");
  EXPECT_STREQ(GetMessageText(256), L"");
  EXPECT_STREQ(GetUiTableText(0, 4096), L"");
}

// This test uses no fixture, so it allocates without filling. Every entry must then be
// MessageEntryChars wide characters, all zero. After freeing, every table pointer must be null.
TEST(MessageTextTables, EveryEntryIsAZeroFilledBufferOfTheEntryLength) {
  AllocMessageTables();
  for (wchar_t** table : MessageTables) {
    ASSERT_NE(table, nullptr);
    for (int id = 0; id < MessageTableEntries; ++id) {
      ASSERT_NE(table[id], nullptr);
      for (int c = 0; c < MessageEntryChars; ++c) ASSERT_EQ(table[id][c], L'\0');
    }
  }
  FreeMessageTables();
  for (wchar_t** table : MessageTables) EXPECT_EQ(table, nullptr);
}

}  // namespace
