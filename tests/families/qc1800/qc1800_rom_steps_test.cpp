// The QC1800's steps around its ROM code: the SPI's settings and download
// tag cleared after the unlock (in the view of the drive's mode), the
// system block's bank count from the configuration, the ROM's FC default
// mode set from the configuration's FLASHTYPE, and the flash IDs read one
// position at a time.
#include <algorithm>

#include "fast_clock.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

using qc1300_test::AtaCommand;
using qc1300_test::kAtaVendorControl;
using qc1300_test::RefusedVendor;
using qc1300_test::WordAt;

constexpr DWORD kRomSector = 0xBFC7FE00;
constexpr BYTE kLlfExecute = 0x44;

class Qc1800RomSteps : public Qc1600Test {
 protected:
  void SetUp() override {
    Qc1600Test::SetUp();
    Bind(kQc1800Disk);
  }
  // The LLF executes the drive took since the mark.
  std::vector<AtaCommand> Executes() const {
    std::vector<AtaCommand> executes;
    for (const AtaCommand& c : AtaCommands()) {
      if (c.command == kAtaVendorControl && (c.features & 0xFF) == kLlfExecute)
        executes.push_back(c);
    }
    return executes;
  }
};

// A settings sector with the flow's words: flash type, mapping and ROM word
// with their tags 5, 6, 7, the low-power word and (with `tag`) the download
// tag.
std::vector<BYTE> TaggedSector(bool tag) {
  std::vector<BYTE> sector(512, 0xFF);
  const auto put = [&sector](std::size_t offset, DWORD value) {
    for (int i = 0; i < 4; ++i) sector[offset + i] = static_cast<BYTE>(value >> (8 * i));
  };
  put(0x1E0, 0x00018A25);
  put(0x1E4, 0x01300106);
  put(0x1F0, 0xFFFFFFF7);
  put(0x1F8, 0x00000003);
  if (tag) put(0x1FC, 0xAA55AA55);
  return sector;
}

struct UnlockCase {
  const char* name;
  std::vector<BYTE> before;
  bool cleared;
};

// In ROM code only the three tagged settings words (or the download tag)
// make it unlock and clear.
TEST_F(Qc1800RomSteps, TryUnlockClearsWhatTheFlowLeft) {
  std::vector<BYTE> untaggedWords = TaggedSector(false);
  untaggedWords[0x1E4] = 0x00;  // the mapping word's tag gone
  const UnlockCase cases[] = {
      {"tagged settings", TaggedSector(false), true},
      {"one tag missing", untaggedWords, false},
  };
  for (const UnlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kRomQc1800Disk);
    WriteBlocks(kRomSector, c.before);
    SetRegister(0xFF501020, 0);
    Mark();
    ASSERT_EQ(Qc1800().TryUnlockAndClearSpiTag(), 1) << Text();
    EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Pass");
    const std::vector<BYTE> after = ReadBlocks(kRomSector);
    if (!c.cleared) {
      EXPECT_EQ(after, c.before);
      EXPECT_EQ(SectorWrites(), 0);
      EXPECT_EQ(Register(0xFF501020) & 0xE0, 0u);
      continue;
    }
    for (const DWORD offset : {0x1E0u, 0x1E4u, 0x1F0u, 0x1F8u, 0x1FCu})
      EXPECT_EQ(WordAt(after, offset), 0u) << offset;
    // The mode bits released the NOR before the words went.
    EXPECT_EQ(Register(0xFF501020) & 0xE0, 0xE0u);
  }
}

TEST_F(Qc1800RomSteps, TryUnlockFaults) {
  Bind(kRomQc1800Disk);
  WriteBlocks(kRomSector, TaggedSector(true));
  // The mode register and the pins are read first; then the first of the
  // words (the flash type) is refused.
  AddFault(RefusedVendor(qc1300_test::kAtaVendorRead, 5));
  EXPECT_EQ(Qc1800().TryUnlockAndClearSpiTag(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Read reg(0xbfc7ffe0) fail");
  ClearFaults();
  // The pins stand as the first attempt set them: after the mode bits, the
  // download tag's clearing write refused.
  Bind(kRomQc1800Disk);
  AddFault(RefusedVendor(qc1300_test::kAtaVendorWrite, 2));
  EXPECT_EQ(Qc1800().TryUnlockAndClearSpiTag(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Write reg(0xbfc7fffc) fail");
}

// Without the configuration's bank count the destroy names two banks.
TEST_F(Qc1800RomSteps, DestroySblockNamesTwoBanksByDefault) {
  LoadConfig({"[FW_SECTION]", "0x00B_1_BankNum=3"});
  Qc1800().m_nCheckBankCount = 9;
  Mark();
  ASSERT_EQ(Qc1800().DestroySblock(), 1) << Text();
  EXPECT_EQ(Qc1800().m_nCheckBankCount, 2);
  EXPECT_EQ(Executes(),
            (std::vector<AtaCommand>{{kAtaVendorControl, 0x44, 0x0205, 0x80000, true}}));
}

struct PatchCase {
  const char* name;
  const char* flashType;  // the configuration's FLASHTYPE item; null: none
  DWORD registerBefore;
  BOOL result;
  DWORD registerAfter;
  bool executed;
  const char* logged;
};

// FLASHTYPE's bit 31 asks for the FC default mode: byte 3 of 0x802001A4 set
// to 1 and the LLF execute 255/255 to take it.
TEST_F(Qc1800RomSteps, PatchRomFcConfiguration) {
  constexpr DWORD kRegister = 0x802001A4;
  const PatchCase cases[] = {
      {"no FLASHTYPE", nullptr, 0x00123456, 0, 0x00123456, false, "Get default mode fail"},
      {"bit 31 clear", "0x00018A25", 0x00123456, 1, 0x00123456, false, "Default mode ready"},
      {"mode already set", "0x80018A25", 0x01123456, 1, 0x01123456, false, "Default mode ready"},
      {"mode set here", "0x80018A25", 0x07123456, 1, 0x01123456, true, "Write reg 0x01123456"},
  };
  for (const PatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.flashType != nullptr) {
      LoadConfig({"[FW_SECTION]", std::string("0x000_4_FLASHTYPE=") + c.flashType});
    } else {
      LoadConfig({"[FW_SECTION]", "0x00B_1_BankNum=3"});
    }
    SetRegister(kRegister, c.registerBefore);
    Mark();
    ASSERT_TRUE(Drive().DeviceOpen());
    EXPECT_EQ(Qc1800().PatchRomFcConfiguration(), c.result);
    (void)Drive().DeviceClose();
    EXPECT_EQ(Register(kRegister), c.registerAfter);
    EXPECT_EQ(Executes().size(), c.executed ? 1u : 0u);
    if (c.executed) {
      EXPECT_EQ(Executes()[0], (AtaCommand{kAtaVendorControl, 0x44, 0xFFFF, 0, true}));
    }
    EXPECT_TRUE(Logged(std::string("MPTestOperationQC1800Sata::PatchRomFcConfiguration [DUT 0] ") +
                       c.logged + "\n"));
  }
  // The step does not wait for the execute it sent: its job still runs on
  // the drive the next test takes, which would refuse a job of its own. Let
  // it end.
  const test_support::FastClock fast(1000.0);
  Sleep(30000);
}

TEST_F(Qc1800RomSteps, PatchRomFcConfigurationFaults) {
  LoadConfig({"[FW_SECTION]", "0x000_4_FLASHTYPE=0x80018A25"});
  SetRegister(0x802001A4, 0);
  const std::pair<nlohmann::json, const char*> cases[] = {
      {RefusedVendor(qc1300_test::kAtaVendorRead, 1),
       "MPTestOperationQC1800Sata::PatchRomFcConfiguration [DUT 0] Read reg fail\n"},
      {RefusedVendor(qc1300_test::kAtaVendorWrite, 1),
       "MPTestOperationQC1800Sata::PatchRomFcConfiguration [DUT 0] Write reg fail\n"},
      {RefusedVendor(kAtaVendorControl, 1),
       "MPTestOperationQC1800Sata::PatchRomFcConfiguration -> [DUT 0] LlfExecute fail\n"},
  };
  for (const auto& [fault, logged] : cases) {
    SCOPED_TRACE(logged);
    ClearFaults();
    AddFault(fault);
    ASSERT_TRUE(Drive().DeviceOpen());
    EXPECT_EQ(Qc1800().PatchRomFcConfiguration(), 0);
    (void)Drive().DeviceClose();
    EXPECT_TRUE(Logged(logged));
  }
  ClearFaults();
}

// In ROM code the IDs are read one position at a time; each position that
// answers an ID is logged, and a drive on which none does fails the reading
// (a blank answer reads as no flash).
TEST_F(Qc1800RomSteps, PositionIdsNeedOneFlashId) {
  constexpr char kWhere[] = "MPTestOperationQC1800Sata::RetriveFlashInfoSpecially -> [DUT 0] ";
  const std::string micron = std::string(kWhere) + "Get flash id: 2c c3 08 32 ea 30 00 00\n";
  const std::string none = std::string(kWhere) + "No valid flash id\n";
  const struct {
    DWORD disk;
    BOOL result;
    int logged;  // "Get flash id" lines
  } cases[] = {{kRomQc1800Disk, 1, 3}, {kBlankIdRomQc1800Disk, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk);
    Bind(c.disk);
    EXPECT_EQ(Qc1800().RetriveFlashInfoSpecially(), c.result);
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), micron), c.logged);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), none), c.result ? 0 : 1);
    // All sixteen positions were read and the list padded either way.
    EXPECT_EQ(Operation().FlashIdList.GetSize(), 64);
    EXPECT_EQ(Text(), "");
  }
}

}  // namespace
}  // namespace qc1600_test
