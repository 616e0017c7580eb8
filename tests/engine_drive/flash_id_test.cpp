// Flash identification on a drive: the read-flash-ID command with its
// polls, the 64 IDs, their checks and the failure text, the remapping words
// and the support-list match under the detection lock.
#include <thread>

#include "DriveSession.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "flash_test_support.h"
#include "sim/nvme/controller.h"

namespace drive_test {
namespace {

// The ID each fitted bank of the qcChips drive reports, in the lowercase, space-separated form the
// list holds. kEmptyId is what an unfitted bank reports.
const std::string kMicronId = "2c c3 08 32 ea 30 00 00";
const std::string kEmptyId = "00 00 00 00 00 00 00 00";

// Converts a CString to UTF-8 so expectations compare and print as std::string.
std::string Narrow(const CString& text) { return platform::ToUtf8(text.GetString()); }

// Rebuilds FlashIdFlags as 64 zeros, then sets 1 for each listed bank. The banks must lie in
// 0..63, and a repeated bank just sets the same flag again.
void SetFlags(MPTestOperation& operation, const std::vector<int>& banks) {
  operation.FlashIdFlags.RemoveAll();
  for (int bank = 0; bank < 64; ++bank) operation.FlashIdFlags.Add(0);
  for (const int bank : banks) operation.FlashIdFlags[bank] = 1;
}

// The fitted banks 0, 1, 8, 24 and 25 follow bank = channel * 8 + CE. That gives channel 0 CEs 0
// and 1, channel 1 CE 0, and channel 3 CEs 0 and 1.
TEST_F(DriveTest, RetriveFlashInfoReadsTheIdOfEveryBank) {
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  ASSERT_EQ(Operation().RetriveFlashInfo(), 1);
  ASSERT_EQ(Operation().FlashIdList.GetSize(), 64);
  ASSERT_EQ(Operation().FlashIdFlags.GetSize(), 64);
  const std::vector<int> fitted = {0, 1, 8, 24, 25};
  for (int bank = 0; bank < 64; ++bank) {
    SCOPED_TRACE(bank);
    const bool chip = std::find(fitted.begin(), fitted.end(), bank) != fitted.end();
    EXPECT_EQ(Narrow(Operation().FlashIdList[bank]), chip ? kMicronId : kEmptyId);
    // Reading leaves every flag at 0; only CheckAllFlashId, further down, marks banks valid.
    EXPECT_EQ(Operation().FlashIdFlags[bank], 0);
  }
  EXPECT_TRUE(
      Logged("MPTestOperation::ReadFlashIdInfo -> [DUT 0] bank: 24, id: " + kMicronId + "\n"));
  EXPECT_TRUE(Logged("MPTestOperation::RetriveFlashInfo -> [DUT 0] success\n"));
  // The progress record cleared, the command, its polls, the block.
  const auto commands = VendorCommands();
  // Three setup commands, at least one poll and the final block read make five at the least. The
  // loop below checks each command between the third and the last as a poll.
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(commands[0], (VendorCommand{kVendorRead, kRegisterSub, kQc1100Response, 4, true}));
  EXPECT_EQ(commands[1], (VendorCommand{kVendorWrite, kRegisterSub, kQc1100Response, 4, true}));
  EXPECT_EQ(commands[2], (VendorCommand{kVendorControl, 0x50, 0, 0xFFFF, true}));
  for (std::size_t i = 3; i + 1 < commands.size(); ++i) {
    EXPECT_EQ(commands[i].opcode, kVendorRead);
    EXPECT_EQ(commands[i].sub, kLlfResponseSub);
  }
  EXPECT_EQ(commands.back(), (VendorCommand{kVendorRead, kBlockSub, kQc1100FlashIds, 1, true}));
  // A second read starts the lists afresh.
  ASSERT_EQ(Operation().RetriveFlashInfo(), 1);
  EXPECT_EQ(Operation().FlashIdList.GetSize(), 64);
}

TEST_F(DriveTest, ClearRespStateKeepsOnlyTheStateByte) {
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  // Only the state byte is kept and the other three are zeroed, so {1, 50, 0x34, 0x12} must become
  // {1, 0, 0, 0}.
  const std::vector<BYTE> record = {1, 50, 0x34, 0x12};
  ASSERT_TRUE(ControllerOf(kChipsDrive).WriteMemory(kQc1100Response, record));
  // Unlike RetriveFlashInfo above, ClearRespState is called here with a DriveSession held open
  // around it.
  const DriveSession session(&Drive());
  ASSERT_EQ(Operation().ClearRespState(), 1);
  EXPECT_EQ(Memory(kQc1100Response, 4), (std::vector<BYTE>{1, 0, 0, 0}));
}

// One way the loader can end a read-ID: the fault it is given, the line it leaves and how many
// response polls it takes.
struct LoaderAnswer {
  const char* name;
  nlohmann::json fault;
  const char* log;
  std::size_t responseReads;  // 0: some
};

// An error code ends the polls at once, while a loader that never finishes is polled 100 times
// before the timeout. Either way no ID block is read and FlashIdList stays empty.
TEST_F(DriveTest, ReadFlashIdEndsWithTheLoadersAnswer) {
  const LoaderAnswer cases[] = {
      {"Error", {{"kind", "llf_fault"}, {"error_code", "0x0102"}}, "Llf response get error", 0},
      {"NeverDone", {{"kind", "llf_fault"}, {"never_finish", true}}, "Read flash id timeout", 100},
  };
  for (const LoaderAnswer& each : cases) {
    SCOPED_TRACE(each.name);
    BindNvme(kChipsDrive);
    UseQc1100Addresses();
    AddFault(each.fault);
    EXPECT_EQ(Operation().RetriveFlashInfo(), 0);
    EXPECT_TRUE(
        Logged(std::string("MPTestOperation::PassReadFlashIdCmd -> [DUT 0] ") + each.log + "\n"));
    EXPECT_TRUE(Logged("MPTestOperation::RetriveFlashInfo -> [DUT 0] Try to read flash id fail\n"));
    EXPECT_EQ(Operation().FlashIdList.GetSize(), 0);
    const auto reads = AddressesOf(VendorCommands(), kVendorRead, kLlfResponseSub).size();
    if (each.responseReads != 0) {
      EXPECT_EQ(reads, each.responseReads);
    }
    EXPECT_TRUE(AddressesOf(VendorCommands(), kVendorRead, kBlockSub).empty());
    // Without the fault the job of the never-ending case ends at once.
    sim::Machine::Current().GetFaults().Clear();
  }
}

// One set of IDs for CheckAndGetFlashId: the IDs at given banks, the ID filling every other bank,
// and the list length.
struct IdCase {
  const char* name;
  std::vector<std::pair<int, const wchar_t*>> ids;
  const wchar_t* empty;
  int count;
  BOOL result;
  const char* log;     // the line it leaves
  const char* chosen;  // m_szValidFlashId afterwards
};

// With 63 entries the count check fails before m_szValidFlashId is touched, so "X" stays. All-zero
// or all-erased lists clear it, in either letter case. Two equal IDs give the 23-character ID: 8
// two-digit bytes and 7 spaces. IDs that differ only in case still match, and the first one's case
// is kept. A differing ID at bank 9 is named as channel 1, CE 1 and clears the choice.
TEST_F(DriveTest, CheckAndGetFlashIdWantsOnePartOnEveryPopulatedBank) {
  const wchar_t* micron = L"2c c3 08 32 ea 30 00 00";
  const IdCase cases[] = {
      {"Fewer",
       {{0, micron}},
       L"00 00 00 00 00 00 00 00",
       63,
       0,
       "Flash id count(63) invalid",
       "X"},
      {"AllZero", {}, L"00 00 00 00 00 00 00 00", 64, 0, "No valid flash id", ""},
      {"AllErased",
       {{5, L"ff ff ff ff ff ff ff ff"}},
       L"FF FF FF FF FF FF FF FF",
       64,
       0,
       "No valid flash id",
       ""},
      {"Two",
       {{3, micron}, {9, micron}},
       L"ff ff ff ff ff ff ff ff",
       64,
       1,
       "flash ID len: 23",
       "2c c3 08 32 ea 30 00 00"},
      {"CaseOfTheFirst",
       {{3, L"2C C3 08 32 EA 30 00 00"}, {9, micron}},
       L"00 00 00 00 00 00 00 00",
       64,
       1,
       "Get next channel and ce: 1 1",
       "2C C3 08 32 EA 30 00 00"},
      {"Differs",
       {{3, micron}, {9, L"98 3c 98 b3 00 00 00 00"}},
       L"00 00 00 00 00 00 00 00",
       64,
       0,
       "flash id(1, 1) invalid",
       ""},
  };
  BindNvme(kChipsDrive);
  for (const IdCase& each : cases) {
    SCOPED_TRACE(each.name);
    platform::debug::ClearCaptured();
    // A marker, so a case that leaves the field untouched still shows "X".
    wcscpy(Operation().m_szValidFlashId, L"X");
    engine_test::SetFlashIds(Operation(), each.ids, each.empty, each.count);
    EXPECT_EQ(Operation().CheckAndGetFlashId(), each.result);
    EXPECT_TRUE(
        Logged(std::string("MPTestOperation::CheckAndGetFlashId -> [DUT 0] ") + each.log + "\n"));
    EXPECT_EQ(platform::ToUtf8(Operation().m_szValidFlashId), each.chosen);
    // No case changes a flag: checking the IDs and marking valid banks are separate steps.
    for (int bank = 0; bank < Operation().FlashIdFlags.GetSize(); ++bank)
      EXPECT_EQ(Operation().FlashIdFlags[bank], 0);
  }
}

// The valid banks set before ParseIdToGetBankMapping, and the eight CE words, the channel mapping
// and the CE count word expected from it.
struct MappingCase {
  const char* name;
  std::vector<int> validBanks;
  std::vector<DWORD> ceWords;
  DWORD mapping;
  DWORD cesPerChannel;
};

// In each word, nibble n gives the slot of channel or CE n, with populated ones taking the first
// slots. In Channels0And2, channels 0, 2, 1, 3 fill slots 0..3, so channel 1 maps to 2 and channel
// 2 to 1, giving 0xF6543120. In Ces1And3, CE 1 takes slot 0, CE 3 slot 1, CE 0 slot 2 and CE 2
// slot 3, giving 0xF6541302. A channel with no valid bank keeps 0xFFFFFFFF.
TEST_F(DriveTest, RemappingWordsFollowThePopulatedPositions) {
  constexpr DWORD kNone = 0xFFFFFFFF;
  const MappingCase cases[] = {
      {"NoFlags", {}, {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0xF6543210, 0},
      {"Channels0And2",
       {0, 1, 16, 17},
       {0xF6543210, kNone, 0xF6543210, kNone, kNone, kNone, kNone, kNone},
       0xF6543120,
       0},
      {"Ces1And3",
       {1, 3},
       {0xF6541302, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
       0xF6543210,
       0},
      {"TwoThenOne",
       {0, 1, 8},
       {0xF6543210, 0xF6543210, kNone, kNone, kNone, kNone, kNone, kNone},
       0xF6543210,
       0x12},
      {"OnlyChannel5Ce7",
       {47},
       {kNone, kNone, kNone, kNone, kNone, 0x87654321, kNone, kNone},
       0xF6054321,
       0},
      {"EveryBank",
       {},  // filled below
       {0xF6543210, 0xF6543210, 0xF6543210, 0xF6543210, 0xF6543210, 0xF6543210, 0xF6543210,
        0xF6543210},
       0xF6543210,
       0},
  };
  BindNvme(kChipsDrive);
  for (const MappingCase& each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<int> banks = each.validBanks;
    // EveryBank's list is built here rather than spelled out as 64 numbers.
    if (std::string(each.name) == "EveryBank")
      for (int bank = 0; bank < 64; ++bank) banks.push_back(bank);
    SetFlags(Operation(), banks);
    Operation().m_nMappingValue = 0x12345678;  // the setting's value goes
    Operation().m_nCeNumPerChannel = 0xAAAA;
    EXPECT_EQ(Operation().ParseIdToGetBankMapping(), 1);
    EXPECT_EQ(std::vector<DWORD>(Operation().m_ceRemapping, Operation().m_ceRemapping + 8),
              each.ceWords);
    EXPECT_EQ(Operation().m_nMappingValue, each.mapping);
    // The CE count word stays 0 where every populated channel has the same count. TwoThenOne has 2
    // CEs on channel 0 and 1 on channel 1, packed as 0x12 with the first channel in the lowest
    // nibble.
    EXPECT_EQ(Operation().m_nCeNumPerChannel, each.cesPerChannel);
  }
}

struct GeometryCase {
  const char* drive;
  int channels;
  int ces;
  BOOL result;
  const char* text;
  std::vector<int> valid;
};

// Runs the flash checks under a geometry written to the config's FW_SECTION as a channel count and
// a CE count.
class FlashGeometryTest : public DriveTest {
 protected:
  void LoadGeometry(int channels, int ces) {
    LoadConfig({"[FW_SECTION]", "0x0A0_1_CHNum=" + std::to_string(channels),
                "0x0A1_1_CENum=" + std::to_string(ces)});
  }
};

// With 4 channels of 2 CEs the positions are banks 0, 1, 8, 9, 16, 17, 24 and 25. Banks 9, 16 and
// 17 are unfitted, and each gets a FAIL line. With 2 channels of 1 CE only banks 0 and 8 are
// checked, so fitted bank 1 stays unflagged. On qcRomChips the ID at CH1 CE0 fails, leaving bank 0
// as the only valid bank.
TEST_F(FlashGeometryTest, CheckAllFlashIdNamesEveryPositionWithoutThePart) {
  const GeometryCase cases[] = {
      {kChipsDrive,
       4,
       2,
       0,
       "\r\n\tCH1 CE1 FAIL\r\n\tCH2 CE0 FAIL\r\n\tCH2 CE1 FAIL\r\n",
       {0, 1, 8, 24, 25}},
      {kChipsDrive, 2, 1, 1, "\r\n", {0, 8}},
      {kRomChipsDrive, 2, 1, 0, "\r\n\tCH1 CE0 FAIL\r\n", {0}},
  };
  for (const GeometryCase& each : cases) {
    SCOPED_TRACE(std::string(each.drive) + " " + std::to_string(each.channels));
    LoadGeometry(each.channels, each.ces);
    BindNvme(each.drive);
    UseQc1100Addresses();
    ASSERT_EQ(Operation().RetriveFlashInfo(), 1);
    int error = -1;
    CString text;
    EXPECT_EQ(Operation().CheckAllFlashId(&error, &text), each.result);
    // error comes back 0 on a pass and 1 on a fail.
    EXPECT_EQ(error, each.result ? 0 : 1);
    EXPECT_EQ(Narrow(text), each.text);
    EXPECT_EQ(FlashChannelCount, each.channels);
    EXPECT_EQ(FlashCeCount, each.ces);
    std::vector<int> valid;
    for (int bank = 0; bank < 64; ++bank) {
      if (Operation().FlashIdFlags[bank] != 0) valid.push_back(bank);
    }
    EXPECT_EQ(valid, each.valid);
  }
  EXPECT_TRUE(Logged("MPTestOperation::CheckAllFlashId -> [DUT 0] flash id(1, 0) invalid\n"));
}

// The check flags banks 0, 1, 8, 24 and 25, so channel 2 keeps 0xFFFFFFFF. Channels 0, 1, 3, 2
// take slots 0..3, giving 0xF6542310. Their CE counts of 2, 1 and 2 differ, so they are packed as
// 0x212.
TEST_F(FlashGeometryTest, TheFlagsOfTheCheckGiveTheDrivesRemapping) {
  LoadGeometry(4, 2);
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  ASSERT_EQ(Operation().RetriveFlashInfo(), 1);
  int error = 0;
  CString text;
  (void)Operation().CheckAllFlashId(&error, &text);
  ASSERT_EQ(Operation().ParseIdToGetBankMapping(), 1);
  EXPECT_EQ(std::vector<DWORD>(Operation().m_ceRemapping, Operation().m_ceRemapping + 4),
            (std::vector<DWORD>{0xF6543210, 0xF6543210, 0xFFFFFFFF, 0xF6543210}));
  EXPECT_EQ(Operation().m_nMappingValue, 0xF6542310u);
  EXPECT_EQ(Operation().m_nCeNumPerChannel, 0x212u);
}

// The check is cut to 8 channels of 8 CEs, while FlashChannelCount and FlashCeCount keep the
// configured 9 and 12.
TEST_F(FlashGeometryTest, AGeometryBeyondEightChannelsIsCutToTheBankTable) {
  LoadGeometry(9, 12);
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  ASSERT_EQ(Operation().RetriveFlashInfo(), 1);
  int error = 0;
  CString text;
  EXPECT_EQ(Operation().CheckAllFlashId(&error, &text), 0);
  EXPECT_EQ(FlashChannelCount, 9);
  EXPECT_EQ(FlashCeCount, 12);
  EXPECT_TRUE(
      Logged("MPTestOperation::CheckAllFlashId -> CHNum 9 beyond the bank table, only 8 "
             "checked\n"));
  // 64 positions checked, 5 of them populated.
  int lines = 0;
  // Searching again from at + 1 moves past each match, so each FAIL is counted once.
  for (int at = text.Find(L"FAIL"); at >= 0; at = text.Find(L"FAIL", at + 1)) ++lines;
  EXPECT_EQ(lines, 59);
  EXPECT_EQ(text.Find(L"CH8"), -1);
}

// The Micron part is listed twice, once with comma and once with space separators, and both
// entries match the drive's ID. The Toshiba entry comes first, at index 0.
const std::vector<std::string> kSupportList = {"[VendorList]",
                                               "Toshiba",
                                               "Micron",
                                               "[PropertyName]",
                                               "NandID",
                                               "MID",
                                               "Note",
                                               "VDD1V8",
                                               "[Toshiba]",
                                               "BiCS4=98,3C,98,B3;TOSHIBA;toshiba note;0;",
                                               "[Micron]",
                                               "B47R=2c,c3,08,32;MICRON;B47R 512Gb;0;",
                                               "B47R_2=2c c3 08;MICRON;second;0;"};

class FlashDetectTest : public DriveTest {
 protected:
  // FlashDetectPending is shared state. SetUp sets it so detection runs, and TearDown restores it
  // so a test that clears it cannot change later tests.
  void SetUp() override {
    DriveTest::SetUp();
    WriteIni("pkg/nand_support_list.ini", kSupportList);
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    FlashDetectPending = 1;
  }
  void TearDown() override {
    FlashDetectPending = 1;
    DriveTest::TearDown();
  }
};

// Both Micron entries match, making FlashIndexList two long. The first of them, at index 1 after
// the Toshiba entry, is selected along with its note.
TEST_F(FlashDetectTest, AutoDetectFlashTypeSelectsTheFirstMatchingEntry) {
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  CString note = L"old";
  ASSERT_EQ(Operation().AutoDetectFlashType(&note), 1);
  EXPECT_EQ(Narrow(note), "B47R 512Gb");
  EXPECT_EQ(NandFlashConfig::CurrentFlashIndex, 1);
  EXPECT_EQ(NandFlashConfig::FlashIndexList.GetSize(), 2);
  EXPECT_EQ(platform::ToUtf8(Operation().m_szValidFlashId), kMicronId);
  // The detection sets no valid flag: the base remapping.
  EXPECT_EQ(Operation().m_nMappingValue, 0xF6543210u);
  EXPECT_EQ(Operation().m_ceRemapping[0], 0xFFFFFFFFu);
  EXPECT_EQ(Operation().m_flashDetect, FlashDetectResult::Found);
}

struct DetectFailure {
  const char* drive;
  bool readRefused;  // the read-ID command is refused
  const char* log;
  // What the detection learnt: nothing from a drive it could not read or
  // whose IDs name no part, which differs from a part the list lacks.
  FlashDetectResult result;
};

// A refused read-ID ends as Unread, qcRomChips' differing IDs end as InvalidIds, and IDs absent
// from a one-entry list end as NotListed. In every case the note is left as it was.
TEST_F(FlashDetectTest, AFailedDetectionSaysWhereAndLeavesTheLock) {
  const DetectFailure cases[] = {
      {kChipsDrive, true, "RetriveFlashInfo fail", FlashDetectResult::Unread},
      {kRomChipsDrive, false, "CheckAndGetFlashId fail", FlashDetectResult::InvalidIds},
      {kChipsDrive, false, "GetFlashIndexList fail", FlashDetectResult::NotListed},
  };
  for (const DetectFailure& each : cases) {
    SCOPED_TRACE(each.log);
    if (each.readRefused) {
      AddFault(
          {{"kind", "nvme_status"}, {"nvme_opcode", "0xFC"}, {"nth", 1}, {"sct", 0}, {"sc", 6}});
    } else if (std::string(each.drive) == kChipsDrive) {
      // Replaces the support list with one that names none of the drive's parts, so the IDs read
      // fine but match no entry.
      WriteIni("pkg/nand_support_list.ini",
               {"[VendorList]", "V", "[PropertyName]", "NandID", "Note", "[V]", "X=11,22;x;"});
      ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    }
    BindNvme(each.drive);
    UseQc1100Addresses();
    CString note = L"kept";
    EXPECT_EQ(Operation().AutoDetectFlashType(&note), 0);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Operation().m_flashDetect, each.result);
    EXPECT_EQ(Narrow(note), "kept");
    EXPECT_TRUE(
        Logged(std::string("MPTestOperation::AutoDetectFlashType -> [DUT 0] ") + each.log + "\n"));
    bool free = false;
    // The thread holding a critical section can enter it again, so the lock is tried from another
    // thread to show it was released.
    std::thread other([&free] {
      free = TryEnterCriticalSection(&FlashDetectLock) != 0;
      if (free) LeaveCriticalSection(&FlashDetectLock);
    });
    other.join();
    EXPECT_TRUE(free);
  }
}

// With FlashDetectPending cleared, no command reaches the drive, and the note comes from the entry
// at CurrentFlashIndex, here the Toshiba one.
TEST_F(FlashDetectTest, WithDetectionDoneNothingIsReadAndTheNoteStillComes) {
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  FlashDetectPending = 0;
  NandFlashConfig::CurrentFlashIndex = 0;
  CString note;
  ASSERT_EQ(Operation().AutoDetectFlashType(&note), 1);
  EXPECT_EQ(Operation().m_flashDetect, FlashDetectResult::Found);
  EXPECT_EQ(Narrow(note), "toshiba note");
  EXPECT_TRUE(VendorCommands().empty());
}

TEST_F(DriveTest, LoadFlashIdOfADriveInEaModeReadsTheIds) {
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  // On the EA-mode drive LoadFlashId(0) reads all 64 IDs and also sets m_bPostProgress.
  ASSERT_EQ(Operation().LoadFlashId(0), 1);
  EXPECT_EQ(Operation().FlashIdList.GetSize(), 64);
  EXPECT_EQ(Operation().m_bPostProgress, 1);
}

// LoadFlashIdTask posts exactly one WM_FLASH_ID_RESULT, whose wParam is the index given to
// ResetState. On success lParam carries no text. On the full-firmware drive it carries the failure
// text, which is also left in m_szMessage. m_bPostProgress ends at 1 either way.
TEST_F(DriveTest, LoadFlashIdTaskPostsTheResult) {
  struct Case {
    const char* drive;
    BOOL result;
    const wchar_t* text;  // nullptr: lParam 0
  };
  const Case cases[] = {
      {kChipsDrive, 1, nullptr},
      {kFullDrive, 0, L"Whole system, check device mode fail"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.drive);
    BindNvme(each.drive);
    UseQc1100Addresses();
    Operation().ResetState(3);
    Operation().SetSsdDevice(0, &Drive());
    Operation().m_bPostProgress = 0;
    EXPECT_EQ(Operation().LoadFlashIdTask(&Dialog()), each.result);
    EXPECT_EQ(Operation().m_bPostProgress, 1);
    std::vector<engine_test::Posted> results;
    MSG msg;
    // Drains the thread's queue and keeps only flash-ID results, so other posted messages are not
    // counted.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_FLASH_ID_RESULT) continue;
      const ReceivedText received(msg.lParam);
      results.push_back({msg.message, msg.wParam, received.Text(), !received.IsNull()});
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].wParam, 3u);
    EXPECT_EQ(results[0].hasText, each.text != nullptr);
    if (each.text != nullptr) {
      EXPECT_EQ(results[0].text, each.text);
      EXPECT_EQ(std::wstring(Operation().m_szMessage), each.text);
    }
  }
}

// The failure words a failed read-ID leaves in the drive, as the result
// text of an RDT error: a word naming channel 8 has no bank and is skipped.
TEST_F(DriveTest, FailureWordsOfTheDriveGiveTheBankLines) {
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  // The loader fails with 0x0D00 and leaves four 32-bit failure words. They are read as two
  // records, each a position word (channel in the high half, CE in the low) followed by a
  // bad-block count.
  AddFault({{"kind", "llf_fault"},
            {"error_code", "0x0D00"},
            {"fail_words", {"0x00010002", "0x00000007", "0x00080000", "0x00000005"}}});
  ASSERT_EQ(Operation().RetriveFlashInfo(), 0);
  BYTE words[1020] = {};
  int length = 0;
  // The overload with a buffer returns the words themselves: 16 bytes, the four words
  // little-endian, so 0x00010002 reads 2, 0, 1, 0.
  ASSERT_EQ(Operation().RetriveFlashInfo(words, &length), 1);
  EXPECT_EQ(length, 16);
  EXPECT_EQ(std::vector<BYTE>(words, words + 8), (std::vector<BYTE>{2, 0, 1, 0, 7, 0, 0, 0}));
  EXPECT_TRUE(Logged("MPTestOperation::RetriveFlashInfo -> Error msg count: 16\n"));
  CString text;
  ASSERT_EQ(Operation().ErrorCodeToText(0x0D00, text), 1);
  // The first record gives CH1 CE2 with 7 bad blocks. The second names channel 8, which has no
  // bank, so it is skipped.
  EXPECT_EQ(Narrow(text), "Flash fail. ErrorCode: 0x0d00\r\n\tCH1 CE2 PASS; Get    7 bad blocks");
  EXPECT_TRUE(
      Logged("MPTestOperation::FlashFailDetailInfo -> [DUT 0] CH8 CE0 outside the bank table, "
             "record skipped\n"));
  // CH1 CE2 is bank 1 * 8 + 2 = 10, which holds the one record.
  EXPECT_EQ(Operation().m_bankFailInfo[10].recordCount, 1);
}

}  // namespace
}  // namespace drive_test
