// The QC1400's flash IDs read one position at a time: the text of an answer
// block (x8, x16, none), the sixteen read-IDs and their order on x8 and x16
// drives, the list padded to 64 entries, and a fault at each stage.
#include <array>
#include <vector>

#include "DriveSession.h"
#include "qc1400_fixture.h"

namespace qc1300_test {
namespace {

constexpr char kMicron[] = "2c c3 08 32 ea 30 00 00";
constexpr char kToshiba[] = "98 3c 98 b3 76 72 00 00";
constexpr char kNoFlash[] = "ff ff ff ff ff ff ff ff";
constexpr char kUnread[] = "00 00 00 00 00 00 00 00";

TEST_F(Qc1400Test, FlashIdTextOfAnAnswerBlock) {
  Bind(kX8Disk);
  struct Case {
    const char* name;
    std::array<BYTE, 16> first;
    const char* text;
  };
  const Case cases[] = {
      {"x16 part: even bytes",
       {0x98, 0x98, 0x3C, 0x3C, 0x98, 0x98, 0xB3, 0xB3, 0x76, 0x76, 0x72, 0x72},
       kToshiba},
      {"odd bytes ignored",
       {1, 0xF1, 2, 0xF2, 3, 0xF3, 4, 0xF4, 5, 0xF5, 6, 0xF6, 7, 0xF7, 8, 0xF8},
       "01 02 03 04 05 06 07 08"},
      {"byte 15 alone makes it x16",
       {0x2C, 0xC3, 0x08, 0x32, 0xEA, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       "2c 08 ea 00 00 00 00 00"},
      {"x8 part: bytes 0-7", {0x2C, 0xC3, 0x08, 0x32, 0xEA, 0x30}, kMicron},
      {"byte 7 alone", {0, 0, 0, 0, 0, 0, 0, 0x11}, "00 00 00 00 00 00 00 11"},
      {"no flash", {}, kNoFlash},
  };
  for (const Case& c : cases) {
    std::array<BYTE, 512> block{};
    std::copy(c.first.begin(), c.first.end(), block.begin());
    // Bytes past the first 16 never count.
    block[16] = 0xAB;
    Operation().FlashIdList.RemoveAll();
    Operation().FlashIdFlags.RemoveAll();
    EXPECT_EQ(Q().FormatFlashIdText(block.data()), 1) << c.name;
    ASSERT_EQ(Operation().FlashIdList.GetSize(), 1) << c.name;
    EXPECT_EQ(Narrow(Operation().FlashIdList[0]), c.text) << c.name;
    EXPECT_EQ(Operation().FlashIdFlags[0], 0) << c.name;
  }
}

// Sixteen read-IDs, channel 0 CEs 0-7 then channel 1, each naming its
// position as channel + CE x 2; each answer read from 0x80100000 after its
// response; then the unread positions.
TEST_F(Qc1400Test, SixteenPositionsReadOneByOne) {
  struct Case {
    DWORD disk;
    std::vector<int> fitted;
    const char* id;
  };
  const Case cases[] = {{kX8Disk, {0, 1, 8}, kMicron}, {kX16Disk, {0, 11}, kToshiba}};
  for (const Case& c : cases) {
    Bind(c.disk);
    ASSERT_EQ(Q().RetriveFlashInfoSpecially(), 1) << c.disk;
    ASSERT_EQ(Operation().FlashIdList.GetSize(), 64);
    ASSERT_EQ(Operation().FlashIdFlags.GetSize(), 64);
    for (int i = 0; i < 64; ++i) {
      const bool fitted = std::find(c.fitted.begin(), c.fitted.end(), i) != c.fitted.end();
      EXPECT_EQ(Narrow(Operation().FlashIdList[i]), fitted   ? c.id
                                                    : i < 16 ? kNoFlash
                                                             : kUnread)
          << c.disk << " " << i;
    }
    EXPECT_EQ(ReadIdParameters(),
              (std::vector<DWORD>{0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}));
    int answers = 0;
    for (const AtaCommand& command : AtaCommands()) {
      if (command.command == kAtaVendorRead && command.lba == 0x80100000) ++answers;
    }
    EXPECT_EQ(answers, 16);
    EXPECT_TRUE(
        Logged("MPTestOperationQC1400Sata::RetriveFlashInfoSpecially -> [DUT 0] Ch:1 "
               "Ce:3 FlashId: " +
               std::string(c.disk == kX16Disk ? kToshiba : kNoFlash) + "\n"));
  }
}

// On a drive that mixes widths each position's answer is laid out by its
// own chip: the x8 part on the first eight bytes, the x16 part on byte
// pairs. The response carries the ROM's 0x202D note, which the read-ID
// takes for no error.
TEST_F(Qc1400Test, EachAnswerIsLaidOutByItsOwnChip) {
  struct Case {
    int channel;
    int ce;
    std::vector<BYTE> first16;
  };
  const Case cases[] = {
      {0, 0, {0x2C, 0xC3, 0x08, 0x32, 0xEA, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 0, {0x98, 0x98, 0x3C, 0x3C, 0x98, 0x98, 0xB3, 0xB3, 0x76, 0x76, 0x72, 0x72, 0, 0, 0, 0}},
  };
  Bind(kMixedWidthDisk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    std::array<BYTE, 512> response{};
    {
      const DriveSession session(&Drive());
      ASSERT_EQ(Q().PassReadFlashIdCmdSpecially(c.ce, c.channel), 1);
      ASSERT_TRUE(Drive().DeviceLlfResp(static_cast<DWORD>(response.size()), response.data()));
    }
    EXPECT_EQ(response[2] | response[3] << 8, 0x202D);
    const std::vector<BYTE> block = ReadBlocks(0x80100000);
    EXPECT_EQ(std::vector<BYTE>(block.begin(), block.begin() + 16), c.first16);
  }
}

// A fault at each stage ends the reading with its log line and no status
// text.
TEST_F(Qc1400Test, ReadIdFaultAtEachStage) {
  struct Case {
    const char* name;
    nlohmann::json fault;
    const char* line;
  };
  const Case cases[] = {
      {"response state", RefusedVendor(kAtaVendorRead),
       "MPTestOperationQC1400Sata::PassReadFlashIdCmdSpecially -> [DUT 0] Clear resp state fail\n"},
      {"read-ID command", RefusedVendor(kAtaVendorControl),
       "MPTestOperationQC1400Sata::PassReadFlashIdCmdSpecially -> [DUT 0] Read flash id command "
       "fail\n"},
      {"error in the response",
       {{"kind", "llf_fault"}, {"error_code", "0x0102"}},
       "MPTestOperationQC1400Sata::PassReadFlashIdCmdSpecially -> [DUT 0] Llf response get "
       "error\n"},
      {"no answer",
       {{"kind", "llf_fault"}, {"never_finish", true}},
       "MPTestOperationQC1400Sata::PassReadFlashIdCmdSpecially -> [DUT 0] Read flash id "
       "timeout\n"},
  };
  for (const Case& c : cases) {
    Bind(kX8Disk);
    ClearFaults();
    AddFault(c.fault);
    EXPECT_EQ(Q().RetriveFlashInfoSpecially(), 0) << c.name;
    EXPECT_TRUE(Logged(c.line)) << c.name;
    EXPECT_TRUE(
        Logged("MPTestOperationQC1400Sata::RetriveFlashInfoSpecially -> [DUT 0] Try to "
               "read flash id fail\n"))
        << c.name;
    EXPECT_EQ(Text(), "") << c.name;
  }
  // The drive does not open: nothing is asked of it, and the log says why.
  Bind(kX8Disk);
  ClearFaults();
  AddFault({{"kind", "open_fail"}, {"error", 5}});
  EXPECT_EQ(Q().RetriveFlashInfoSpecially(), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1400Sata::RetriveFlashInfoSpecially -> [DUT 0] Open device "
             "fail\n"));
  EXPECT_TRUE(AtaCommands().empty());
  // The answer block unreadable: nothing appended.
  Bind(kX8Disk);
  ClearFaults();
  AddFault(RefusedVendor(kAtaVendorRead));
  const DriveSession session(&Drive());
  EXPECT_EQ(Q().ReadFlashIdInfoSpecially(), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1400Sata::ReadFlashIdInfoSpecially -> [DUT 0] Read "
             "block(0x80100000) fail\n"));
  EXPECT_EQ(Operation().FlashIdList.GetSize(), 0);
}

}  // namespace
}  // namespace qc1300_test
