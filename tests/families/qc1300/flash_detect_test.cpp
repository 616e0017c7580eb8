// QC1300 flash detection: the read-ID command with its answer (0x202D no
// failure, the timeout that still passes), the one part every populated
// position must carry, the banks of channels 0 and 1 and the position map,
// the support-list lookup with the renamed part, the failure text; and the
// whole detection under the lock on drives of the machine.
#include <array>

#include "DriveSession.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "qc1300_fixture.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace qc1300_test {
namespace {

// Two flash-ID texts that differ from their first byte on, so a list that holds both counts as
// mixed.
const wchar_t kMicron[] = L"2c c3 08 32 ea 30 00 00";
const wchar_t kToshiba[] = L"98 3c 98 b3 76 72 00 00";

TEST_F(Qc1300Test, CheckLlfProgressTakes202dForNoError) {
  Bind(kThreeBankDisk);
  struct Case {
    std::array<BYTE, 4> record;
    int result;
  };
  // Bytes 2 and 3 form a little-endian error code. 0x0000 and 0x202D both count as no error. With
  // no error, a nonzero byte 0 or a progress byte below 100 gives 2 (still running), and only 0
  // with 100 gives 0. Any other code gives 1 even while running: {1, 40, 0x2D, 0x00} reads 0x002D
  // and {0, 100, 0x00, 0x2D} reads 0x2D00.
  const Case cases[] = {
      {{0, 100, 0x00, 0x00}, 0}, {{0, 100, 0x2D, 0x20}, 0}, {{1, 100, 0x00, 0x00}, 2},
      {{0, 99, 0x2D, 0x20}, 2},  {{0, 100, 0x2E, 0x20}, 1}, {{1, 40, 0x2D, 0x00}, 1},
      {{0, 100, 0x00, 0x2D}, 1},
  };
  for (const Case& c : cases) {
    platform::debug::ClearCaptured();
    EXPECT_EQ(Operation().CheckLlfProgress(c.record.data(), 512), c.result)
        << int(c.record[0]) << " " << int(c.record[1]) << " " << int(c.record[2]);
    // The progress line is logged for every record, whatever its result, with byte 1 as the count.
    EXPECT_TRUE(
        Logged("[FW_INFO] -> [DUT 0] Runing [" + std::to_string(c.record[1]) + " / 100]\n"));
    EXPECT_EQ(Logged("[FW_INFO] -> [DUT 0] ErrorCode: 0x202e\n"), c.record[2] == 0x2E);
  }
}

TEST_F(Qc1300Test, ReadIdPassesWithTheDrivesAnswerAndReadsTheBlock) {
  Bind(kThreeBankDisk);
  ASSERT_EQ(Operation().RetriveFlashInfo(), 1);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::PassReadFlashIdCmd -> [DUT 0] Llf response success\n"));
  ASSERT_EQ(Operation().FlashIdList.GetSize(), 64);
  for (int bank = 0; bank < 64; ++bank) {
    // A position is channel * 8 + CE, so the three-bank drive answers at channel 0 CEs 0 and 1 and
    // at channel 1 CE 0.
    const bool chip = bank == 0 || bank == 1 || bank == 8;
    EXPECT_EQ(Narrow(Operation().FlashIdList[bank]),
              chip ? "2c c3 08 32 ea 30 00 00" : "00 00 00 00 00 00 00 00")
        << bank;
  }
  // The response's record cleared at 0xAFF00410, the read-ID command, the
  // polls, the flash-ID block from 0xAFF00420.
  const auto commands = AtaCommands();
  // The read-ID command must come after the record at 0xAFF00410 is read and cleared, and the
  // block read must be last; the polls between them vary in number, so only the ends are pinned.
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(commands[0], (AtaCommand{kAtaVendorRead, 0x00, 4, 0xAFF00410, true}));
  EXPECT_EQ(commands[1], (AtaCommand{kAtaVendorWrite, 0x00, 4, 0xAFF00410, true}));
  EXPECT_EQ(commands[2].command, kAtaVendorControl);
  EXPECT_EQ(commands[2].features & 0xFF, 0x50u);
  EXPECT_EQ(commands.back().command, kAtaVendorRead);
  EXPECT_EQ(commands.back().lba & 0xFFFFFFFF, 0xAFF00420u);
}

TEST_F(Qc1300Test, ReadIdTimeoutStillPassesAndAnErrorFails) {
  Bind(kThreeBankDisk);
  // A response that never finishes runs the polls out (the last retry logged is 99) but still
  // returns 1.
  AddFault({{"kind", "llf_fault"}, {"never_finish", true}});
  const DriveSession session(&Drive());
  EXPECT_EQ(Operation().PassReadFlashIdCmd(), 1);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::PassReadFlashIdCmd -> [DUT 0] Retry to get resp: 99\n"));
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::PassReadFlashIdCmd -> [DUT 0] Read flash id timeout\n"));
  // Cleared before the error fault is added, so the never-finish fault cannot hide the error code.
  sim::Machine::Current().GetFaults().Clear();
  AddFault({{"kind", "llf_fault"}, {"error_code", "0x0102"}});
  platform::debug::ClearCaptured();
  EXPECT_EQ(Operation().PassReadFlashIdCmd(), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::PassReadFlashIdCmd -> [DUT 0] Llf response get error\n"));
}

TEST_F(Qc1300Test, CheckAndGetFlashIdRefusesEmptyMixedAndShortLists) {
  Bind(kThreeBankDisk);
  struct Case {
    std::vector<std::pair<int, const wchar_t*>> ids;
    int count;
    const wchar_t* empty;
    BOOL result;
    const char* line;
  };
  // Both all-zero and all-FF entries count as empty, in either case of hex digits. The list must
  // hold exactly 64 entries. Position 9 is channel 1 CE 1, named in the mixed-list text. IDs that
  // differ only in case match, and the first populated position (3) supplies the valid ID, as
  // kMicron's lowercase text.
  const Case cases[] = {
      {{}, 64, L"00 00 00 00 00 00 00 00", 0, "No valid flash id"},
      {{}, 64, L"FF FF FF FF FF FF FF FF", 0, "No valid flash id"},
      {{{0, kMicron}}, 63, L"00 00 00 00 00 00 00 00", 0, "Flash id count(63) invalid"},
      {{{0, kMicron}, {9, kToshiba}}, 64, L"ff ff ff ff ff ff ff ff", 0, "flash id(1, 1) invalid"},
      {{{3, kMicron}, {8, L"2C C3 08 32 EA 30 00 00"}},
       64,
       L"00 00 00 00 00 00 00 00",
       1,
       "Get next channel and ce: 1 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetIds(c.ids, c.count, c.empty);
    platform::debug::ClearCaptured();
    EXPECT_EQ(Operation().CheckAndGetFlashId(), c.result);
    EXPECT_TRUE(Logged(std::string("MPTestOperationQC1300Sata::CheckAndGetFlashId -> [DUT 0] ") +
                       c.line + "\n"));
    // On each refusal the valid ID is left empty.
    EXPECT_EQ(std::wstring(Operation().m_szValidFlashId), c.result ? kMicron : L"");
  }
  // 8 bytes at two hex digits each plus 7 separating spaces gives 23.
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::CheckAndGetFlashId -> [DUT 0] flash ID len: 23\n"));
}

TEST_F(Qc1300Test, BanksAlternateTheChannelsAndFreePositionsFollow) {
  Bind(kThreeBankDisk);
  struct Case {
    const char* name;
    std::vector<int> positions;
    int banks;
    FlashPosition first0;
    FlashPosition first1;
    int ce0;
    int ce1;
    std::array<BYTE, 16> map;
  };
  // Banks alternate between the channels in CE order, and m_dieMapping is indexed by position. In
  // the first case, bank 0 is position 0, bank 1 is position 8 and bank 2 is position 1. Free
  // positions then take 3, 4, 5 and onward, alternating channel 0 and channel 1, and channel 1
  // takes the rest once channel 0 runs out. A channel with no chip reports -1, -1, and CE counts
  // count chips, not the highest CE.
  const Case cases[] = {
      {"ch0 CEs 0, 1 and ch1 CE 0",
       {0, 1, 8},
       3,
       {0, 0},
       {1, 0},
       2,
       1,
       {0, 2, 3, 5, 7, 9, 11, 13, 1, 4, 6, 8, 10, 12, 14, 15}},
      {"ch0 CEs 0 and 2",
       {0, 2},
       2,
       {0, 0},
       {-1, -1},
       2,
       0,
       {0, 2, 1, 4, 6, 8, 10, 12, 3, 5, 7, 9, 11, 13, 14, 15}},
      {"ch1 CEs 1 and 3",
       {9, 11},
       2,
       {-1, -1},
       {1, 1},
       0,
       2,
       {2, 4, 6, 8, 10, 12, 14, 15, 3, 0, 5, 1, 7, 9, 11, 13}},
      {"all sixteen",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       16,
       {0, 0},
       {1, 0},
       8,
       8,
       {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, const wchar_t*>> ids;
    for (const int at : c.positions) ids.push_back({at, kMicron});
    // Position 16 lies past the 16 that the mapping covers and must not add a bank.
    ids.push_back({16, kMicron});  // channel 2 is not this controller's
    SetIds(ids);
    // Uppercase against the lowercase list, so the match has to ignore case.
    std::wcscpy(Operation().m_szValidFlashId, L"2C C3 08 32 EA 30 00 00");
    ASSERT_EQ(Operation().ParseIdToGetBankMapping(), 1);
    auto& op = Operation();
    EXPECT_EQ(op.m_nBankCount, c.banks);
    EXPECT_EQ(op.m_firstBankCh0.channel, c.first0.channel);
    EXPECT_EQ(op.m_firstBankCh0.ce, c.first0.ce);
    EXPECT_EQ(op.m_firstBankCh1.channel, c.first1.channel);
    EXPECT_EQ(op.m_firstBankCh1.ce, c.first1.ce);
    EXPECT_EQ(op.m_nCh0CeCount, c.ce0);
    EXPECT_EQ(op.m_nCh1CeCount, c.ce1);
    EXPECT_EQ(std::vector<BYTE>(op.m_dieMapping, op.m_dieMapping + 16),
              std::vector<BYTE>(c.map.begin(), c.map.end()));
  }
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::ParseIdToGetBankMapping -> [DUT 0] Bank1: CH1 CE0\n"));
  // Taken from the last case: map bytes 12 to 15 are 9, 11, 13 and 15, packed little-endian into
  // one word.
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::ParseIdToGetBankMapping -> [DUT 0] Bank mapping 3: "
             "0x0f0d0b09\n"));
}

TEST_F(Qc1300Test, GetFlashIndexListLooksUpTheRenamedPartAsListed) {
  Bind(kThreeBankDisk);
  WriteIni("pkg/nand.ini",
           {"[VendorList]", "Intel", "[PropertyName]", "NandID", "Note", "[Intel]",
            "A=89,a4,64,32,aa,01;old;", "B=89,b4,78,32,aa;listed;", "C=89,b4,78;short;"});
  ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand.ini"));
  std::wcscpy(Operation().m_szValidFlashId, L"89 a4 64 32 aa 01 00 00");
  ASSERT_EQ(Operation().GetFlashIndexList(), 1);
  // The whole text became the listed ID: rows B and C match, A does not;
  // the first is taken.
  ASSERT_EQ(NandFlashConfig::FlashIndexList.GetSize(), 2);
  // Indices count rows from zero, so 1 is row B.
  EXPECT_EQ(NandFlashConfig::FlashIndexList[0], 1);
  EXPECT_EQ(NandFlashConfig::CurrentFlashIndex, 1);
  std::wcscpy(Operation().m_szValidFlashId, L"2c c3 08 32 ea 30 00 00");
  // An ID that matches no row fails the lookup.
  EXPECT_EQ(Operation().GetFlashIndexList(), 0);
}

TEST_F(Qc1300Test, FormatFlashIdFailInfoNamesTheUncheckedBanks) {
  Bind(kThreeBankDisk);
  SetIds({});
  int error = 7;
  CString text = L"Flash:";
  // The error count is overwritten, not added to: 7 becomes 0 when no check banks are set, and the
  // text only gains a line break.
  Operation().FormatFlashIdFailInfo(&error, &text);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Narrow(text), "Flash:\r\n");
  Operation().m_nCheckBankCount = 2;
  Operation().m_checkBanks[0] = {0, 1};
  Operation().m_checkBanks[1] = {1, 2};
  // Only check banks whose flag is set are listed, so bank 0 (CH0 CE1) is left out.
  Operation().FlashIdFlags[1] = 1;
  text = L"";
  Operation().FormatFlashIdFailInfo(&error, &text);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(Narrow(text), "\r\n\tCH1 CE2 FAIL\r\n");
}

}  // namespace
}  // namespace qc1300_test
