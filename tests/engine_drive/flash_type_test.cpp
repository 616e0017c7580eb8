// The settings a drive already holds: the flash-type word (SPI flash, else
// efuse) and the GPIO7 address-cycle strap against the configuration; and
// the NAND geometry's shifts.
#include <cstdio>

#include "flash_test_support.h"

namespace drive_test {
namespace {

// Where the flash-type word is read from, by mode: the EA-mode cases expect their second register
// read at kEaFlashType, the ROM-mode case at kRomFlashType.
constexpr DWORD kEaFlashType = 0xA003FFE0;
constexpr DWORD kRomFlashType = 0xBFC7FFE0;

// Turns the operation's wide message into UTF-8 so that it can be compared with the narrow
// literals of the cases.
std::string Narrow(const wchar_t* text) { return platform::ToUtf8(text); }

// One CheckFlashType case: the drive, the word stored first, an optional fault, and the expected
// result, text and read address.
struct FlashTypeCase {
  const char* name;
  const char* drive;
  DWORD spiWord;  // put into the settings sector first
  nlohmann::json fault;
  BOOL result;
  const char* text;
  // Zero skips the address check, as in ModeUnread, which fails before any flash-type read.
  DWORD readAddress;  // where the word was read from
};

// The fault's nth picks which 0xFA command fails: the first is the device-mode read and the second
// is the flash-type read. So ModeUnread and WordUnread fail at different steps.
TEST_F(DriveTest, CheckFlashTypeTakesTheSpiWordElseTheEfuses) {
  const FlashTypeCase cases[] = {
      {"SpiWordInEaMode",
       kChipsDrive,
       0x00018A25,
       {},
       1,
       "-- Step 04 -- Check Flash Type  -> Pass",
       kEaFlashType},
      {"ErasedSpiWordEfuseSet",
       kChipsDrive,
       0xFFFFFFFF,
       {},
       1,
       "-- Step 04 -- Check Flash Type  -> Pass",
       kEaFlashType},
      {"ZeroInRomModeNoEfuse",
       kRomChipsDrive,
       0,
       {},
       0,
       "-- Step 04 -- Check Flash Type  -> Can not get flash type, fail",
       kRomFlashType},
      {"NoEfuseOnTheFamily",
       kSpiLoaderDrive,
       0xFFFFFFFF,
       {},
       0,
       "-- Step 04 -- Check Flash Type  -> Read efuse fail",
       kEaFlashType},
      {"WordUnread",
       kChipsDrive,
       0x00018A25,
       {{"kind", "nvme_status"}, {"nvme_opcode", "0xFA"}, {"sct", 0}, {"sc", 2}, {"nth", 2}},
       0,
       "-- Step 04 -- Check Flash Type  -> Read reg(0xa003ffe0) fail",
       kEaFlashType},
      {"ModeUnread",
       kChipsDrive,
       0x00018A25,
       {{"kind", "nvme_status"}, {"nvme_opcode", "0xFA"}, {"sct", 0}, {"sc", 2}, {"nth", 1}},
       0,
       "-- Step 04 -- Check Flash Type  -> Get device mode fail",
       0},
  };
  for (const FlashTypeCase& each : cases) {
    SCOPED_TRACE(each.name);
    // The word goes to kRomFlashType in every case. The EA-mode cases still read it at
    // kEaFlashType, so the drive must show it there as well.
    ASSERT_TRUE(ControllerOf(each.drive).WriteMemory(kRomFlashType, WordBytes(each.spiWord)));
    BindNvme(each.drive);
    // A default-constructed json is null, so the rows with {} run without any fault.
    if (!each.fault.is_null()) AddFault(each.fault);
    Operation().m_nStep = 4;
    EXPECT_EQ(Operation().CheckFlashType(), each.result);
    EXPECT_EQ(Narrow(Operation().m_szMessage), each.text);
    const auto reads = AddressesOf(VendorCommands(), kVendorRead, kRegisterSub);
    // reads[0] and reads[1] are only indexed after the size check, so a short trace fails the case
    // instead of reading out of range.
    if (each.readAddress != 0) {
      ASSERT_GE(reads.size(), 2u);
      EXPECT_EQ(reads[0], 0xFF501020u);  // the device mode first
      EXPECT_EQ(reads[1], each.readAddress);
    }
    const auto posts = TakePosts();
    // Pass or fail, the step posts exactly two messages, progress first and then the step end.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
    EXPECT_EQ(posts[1].message, WM_STEP_END);
    // Clears the faults so that the next case starts without one; the posts were already drained
    // by TakePosts.
    sim::Machine::Current().GetFaults().Clear();
    // Only the erased word (0xFFFFFFFF) that still passes takes the efuse path. It logs the SPI
    // miss and then the efuse value, which equals the first case's SPI word.
    if (each.spiWord == 0xFFFFFFFF && each.result) {
      EXPECT_TRUE(
          Logged("MPTestOperation::CheckFlashType -> [DUT 0] Can not get flash type from "
                 "spi\n"));
      EXPECT_TRUE(
          Logged("MPTestOperation::GetFlashTypeFromEfuse -> [DUT 0] Get flash type from "
                 "efuse: 0x00018a25\n"));
    }
  }
}

TEST_F(DriveTest, GetFlashTypeFromEfuseReadsIndexFour) {
  BindNvme(kChipsDrive);
  DWORD value = 0;
  ASSERT_EQ(Operation().GetFlashTypeFromEfuse(&value), 1);
  EXPECT_EQ(value, 0x00018A25u);
  // Four byte selects from byte 4 on (the QC1100's efuse reads a byte a round).
  std::vector<DWORD> selects;
  for (const VendorCommand& command : VendorCommands()) {
    // Counts the writes to 0xFF501144; the pushed value only marks each match.
    if (command.opcode == kVendorWrite && command.cdw12 == 0xFF501144) selects.push_back(1);
  }
  EXPECT_EQ(selects.size(), 4u);
}

struct GpioCase {
  const char* drive;  // kChipsDrive: GPIO7 set, kRomChipsDrive: clear
  std::vector<std::string> config;
  BOOL pass;
};

// Each case is a drive's strap together with optional ADDRESS_CYCLE and FlashVendorNum keys, and
// the table sets which pairings pass. With no keys, both drives pass.
TEST_F(DriveTest, CheckGpioStateHoldsTheStrapAgainstTheAddressCycles) {
  const GpioCase cases[] = {
      {kChipsDrive, {}, 1},
      {kChipsDrive, {"[TEST_PARAMETER]", "ADDRESS_CYCLE=5"}, 1},
      {kChipsDrive, {"[TEST_PARAMETER]", "ADDRESS_CYCLE=6"}, 0},
      {kChipsDrive, {"[TEST_PARAMETER]", "ADDRESS_CYCLE=7"}, 0},
      {kChipsDrive,
       {"[TEST_PARAMETER]", "ADDRESS_CYCLE=5", "[FW_SECTION]", "FlashVendorNum=0x041D7001"},
       0},
      {kChipsDrive, {"[FW_SECTION]", "FlashVendorNum=0x041D2010"}, 0},
      {kChipsDrive,
       {"[TEST_PARAMETER]", "ADDRESS_CYCLE=5", "[FW_SECTION]", "FlashVendorNum=0x041D2011"},
       1},
      {kRomChipsDrive, {}, 1},
      {kRomChipsDrive, {"[TEST_PARAMETER]", "ADDRESS_CYCLE=6"}, 1},
      {kRomChipsDrive, {"[TEST_PARAMETER]", "ADDRESS_CYCLE=5"}, 0},
      {kRomChipsDrive,
       {"[TEST_PARAMETER]", "ADDRESS_CYCLE=5", "[FW_SECTION]", "FlashVendorNum=0x041D200F"},
       1},
      {kChipsDrive, {"[FW_SECTION]", "FlashVendorNum=0x041D7002"}, 0},
      {kRomChipsDrive,
       {"[TEST_PARAMETER]", "ADDRESS_CYCLE=6", "[FW_SECTION]", "FlashVendorNum=0x041D7003"},
       1},
  };
  for (const GpioCase& each : cases) {
    std::string name = each.drive;
    for (const std::string& line : each.config) name += " " + line;
    SCOPED_TRACE(name);
    // Clears the static configuration so that keys from an earlier case cannot carry into this
    // one.
    NandFlashConfig::ConfigIni.Clear();
    WriteIni("pkg/config.ini", each.config);
    ASSERT_TRUE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
    BindNvme(each.drive);
    Operation().m_nStep = 2;
    EXPECT_EQ(Operation().CheckGPIOState(), each.pass);
    EXPECT_EQ(Narrow(Operation().m_szMessage),
              each.pass ? "-- Step 02 -- Check Device Setting  -> Pass"
                        : "-- Step 02 -- Check Device Setting  -> GPIO7 setting invalid, fail");
    // The check needs exactly one register read, the system register at 0xFF501018.
    EXPECT_EQ(AddressesOf(VendorCommands(), kVendorRead, kRegisterSub),
              std::vector<DWORD>{0xFF501018});
    const bool romDrive = std::string(each.drive) == kRomChipsDrive;
    // The two logged values differ only in 0x80, the bit that the drive field calls GPIO7.
    EXPECT_TRUE(Logged(std::string("MPTestOperation::CheckGPIOState -> [DUT 0] Get sys reg: ") +
                       (romDrive ? "0x08000030" : "0x080000b0") + "\n"));
  }
  // The log builds up across the loop. These lines come from the last case, whose keys are cycle 6
  // and vendor 0x041d7003.
  EXPECT_TRUE(Logged("MPTestOperation::CheckGPIOState -> [DUT 0] Get address cycle setting: 6\n"));
  EXPECT_TRUE(
      Logged("MPTestOperation::CheckGPIOState -> [DUT 0] Get flash vendor number: "
             "0x041d7003\n"));
}

TEST_F(DriveTest, PageShiftCoversThePageCount) {
  BindNvme(kChipsDrive);
  // The shift is the smallest n with 2^n at least the page count. 0 and 1 give 0, 768 gives 10
  // because 512 < 768 ≤ 1024, 1025 gives 11, and 0xFFFFFFFF gives 32.
  const std::pair<DWORD, int> cases[] = {{0, 0},           {1, 0},          {2, 1},     {3, 2},
                                         {768, 10},        {1024, 10},      {1025, 11}, {2304, 12},
                                         {0x80000000, 31}, {0xFFFFFFFF, 32}};
  for (const auto& [pages, shift] : cases) {
    EXPECT_EQ(Operation().GetPageShift(pages), shift) << pages;
  }
  // Only the 768 case's log is checked.
  EXPECT_TRUE(Logged("MPTestOperation::GetPageShift -> [DUT 0] Page num: 768, page shift: 10\n"));
}

// One geometry case. The word holds the block shift in its low byte and the page shift in its high
// byte, which is how the tag below prints it.
struct ShiftCase {
  const char* name;
  std::vector<std::string> items;
  // The packed shift word that GetSlcPageBlockShift is expected to return.
  DWORD word;
  const char* zeroLog;  // the item a zero shift names, or nullptr
};

// Kind1Tlc gives 0x0C0A: 1024 blocks give 10 and 2304 pages give 12. Kind2Tlc gives 0x0A0A because
// 2304/3 = 768 SLC pages, which gives 10. Kind2Qlc gives 0x090B because 1536/4 = 384 gives 9 and
// 2000 blocks give 11. A missing item or a zero page count gives a zero byte and a log that names
// the item.
TEST_F(DriveTest, SlcPageBlockShiftPacksBlockAndPageShifts) {
  const ShiftCase cases[] = {
      // kinds 1, 3, 8 and 10: the page shift of every page of a block; the
      // others: of the SLC pages
      {"Kind1Tlc",
       {"0x200_4_SYS_BANKMAPPING=0x01300000", "0x204_2_BlockNumPerLun=1024",
        "0x206_2_PageNumPerBlock=2304"},
       0x0C0A,
       nullptr},
      {"Kind2Tlc",
       {"0x200_4_SYS_BANKMAPPING=0x02300000", "0x204_2_BlockNumPerLun=1024",
        "0x206_2_PageNumPerBlock=2304"},
       0x0A0A,
       nullptr},
      {"Kind2Qlc",
       {"0x200_4_SYS_BANKMAPPING=0x02400000", "0x204_2_BlockNumPerLun=2000",
        "0x206_2_PageNumPerBlock=1536"},
       0x090B,
       nullptr},
      {"Kind10Tlc",
       {"0x200_4_SYS_BANKMAPPING=0x0A300000", "0x204_2_BlockNumPerLun=1024",
        "0x206_2_PageNumPerBlock=2304"},
       0x0C0A,
       nullptr},
      {"Kind8Qlc",
       {"0x200_4_SYS_BANKMAPPING=0x08400000", "0x204_2_BlockNumPerLun=2000",
        "0x206_2_PageNumPerBlock=1536"},
       0x0B0B,
       nullptr},
      {"Kind10Slc",
       {"0x200_4_SYS_BANKMAPPING=0x0A100000", "0x204_2_BlockNumPerLun=512",
        "0x206_2_PageNumPerBlock=1152"},
       0x0B09,
       nullptr},
      {"Kind0Bits0",
       {"0x200_4_SYS_BANKMAPPING=0x00000000", "0x204_2_BlockNumPerLun=512",
        "0x206_2_PageNumPerBlock=576"},
       0x0A09,
       nullptr},
      {"UnknownCells",
       {"0x200_4_SYS_BANKMAPPING=0x02200000", "0x204_2_BlockNumPerLun=1024",
        "0x206_2_PageNumPerBlock=2304"},
       0x000A,
       "SLC pages"},
      {"NoBlockCount",
       {"0x200_4_SYS_BANKMAPPING=0x03300000", "0x206_2_PageNumPerBlock=2304"},
       0x0C00,
       "BlockNumPerLun"},
      {"NothingThere", {}, 0x0000, "PageNumPerBlock"},
  };
  for (const ShiftCase& each : cases) {
    SCOPED_TRACE(each.name);
    // The items sit under [FW_SECTION], where the 0x200_4_ style keys are read from.
    std::vector<std::string> lines = {"[FW_SECTION]"};
    lines.insert(lines.end(), each.items.begin(), each.items.end());
    LoadConfig(lines);
    BindNvme(kChipsDrive);
    EXPECT_EQ(Operation().GetSlcPageBlockShift(), each.word);
    if (each.zeroLog != nullptr) {
      EXPECT_TRUE(Logged(std::string("MPTestOperation::GetSlcPageBlockShift -> [DUT 0] ") +
                         each.zeroLog + " is 0: shift 0\n"));
    }
    char tag[64];
    // Rebuilds the expected tag log from the word: the low byte, then the high byte, then the
    // whole word.
    std::snprintf(tag, sizeof tag, "Tag: 0x%02x 0x%02x, 0x%08x\n", each.word & 0xFF,
                  (each.word >> 8) & 0xFF, each.word);
    EXPECT_TRUE(Logged(std::string("MPTestOperation::GetSlcPageBlockShift -> [DUT 0] ") + tag));
  }
}

}  // namespace
}  // namespace drive_test
