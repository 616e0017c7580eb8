// The QC1200 NVMe class's flows on its drives with and without DRAM: the
// normal chain across both power cycles (states 3, 4 and 0), the
// whole-system chain to state 3, the NOR they leave, and the steps' own
// refusals. A fault at each step: qc1200_flow_faults_test.cpp.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "DeviceState.h"
#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "Qc1200/Qc1200SystemBlock.h"
#include "fast_clock.h"
#include "qc1200_flow_fixture.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kChTag = 0x5A5A1234;

struct DriveCase {
  const char* key;
  DWORD configAddress;
  DWORD fcTableAddress;
  DWORD bankImageAddress;
  const char* addressLine;  // logged as each flow chooses its addresses
};

constexpr DriveCase kDrives[] = {
    {kQc1200DramDrive, 0x8021F000, 0x8011E000, 0x00100000,
     "MPTestOperationQC1200Nvme::ResetMPAddress -> [DUT 0] DramLess: 0\n"},
    {kQc1200DramLessDrive, 0x8810C000, 0x88102040, 0x88002040,
     "MPTestOperationQC1200Nvme::ResetMPAddress -> [DUT 0] DramLess: 1\n"}};

TEST_F(Qc1200FlowTest, TheNormalChainRunsAcrossBothPowerCyclesOnEitherDrive) {
  for (const DriveCase& drive : kDrives) {
    SCOPED_TRACE(drive.key);
    SetBoot(drive.key, true, false);
    // Stage 1, EA mode: the loader, LLF mode and the tag cleared.
    ASSERT_EQ(Start(drive.key, DEVICE_STATE_IDLE), 1);
    EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"state 3"});
    EXPECT_EQ(Text(Flow()), "-- Step 02 -- Clear DL Tag and setting in SPI  -> Pass");
    EXPECT_EQ(Flow().m_nStep, 3);
    EXPECT_EQ(WordAt(Memory(0xBFC7FFFC, 4), 0), 0u);
    EXPECT_EQ(Memory(0xBFD40008, 4), WordBytes(0));
    EXPECT_EQ(Memory(0xBFD4011C, 4), WordBytes(0xFF030008));
    PowerCycle(drive.key);
    SeedRecord(drive.key, kChTag);

    // Stage 2, ROM code: the SPI code, its tag words, the record put back.
    ASSERT_EQ(Start(drive.key, DEVICE_STATE_ROM_RESET_DONE), 1);
    EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"state 4"});
    EXPECT_EQ(Text(Flow()), "-- Step 02 -- Download Spi  -> Pass");
    EXPECT_EQ(Flow().m_chTag, kChTag);
    EXPECT_EQ(Memory(kSpiWindow, kSpiImageBytes), spiImage_);
    const std::vector<BYTE> settings = Memory(kQc1200SettingsBlock, 512);
    EXPECT_EQ(WordAt(settings, 500), kChTag);
    EXPECT_EQ(std::vector<BYTE>(settings.begin() + 508, settings.end()),
              (std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}));
    EXPECT_EQ(Memory(kQc1200RecordUpper, kUpdateRecordBytes), record_);
    PowerCycle(drive.key);

    // Stage 3, SPI code: settings, loaders, LLF and the done word.
    ASSERT_EQ(ControllerOf(drive.key).WriteMemory(kQc1200DoneWord, WordBytes(0x1)), true);
    Mark();
    ASSERT_EQ(Start(drive.key, DEVICE_STATE_SPI_DONE), 1);
    const std::vector<DWORD> blockWrites = AddressesOf(VendorCommands(), kVendorWrite, kBlockSub);
    EXPECT_EQ(FlowPosts(TakePosts()), (std::vector<std::string>{"finished 0 1", "state 0"}));
    EXPECT_EQ(Text(Flow()), "-- Step 09 -- Do LLF  -> Pass");
    // Passed once, after the done word was cleared.
    EXPECT_EQ(
        CountLogged("MPTestOperation::SetDeviceInfo -> [Dut 0] -- Step 09 -- Do LLF  -> Pass\n"),
        1);
    EXPECT_EQ(Flow().m_nStep, 10);
    EXPECT_EQ(Flow().m_dwConfigAddress, drive.configAddress);
    EXPECT_TRUE(Logged(drive.addressLine));
    EXPECT_EQ(Memory(drive.bankImageAddress, kBankImageBytes), bankImage_);
    // The four FC tables of one block each, one after the other from the
    // drive's FC-table address.
    const DWORD fc = drive.fcTableAddress;
    const std::vector<DWORD> fcBlocks = {fc, fc + 512, fc + 1024, fc + 1536};
    EXPECT_NE(std::search(blockWrites.begin(), blockWrites.end(), fcBlocks.begin(), fcBlocks.end()),
              blockWrites.end());
    EXPECT_EQ(Memory(fc, 2048), fcTables_);
    const std::vector<BYTE> after = Memory(kQc1200SettingsBlock, 512);
    EXPECT_EQ(WordAt(after, 480), 0x18A25u);
    EXPECT_EQ(WordAt(after, 484), 0u);  // the configuration names no bank mapping
    EXPECT_EQ(WordAt(after, 488), 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(after, 500), kChTag);
    EXPECT_EQ(WordAt(Memory(kQc1200DoneWord, 4), 0), 0u);
    EXPECT_EQ(Memory(kQc1200RecordUpper, kUpdateRecordBytes), record_);
    const std::vector<BYTE> config = Memory(drive.configAddress, 96);
    EXPECT_EQ(std::memcmp(config.data() + 64, Flow().m_szSerialNum, 24), 0);
    EXPECT_EQ(std::memcmp(config.data() + 16, Flow().m_szModelName, 48), 0);
    SetBoot(drive.key, true, false);
  }
}

TEST_F(Qc1200FlowTest, WithoutDlModeOnlyTheLlfPartRuns) {
  Configure({"DL_MODE=0"});
  SetBoot(kQc1200DramLessDrive, true, false);
  // The flash type a DL_MODE flow would have left in the settings block.
  ASSERT_TRUE(ControllerOf(kQc1200DramLessDrive).WriteMemory(0xBFC7FFE0, WordBytes(0x18A25)));
  ASSERT_EQ(Start(kQc1200DramLessDrive, DEVICE_STATE_IDLE), 1);
  EXPECT_EQ(FlowPosts(TakePosts()), (std::vector<std::string>{"finished 0 1", "state 0"}));
  EXPECT_EQ(Flow().m_nStep, 6);
  EXPECT_EQ(Text(Flow()), "-- Step 05 -- Do LLF  -> Pass");
}

TEST_F(Qc1200FlowTest, TheWholeSystemChainLeavesTheRecordAndStopsAtStateThree) {
  SetBoot(kQc1200DramDrive, true, true);
  ASSERT_TRUE(
      ControllerOf(kQc1200DramDrive).WriteMemory(0xBFC7F600, std::vector<BYTE>(2048, 0xFF)));
  SetRegistryText(L"SerialNum", L"SN-0099");
  SetRegistryText(L"PackagePath", L"T:\\pkg\\");
  ASSERT_EQ(Start(kQc1200DramDrive, DEVICE_STATE_IDLE), 1);
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"state 3"});
  EXPECT_EQ(Flow().m_nStep, 3);
  EXPECT_EQ(WordAt(Memory(0xBFC7FFFC, 4), 0), 0u);
  EXPECT_EQ(WordAt(Memory(0xBFC7FFE0, 4), 0), 0u);
  EXPECT_EQ(WordAt(Memory(0xBFC7FFE4, 4), 0), 0u);
  // The record of the registry's texts, in the upper pair of an erased NOR.
  BYTE record[kUpdateRecordBytes];
  std::memcpy(record, Memory(0xA003FA00, kUpdateRecordBytes).data(), sizeof(record));
  EXPECT_NE(WordAt(Memory(0xA003FA00, 4), 0), 0xFFFFFFFFu);
  EXPECT_EQ(ParseUpdateRecord(record).serialNum, L"SN-0099");
  EXPECT_EQ(ParseUpdateRecord(record).packagePath, L"T:\\pkg\\");
  EXPECT_EQ(Text(Flow()), "-- Step 01 -- Clear DL Tag and setting in SPI  -> Pass");
  PowerCycle(kQc1200DramDrive);
  SetBoot(kQc1200DramDrive, true, false);
}

}  // namespace
}  // namespace drive_test

namespace drive_test {
namespace {

constexpr wchar_t kPart[] = L"2c c3 08 32 ea 30 00 00";
constexpr wchar_t kOther[] = L"98 3c 98 b3 76 72 00 00";
constexpr wchar_t kZeros[] = L"00 00 00 00 00 00 00 00";

// A flash-ID list of 64 empty positions but for `fitted` (index, ID).
void FillIds(MPTestOperation& op, const std::vector<std::pair<int, const wchar_t*>>& fitted) {
  op.FlashIdList.RemoveAll();
  for (int i = 0; i < 64; ++i) op.FlashIdList.Add(kZeros);
  for (const auto& [index, id] : fitted) op.FlashIdList[index] = id;
}

TEST_F(Qc1200FlowTest, TheBanksAreNumberedAcrossTheChannelsFirst) {
  struct MapCase {
    const char* name;
    std::vector<std::pair<int, const wchar_t*>> fitted;
    int banks;
    MPTestOperationQC1200Nvme::FlashPosition bank0, bank1;
    DWORD words[4];  // channel 0 CE 0-3, CE 4-7; channel 1 CE 0-3, CE 4-7
  };
  const MapCase cases[] = {
      {"two channels of two CEs",
       {{0, kPart}, {1, kPart}, {8, kPart}, {9, kPart}},
       4,
       {0, 0},
       {1, 0},
       {0x0C040200, 0x2C241C14, 0x0D050301, 0x2D251D15}},
      {"only channel 3 CE 5",
       {{29, kPart}},
       1,
       {3, 5},
       {-1, -1},
       {0x19110901, 0x39312921, 0x1A120A02, 0x3A322A22}},
      // A differing ID takes no bank but is numbered on with the empty ones.
      {"another part on channel 1",
       {{0, kPart}, {8, kOther}},
       1,
       {0, 0},
       {-1, -1},
       {0x11090100, 0x31292119, 0x1A120A02, 0x39322A22}},
  };
  for (const MapCase& each : cases) {
    SCOPED_TRACE(each.name);
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
    FillIds(op, each.fitted);
    ASSERT_EQ(op.CheckAndGetFlashId(), 1);
    EXPECT_EQ(op.ParseIdToGetBankMapping(), 1);
    EXPECT_EQ(op.m_nBankCount, each.banks);
    EXPECT_EQ(op.m_bank0Position.channel, each.bank0.channel);
    EXPECT_EQ(op.m_bank0Position.ce, each.bank0.ce);
    EXPECT_EQ(op.m_bank1Position.channel, each.bank1.channel);
    EXPECT_EQ(op.m_bank1Position.ce, each.bank1.ce);
    for (int word = 0; word < 4; ++word) {
      DWORD value = 0;
      std::memcpy(&value, op.m_bankMapping + word * 4, 4);
      EXPECT_EQ(value, each.words[word]) << word;
    }
  }
}

// The package path's detection maps the banks as the line does; the
// engine's remapping words stay as the settings gave them.
TEST_F(Qc1200FlowTest, TheDetectionMapsTheBanksTheLinesWay) {
  WriteIni("pkg/nand_support_list.ini",
           {"[VendorList]", "Micron", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8",
            "[Micron]", "B27A=2c c3 08 32 ea;MICRON;line part;0;"});
  ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
  auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
  op.m_nMappingValue = 0x80003210;
  op.m_ceRemapping[0] = 0x80000010;
  FlashDetectPending = 1;
  CString note;
  ASSERT_EQ(op.AutoDetectFlashType(&note), 1);
  EXPECT_EQ(note, L"line part");
  EXPECT_EQ(CString(op.m_szValidFlashId), kPart);
  // Two channels of two CEs: CE 0 of both channels, then CE 1 of both.
  ASSERT_EQ(op.m_nBankCount, 4);
  const MPTestOperationQC1200Nvme::FlashPosition banks[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int bank = 0; bank < 4; ++bank) {
    EXPECT_EQ(op.m_bankList[bank].channel, banks[bank].channel) << bank;
    EXPECT_EQ(op.m_bankList[bank].ce, banks[bank].ce) << bank;
  }
  DWORD first = 0;
  std::memcpy(&first, op.m_bankMapping, 4);
  EXPECT_EQ(first, 0x0C040200u);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1200Nvme::ParseIdToGetBankMapping -> [DUT 0] Bank1: CH1 CE0\n"));
  EXPECT_EQ(op.m_nMappingValue, 0x80003210u);
  EXPECT_EQ(op.m_ceRemapping[0], 0x80000010u);
  for (const std::string& line : Lines()) {
    EXPECT_NE(line.rfind("MPTestOperation::ParseIdToGetBankMapping", 0), 0u) << line;
  }
}

TEST_F(Qc1200FlowTest, TheIdCheckOnlyLogsADifferingIdAndTheStructureComparesExactly) {
  auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
  FillIds(op, {{3, kPart}, {10, kOther}});
  EXPECT_EQ(op.CheckAndGetFlashId(), 1);
  EXPECT_EQ(CString(op.m_szValidFlashId), kPart);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1200Nvme::CheckAndGetFlashId -> [DUT 0] flash id(1, 2) invalid\n"));
  FillIds(op, {});
  EXPECT_EQ(op.CheckAndGetFlashId(), 0);
  struct StructureCase {
    const wchar_t* position2;
    const wchar_t* structure;
  };
  const StructureCase structures[] = {{kPart, L"DDP"},
                                      {kZeros, L"QDP"},
                                      {L"ff ff ff ff ff ff ff ff", L"QDP"},
                                      {L"FF FF FF FF FF FF FF FF", L"DDP"}};
  for (const StructureCase& each : structures) {
    FillIds(op, {{2, each.position2}});
    EXPECT_EQ(op.GetFlashStructure(), each.structure);
  }
  op.FlashIdList.RemoveAt(63);
  EXPECT_EQ(op.GetFlashStructure(), L"");
  int error = 7;
  CString text = L"x";
  op.FormatFlashIdFailInfo(&error, &text);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(text, L"x\r\n");
}

// One part answers with an ID the support list carries under another: the
// list is searched for that other ID.
TEST_F(Qc1200FlowTest, TheSupportListIsSearchedForTheListedIdOfAnAliasedPart) {
  WriteIni("pkg/nand_support_list.ini",
           {"[VendorList]", "Toshiba", "Intel", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8",
            "[Toshiba]", "BiCS4=98 3c 98 b3;TOSHIBA;toshiba;0;", "[Intel]",
            "N18A=89 b4 78 32 aa;INTEL;listed part;0;"});
  ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
  struct Case {
    const wchar_t* id;
    BOOL found;
  };
  const Case cases[] = {
      {L"89 a4 64 32 aa 00 00 00", 1},  // the aliased ID
      {L"89 b4 78 32 aa 00 00 00", 1},  // the listed ID itself
      {L"89 a4 64 32 ab 00 00 00", 0},  // another part: no entry
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(platform::ToUtf8(each.id));
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
    std::wcsncpy(op.m_szValidFlashId, each.id, std::size(op.m_szValidFlashId) - 1);
    NandFlashConfig::CurrentFlashIndex = -1;
    EXPECT_EQ(op.GetFlashIndexList(), each.found);
    EXPECT_EQ(NandFlashConfig::CurrentFlashIndex, each.found ? 1 : -1);
    if (each.found) {
      CString note;
      ASSERT_TRUE(NandFlashConfig::GetFlashPropertyValue(L"Note", &note));
      EXPECT_EQ(note, L"listed part");
    }
  }
}

TEST_F(Qc1200FlowTest, TheSystemBlockGivesGeometryMappingAndPartCode) {
  // The drives come back from their reboots within rounds that are
  // counted, never timed from above.
  const test_support::FastClock fast(1000.0);
  struct SblkCase {
    const char* key;
    DWORD vendor;
    const char* part;  // the NAND type the drive is left with
  };
  const SblkCase cases[] = {
      {kQc1200DramDrive, 0x2005, "A61B"}, {kQc1200DramLessDrive, 0x4010, "R74B"},
      {kQc1200DramDrive, 0x6002, "4VSS"}, {kQc1200DramLessDrive, 0x6004, "5VSS"},
      {kQc1200DramDrive, 0x3007, "4V3H"}, {kQc1200DramLessDrive, 0x300A, "5VQH"},
      {kQc1200DramDrive, 0x7003, "T2GY"}, {kQc1200DramLessDrive, 0x5011, "4IBS"},
      {kQc1200DramDrive, 0x200B, "A82N"}, {kQc1200DramLessDrive, 0x400F, "R73B"},
      {kQc1200DramDrive, 0x2007, "KEEP"}, {kQc1200DramLessDrive, 0x7002, "KEEP"},
  };
  for (const SblkCase& each : cases) {
    SCOPED_TRACE(std::string(each.key) + " " + std::to_string(each.vendor));
    SetBoot(each.key, true, true);
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(each.key);
    const DWORD base = Drive().m_bDramLess ? 0xA80F1000 : 0x00400000;
    ASSERT_TRUE(ControllerOf(each.key).WriteMemory(base + 0xC78, WordBytes(each.vendor)));
    std::memcpy(Drive().m_szFlashType, "KEEP", 5);
    ASSERT_EQ(op.GetSblkInfo(), 1);
    EXPECT_EQ(op.m_nSblkFlashVendor, each.vendor);
    EXPECT_EQ(op.m_nSblkChNum, 2);
    EXPECT_EQ(op.m_nSblkCeNum, 2);
    EXPECT_EQ(op.m_nSblkPlaneNum, 2);
    EXPECT_EQ(op.m_sblkBankMapping[0], 0xFFFF0200u);
    EXPECT_EQ(op.m_sblkBankMapping[2], 0xFFFF0301u);
    EXPECT_EQ(op.m_bSblkInfoValid, 1);
    EXPECT_EQ(op.m_bEaMode, 1);
    EXPECT_STREQ(Drive().m_szFlashType, each.part);
    EXPECT_EQ(op.GenConfigFromSblk(L""), 1);
    PowerCycle(each.key);
  }
  SetBoot(kQc1200DramDrive, true, false);
  SetBoot(kQc1200DramLessDrive, true, false);
}

// Every code of the line's table, families 2 and 4 alike, and members next
// to them that name none; the bits above the low 16 do not count.
TEST(Qc1200PartCodes, EveryCodeOfTheVendorWord) {
  const std::pair<DWORD, const char*> cases[] = {
      {0x2005, "A61B"},  {0x4005, "A61B"},  {0x2006, "A71B"},  {0x4006, "A71B"},  {0x2008, "A72B"},
      {0x4008, "A72B"},  {0x2009, "A81N"},  {0x4009, "A81N"},  {0x200A, "B72B"},  {0x400A, "B72B"},
      {0x200B, "A82N"},  {0x400B, "A82N"},  {0x200F, "R73B"},  {0x400F, "R73B"},  {0x2010, "R74B"},
      {0x4010, "R74B"},  {0x6001, "4VSS"},  {0x6002, "4VSS"},  {0x6003, "5VSS"},  {0x6004, "5VSS"},
      {0x3006, "4V3H"},  {0x3007, "4V3H"},  {0x3008, "5V3H"},  {0x3009, "6V3H"},  {0x300A, "5VQH"},
      {0x7001, "T2GY"},  {0x7003, "T2GY"},  {0x5010, "4IBS"},  {0x5011, "4IBS"},  {0x12005, "A61B"},
      {0x2004, nullptr}, {0x2007, nullptr}, {0x2011, nullptr}, {0x6005, nullptr}, {0x3005, nullptr},
      {0x300B, nullptr}, {0x7002, nullptr}, {0x500F, nullptr}, {0x5012, nullptr}, {0x1005, nullptr},
      {0x8005, nullptr}, {0x0005, nullptr},
  };
  for (const auto& [vendor, expected] : cases) {
    const char* code = Qc1200PartCode(vendor);
    EXPECT_EQ(std::string(code != nullptr ? code : "-"), expected != nullptr ? expected : "-")
        << std::hex << vendor;
  }
}

}  // namespace
}  // namespace drive_test

namespace drive_test {
namespace {

std::size_t CountOf(const std::vector<VendorCommand>& commands, DWORD opcode) {
  std::size_t count = 0;
  for (const VendorCommand& c : commands) count += c.opcode == opcode ? 1 : 0;
  return count;
}

TEST_F(Qc1200FlowTest, LlfInitShowsTheCodeOfBytesThreeAndTwo) {
  SetBoot(kQc1200DramLessDrive, true, false);
  auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
  AddFault({{"kind", "llf_fault"}, {"error_code", "0x0B00"}});
  EXPECT_EQ(op.LlfInit(0, 60000), 0);
  sim::Machine::Current().GetFaults().Clear();
  EXPECT_EQ(Text(op), "-- Step 00 -- Llf Init -> Fail  --  Technical error. ErrorCode: 0x0b00");
  EXPECT_TRUE(Logged("[FW_INFO] -> [DUT 0] Get error code: 0x0b00\n"));
}

TEST_F(Qc1200FlowTest, DownloadSpiErasesNothingItCouldNotKeep) {
  // The record's word, its two blocks, the tag word: each unread ends the
  // step before the erase.
  for (const int nth : {1, 2, 3, 4}) {
    SCOPED_TRACE(nth);
    SetBoot(kQc1200DramLessDrive, false, false);
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
    const std::vector<BYTE> before = Memory(0xBFC7F600, 0x800);
    AddFault(Refused("0xFA", nth));
    EXPECT_EQ(op.DownloadSpi(), 0);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(op), "-- Step 00 -- Download Spi  -> Read SPI fail");
    EXPECT_EQ(CountOf(VendorCommands(), 0xFC), 0u);
    EXPECT_EQ(CountOf(VendorCommands(), 0xFB), 0u);
    EXPECT_EQ(Memory(0xBFC7F600, 0x800), before);
  }
  SetBoot(kQc1200DramLessDrive, true, false);
}

// From the erase until the download writes them back, the update record and
// the tag word m_chTag are held in memory alone: a request that fails on
// the way (the SPI access words, a block of the code and its read-back, the
// settings block's read, write and read-back, the record's own write) ends
// the step with its text, and the NOR holds both again.
TEST_F(Qc1200FlowTest, AFailedDownloadPutsTheRecordAndTheTagWordBack) {
  struct Case {
    const char* name;
    const char* opcode;
    int nth;
    const char* text;
  };
  // Before the erase: the record's word and two blocks and the tag word
  // are read. After it: two access words, then each block of the code a
  // write and a read, then the settings block read, written and read back,
  // then the record's two blocks.
  constexpr int kBlocks = static_cast<int>(kSpiImageBytes / 512);
  const Case cases[] = {
      {"SpiAccessWord", "0xFB", 1, "Write reg(0xbfd40008) fail"},
      {"SecondSpiAccessWord", "0xFB", 2, "Write reg(0xbfd40008) fail"},
      {"CodeBlockWrite", "0xFB", 4, "Write SPI fail"},
      {"CodeBlockReadBack", "0xFA", 6, "Read SPI fail"},
      {"SettingsRead", "0xFA", 4 + kBlocks + 1, "Read SPI fail"},
      {"SettingsWrite", "0xFB", 2 + kBlocks + 1, "Write SPI fail"},
      {"SettingsReadBack", "0xFA", 4 + kBlocks + 2, "Read SPI fail"},
      {"RecordWrite", "0xFB", 2 + kBlocks + 2, "Write SPI fail"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    SetBoot(kQc1200DramLessDrive, false, false);
    // The lower place blank: the record is the upper one.
    ASSERT_TRUE(ControllerOf(kQc1200DramLessDrive).WriteMemory(0xBFC7F600, WordBytes(0xFFFFFFFF)));
    SeedRecord(kQc1200DramLessDrive, kChTag);
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
    AddFault(Refused(each.opcode, each.nth));
    EXPECT_EQ(op.DownloadSpi(), 0);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(op), std::string("-- Step 00 -- Download Spi  -> ") + each.text);
    EXPECT_TRUE(Logged("MPTestOperationQC1200Nvme::DownloadSpi [DUT 0] m_chTag: 0x5a5a1234\n"));
    // Every write of the put-back went: none is logged as failed.
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Put back update record") != std::string::npos;
    }));
    EXPECT_EQ(CountOf(VendorCommands(), 0xFC), 1u);  // the erase went
    EXPECT_EQ(Memory(kQc1200RecordUpper, kUpdateRecordBytes), record_);
    EXPECT_EQ(WordAt(Memory(kQc1200SettingsBlock + 500, 4), 0), kChTag);
  }
  SetBoot(kQc1200DramLessDrive, true, false);
}

TEST_F(Qc1200FlowTest, TheSettingsWritersStopAtTheirFirstFailure) {
  SetBoot(kQc1200DramLessDrive, true, false);
  {
    // The block unread is not written: only the two access words went out.
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
    AddFault(Refused("0xFA", 2));  // after the mode register
    EXPECT_EQ(op.WriteSettingToSip(), 0);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(op), "-- Step 00 -- Set Flash Type  -> Fail");
    EXPECT_EQ(CountOf(VendorCommands(), 0xFB), 2u);
    EXPECT_TRUE(
        Logged("MPTestOperationQC1200Nvme::WriteSettingToSip -> [DUT 0] Read block(0xa003fe00) "
               "fail\n"));
  }
  {
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
    AddFault(Refused("0xFB", 3));  // the tag word, after the two access words
    EXPECT_EQ(op.ClearSpiTag(), 0);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(op),
              "-- Step 00 -- Clear DL Tag and setting in SPI  -> Write reg(0xa003fffc) fail");
    EXPECT_EQ(CountOf(VendorCommands(), 0xFB), 3u);
  }
}

TEST_F(Qc1200FlowTest, TheLinesOwnResetsAnswerZeroWithoutTouchingTheDrive) {
  auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
  EXPECT_EQ(op.ResetDevice(0, 0), 0);
  EXPECT_EQ(op.ResetDeviceToSpiCode(), 0);
  EXPECT_TRUE(VendorCommands().empty());
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(Qc1200FlowTest, TheRescanFindsTheDriveUnderItsParentAndLogsUnderItsOwnName) {
  auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
  const DEVINST parent = Drive().m_parentInst;
  // A disk has no child: a round every 2 s of the reboot time-out, then
  // the time-out.
  const int rounds = op.m_nRebootTimeout / 2000;
  ASSERT_GT(rounds, 0);
  Drive().m_parentInst = DiskInstance(kFullDisk);
  EXPECT_EQ(op.RescanDevice(), 0);
  EXPECT_TRUE(Logged("MPTestOperationQC1200Nvme::RescanDevice -> [DUT 0] Scan device timeout\n"));
  EXPECT_EQ(CountLogged("MPTestOperationQC1200Nvme::RescanDevice -> [DUT 0] Get child device inst "
                        "fail, ret: 13\n"),
            rounds);
  Drive().m_parentInst = parent;
  Drive().m_devInst = 0;
  EXPECT_EQ(op.RescanDevice(), 1);
  EXPECT_EQ(Drive().m_devInst, ControllerInstance(kQc1200DramLessDrive));
}

TEST_F(Qc1200FlowTest, GetSblkInfoFailsWhenTheDriveOrItsModeCannotBeRead) {
  SetBoot(kQc1200DramDrive, true, true);
  {
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramDrive);
    AddFault(Refused("0xFA", 20));  // the 19 system-block words read
    EXPECT_EQ(op.GetSblkInfo(), 0);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(op.m_bSblkInfoValid, 0);
    EXPECT_EQ(CountOf(VendorCommands(), 0xFA), 20u);
  }
  {
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramDrive);
    Drive().m_devInst = 0;
    EXPECT_EQ(op.GetSblkInfo(), 0);
    EXPECT_EQ(op.m_bSblkInfoValid, 0);
    EXPECT_EQ(Text(op), "Get flash Vendor Num! Open device fail");
    EXPECT_TRUE(VendorCommands().empty());
  }
  PowerCycle(kQc1200DramDrive);
  SetBoot(kQc1200DramDrive, true, false);
}

// A flow whose configuration file the request could not read fails its
// configuration step before any step reaches the drive, whatever the
// stage; only the stage whose LLF ran before the power went, which has
// nothing but its done word left, goes on without one.
TEST_F(Qc1200FlowTest, AnUnreadConfigurationStopsEveryStageButTheEndOfAnLlfThatRan) {
  // The drive back in the system its LLF wrote (full firmware, SPI code),
  // the stage's flash type word written, its done word still set.
  SetBoot(kQc1200DramDrive, true, true);
  ASSERT_TRUE(ControllerOf(kQc1200DramDrive).WriteMemory(0xBFC7FFE0, WordBytes(0x18A25)));
  ASSERT_TRUE(ControllerOf(kQc1200DramDrive).WriteMemory(kQc1200DoneWord, WordBytes(0x1)));
  EXPECT_FALSE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config_gone.ini"));
  const std::string refused =
      "-- Step 00 -- Load Configure File  -> Check file(T:\\pkg\\config_gone.ini) fail";
  struct Case {
    int state;
    std::vector<std::string> posts;
    std::string text;
    bool doneWordCleared;
  };
  const std::vector<Case> cases = {
      {DEVICE_STATE_IDLE, {"finished 0 0"}, refused, false},
      {DEVICE_STATE_LLF_MODE_SET, {"finished 0 0"}, refused, false},
      {DEVICE_STATE_ROM_RESET_DONE, {"finished 0 0"}, refused, false},
      {DEVICE_STATE_SPI_DONE, {"finished 0 1", "state 0"}, "-- Step 09 -- Do LLF  -> Pass", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Mark();
    (void)TakePosts();
    EXPECT_EQ(Start(kQc1200DramDrive, c.state), c.doneWordCleared ? 1 : 0);
    EXPECT_EQ(FlowPosts(TakePosts()), c.posts);
    EXPECT_EQ(Text(Flow()), c.text);
    // A refused stage sends the drive nothing at all.
    EXPECT_EQ(VendorCommands().empty(), !c.doneWordCleared);
    EXPECT_EQ(WordAt(Memory(kQc1200DoneWord, 4), 0), c.doneWordCleared ? 0u : 1u);
  }
  ASSERT_TRUE(ControllerOf(kQc1200DramDrive).WriteMemory(0xBFC7FFE0, WordBytes(0xFFFFFFFF)));
  SetBoot(kQc1200DramDrive, true, false);
}

}  // namespace
}  // namespace drive_test
