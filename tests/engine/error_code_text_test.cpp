// Firmware error codes as result texts, with the per-bank and per-DRAM lines
// that the failure information gives.
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace engine_test {
namespace {

// Converts the text to std::wstring so that EXPECT_EQ can compare it and print it on failure.
std::wstring Text(const CString& text) { return std::wstring(text.GetString()); }

// Failure information as the controller keeps it: little-endian words.
std::vector<BYTE> Words(const std::vector<DWORD>& words) {
  std::vector<BYTE> bytes(words.size() * 4);
  // The bytes are copied in host order, which gives the controller's little-endian layout on a
  // little-endian host.
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// The channel goes in the high 16 bits and the CE in the low ones: Position(1, 2) is 0x00010002,
// and Result(0xFF04, 3) is 0xFF040003.
DWORD Position(int channel, int ce) { return static_cast<DWORD>(channel) << 16 | ce; }
DWORD Result(int type, int blocks) { return static_cast<DWORD>(type) << 16 | blocks; }

// Every code, known or not, returns 1. Codes outside the known categories, such as 0x1234 and
// 0x0407, give the unknown-error text.
TEST_F(EngineTest, CodesOfPlainCategoriesGiveTheCategoryAndTheCode) {
  const struct {
    WORD code;
    const wchar_t* text;
  } cases[] = {
      {0x0B00, L"Technical error. ErrorCode: 0x0b00"},
      {0xFFFF, L"Technical error. ErrorCode: 0xffff"},
      {0x0D01, L"Inherit fail. ErrorCode: 0x0d01"},
      {0x0900, L"Config: Wrong code size. ErrorCode: 0x0900"},
      {0x0B01, L"Config: Mismatch header size. ErrorCode: 0x0b01"},
      {0x0C00, L"Config: Wrong DRAM setting. ErrorCode: 0x0c00"},
      {0xFF00, L"Config: wrong capacity. ErrorCode: 0xff00"},
      {0x1234, L"Unknow error(0x1234)"},
      {0x0407, L"Unknow error(0x0407)"},
  };
  const auto operation = NewOperation();
  for (const auto& each : cases) {
    CString text;
    EXPECT_EQ(operation->ErrorCodeToText(each.code, text), 1);
    EXPECT_EQ(Text(text), each.text) << each.code;
  }
}

// Flash (0x04xx) and DRAM (0x0Axx) codes ask for failure details; when none can be had, the text
// ends in the detail-failed note.
TEST_F(EngineTest, FlashAndDramCodesWithoutFailureInformationSayTheDetailFailed) {
  const auto operation = NewOperation();
  CString text;
  EXPECT_EQ(operation->ErrorCodeToText(0x0400, text), 1);
  EXPECT_EQ(Text(text), L"Flash fail. ErrorCode: 0x0400, Get detail info fail");
  EXPECT_EQ(operation->ErrorCodeToText(0x0A01, text), 1);
  EXPECT_EQ(Text(text), L"DRAM fail. ErrorCode: 0x0a01, Get detail info fail");
}

TEST_F(EngineTest, ChineseFlashCategoryStillGetsItsDetail) {
  MessageLanguage = 1;
  // The code map is rebuilt after the language changes, because the fixture only resets
  // MessageLanguage.
  InitErrorCodeMap();
  const auto operation = NewOperation();
  CString text;
  EXPECT_EQ(operation->ErrorCodeToText(0x0400, text), 1);
  EXPECT_EQ(Text(text), std::wstring(L"闪存错误. 错误码: 0x0400, 获取详细信息失败"));
  MessageLanguage = 0;
  // Restored here so that later tests get English texts again.
  InitErrorCodeMap();
}

// The bank index is channel * 8 + CE, so CH1 CE2 is bank 10. Its two records merge: type 0 gives 7
// bad blocks and 0xFF04 gives 3 new ones. Lines come out in bank order 0, 1, 10, and 0xFF04 is
// logged as 65284.
TEST_F(EngineTest, RdtRecordsOfOneBankAddUpToOneLine) {
  const auto operation = NewOperation();
  const auto info = Words({Position(1, 2), Result(0, 7), Position(1, 2), Result(0xFF04, 3),
                           Position(0, 0), Result(0xFF01, 4), Position(0, 1), Result(0x0033, 1)});
  CString text = L"head";
  operation->AppendFlashFailLines(0x0D00, info.data(), static_cast<int>(info.size()), text);
  EXPECT_EQ(Text(text),
            L"head"
            L"\r\n\tCH0 CE0 Block0 Test Fail; Get    4 bad blocks"
            L"\r\n\tCH0 CE1 Read Error(0x0033)"
            L"\r\n\tCH1 CE2 PASS; Get    7 bad blocks; New bad blocks 3");
  const BankFailRecord& bank = operation->m_bankFailInfo[10];
  EXPECT_EQ(bank.recordCount, 2);
  EXPECT_EQ(bank.channel, 1);
  EXPECT_EQ(bank.ce, 2);
  EXPECT_EQ(bank.badBlocks, 7);
  EXPECT_EQ(bank.newBadBlocks, 3);
  EXPECT_TRUE(Logged("[FW_INFO] -> [DUT 0] CH1 CE2, errorType: 65284, get 3 bad blocks\n"));
  EXPECT_TRUE(Logged(
      "MPTestOperation::FlashFailDetailInfo -> [DUT 0] No bad block info for this bank(63)\n"));
}

// Bank 9 (CH1 CE1) has three records, which yields no line under either code.
TEST_F(EngineTest, ABankWithMoreThanTwoRecordsGetsNoLine) {
  const auto operation = NewOperation();
  const auto info = Words({Position(1, 1), Result(0, 1), Position(1, 1), Result(0, 2),
                           Position(1, 1), Result(0xFF04, 3)});
  CString text;
  operation->AppendFlashFailLines(0x0D00, info.data(), static_cast<int>(info.size()), text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(operation->m_bankFailInfo[9].recordCount, 3);
  operation->AppendFlashFailLines(0x0400, info.data(), static_cast<int>(info.size()), text);
  EXPECT_TRUE(text.IsEmpty());
}

// Under 0x0501 a bank's line reads FAIL where 0x0D00 gives PASS.
TEST_F(EngineTest, BadBlockRecordsUseTheFailTexts) {
  const auto operation = NewOperation();
  const auto info = Words({Position(2, 1), Result(0, 5), Position(3, 0), Result(0, 1),
                           Position(3, 0), Result(0xFF04, 2)});
  CString text;
  operation->AppendFlashFailLines(0x0501, info.data(), static_cast<int>(info.size()), text);
  EXPECT_EQ(Text(text),
            L"\r\n\tCH2 CE1 FAIL; Get    5 bad blocks"
            L"\r\n\tCH3 CE0 FAIL; Get    1 bad blocks; New bad blocks 2");
}

// Channel 8 and CE 9 fall outside the bank table, so each record is logged and dropped, and no
// bank counts it.
TEST_F(EngineTest, RecordsBeyondTheBankTableAreSkipped) {
  const auto operation = NewOperation();
  const auto info = Words({Position(8, 0), Result(0, 5), Position(0, 9), Result(0, 5)});
  CString text;
  operation->AppendFlashFailLines(0x0400, info.data(), static_cast<int>(info.size()), text);
  EXPECT_TRUE(text.IsEmpty());
  for (const BankFailRecord& bank : operation->m_bankFailInfo) EXPECT_EQ(bank.recordCount, 0);
  EXPECT_TRUE(
      Logged("MPTestOperation::FlashFailDetailInfo -> [DUT 0] CH8 CE0 outside the bank table, "
             "record skipped\n"));
  EXPECT_TRUE(
      Logged("MPTestOperation::FlashFailDetailInfo -> [DUT 0] CH0 CE9 outside the bank table, "
             "record skipped\n"));
}

// Every word but the last is a position; the last word, 800, is printed as the frequency.
TEST_F(EngineTest, CalibrationNamesEachPositionAndTheLastWordAsFrequency) {
  const auto operation = NewOperation();
  const auto info = Words({Position(0, 1), Position(1, 0), 800});
  CString text;
  operation->AppendFlashFailLines(0x0100, info.data(), static_cast<int>(info.size()), text);
  EXPECT_EQ(Text(text),
            L"\r\n\tCH0 CE1 FAIL\r\n\tCH1 CE0 FAIL\r\n\tCalibrate Fail; Frequency: 800");
}

TEST_F(EngineTest, OtherFlashCodesNameEveryPosition) {
  const auto operation = NewOperation();
  const auto info = Words({Position(0, 3), Position(7, 7)});
  CString text;
  operation->AppendFlashFailLines(0x0600, info.data(), static_cast<int>(info.size()), text);
  EXPECT_EQ(Text(text), L"\r\n\tCH0 CE3 FAIL\r\n\tCH7 CE7 FAIL");
}

// The DRAM number comes from each record's high half: 0x00020000 gives DRAM 2. With a data width
// of 1 the DRAM 3 record gets no line, while a width of 7 prints it.
TEST_F(EngineTest, DramLinesAreBoundedByTheDataWidth) {
  const auto operation = NewOperation();
  const auto info = Words({0x00010000, 0, 0x00020000, 0, 0x00030000, 0});
  CString text;
  operation->AppendDramFailLines(info.data(), static_cast<int>(info.size()), 1, text);
  EXPECT_EQ(Text(text), L"\r\n\tDRAM 1 fail\r\n\tDRAM 2 fail\r\n");
  text.Empty();
  operation->AppendDramFailLines(info.data(), static_cast<int>(info.size()), 7, text);
  EXPECT_EQ(Text(text), L"\r\n\tDRAM 1 fail\r\n\tDRAM 2 fail\r\n\tDRAM 3 fail\r\n");
}

}  // namespace
}  // namespace engine_test
