// What the QC1500 line's controllers add: an OTP that moves whole bytes,
// whose programmed bits never go back and whose dead controller never
// answers, the device mode register that keeps its LLF bits (and the drive
// in its SPI code) across power cycles until an LLF, the flash-ID block of
// four channels of four CEs, and the system block at 0xAD09B000.
#include "nvme_fixture.h"

namespace nvme_test {
namespace {

constexpr DWORD kModeRegister = 0xFF501020;
constexpr DWORD kSystemBlockVendor = 0xAD09BC78;

void PutWord(Controller& c, DWORD address, DWORD value) {
  std::vector<BYTE> word(4);
  PutLe32(word, 0, value);
  ASSERT_TRUE(c.WriteMemory(address, word));
}

DWORD GetWord(Controller& c, DWORD address) {
  std::vector<BYTE> word(4);
  EXPECT_TRUE(c.ReadMemory(address, word));
  return Le32(word, 0);
}

NvmeCommand Control(BYTE sub) { return Command(0xFC, 0, 0, 0, static_cast<DWORD>(sub) << 16); }

struct OtpAccess {
  const char* name;
  DWORD bitAddress;
  DWORD bitCount;
  bool done;
};

TEST_F(ControllerTest, TheOtpMovesWholeBytesOnly) {
  const OtpAccess cases[] = {
      {"a byte at a byte", 16, 8, true},
      {"sixteen bits", 16, 16, false},
      {"a byte off its first bit", 12, 8, false},
  };
  for (const OtpAccess& each : cases) {
    SCOPED_TRACE(each.name);
    auto c = Make("QC1500");
    PutWord(*c, 0xFF50103C, 0x40400000);
    PutWord(*c, 0xFF501588, 7);
    EXPECT_EQ(GetWord(*c, 0xFF50160C), 0x8u);  // ready, no command done
    PutWord(*c, 0xFF501600, 0x00);
    PutWord(*c, 0xFF501604, 0x13 | (each.bitAddress << 8) | (each.bitCount << 20));
    EXPECT_EQ(GetWord(*c, 0xFF50160C), each.done ? 0x9u : 0x8u);
    EXPECT_EQ(GetWord(*c, 0xFF501580), 0x3u);  // running
    PutWord(*c, 0xFF501588, 1);
    EXPECT_EQ(GetWord(*c, 0xFF501580), 0x0u);  // stopped
    EXPECT_EQ(GetWord(*c, 0xFF50160C), 0x0u);
    // Only the whole byte was programmed.
    PutWord(*c, 0xFF501588, 7);
    PutWord(*c, 0xFF501604, 0x05 | (16u << 8) | (8u << 20));
    EXPECT_EQ(GetWord(*c, 0xFF501608), each.done ? 0x00u : 0xFFu);
  }
}

// A program only moves bits from blank (1) to programmed (0): a later
// program of the same byte adds its zeros and takes none back, and a read
// shows what the bits hold.
TEST_F(ControllerTest, AProgrammedOtpBitNeverGoesBack) {
  auto c = Make("QC1500");
  PutWord(*c, 0xFF50103C, 0x40400000);
  PutWord(*c, 0xFF501588, 7);
  const struct {
    DWORD program;
    DWORD reads;
  } steps[] = {{0xA5, 0xA5}, {0x5F, 0x05}, {0xFF, 0x05}, {0x00, 0x00}};
  for (const auto& step : steps) {
    PutWord(*c, 0xFF501600, step.program);
    PutWord(*c, 0xFF501604, 0x13 | (24u << 8) | (8u << 20));
    PutWord(*c, 0xFF501604, 0x05 | (24u << 8) | (8u << 20));
    EXPECT_EQ(GetWord(*c, 0xFF501608), step.reads) << std::hex << step.program;
  }
  // The bytes around it stay blank.
  for (const DWORD at : {16u, 32u}) {
    PutWord(*c, 0xFF501604, 0x05 | (at << 8) | (8u << 20));
    EXPECT_EQ(GetWord(*c, 0xFF501608), 0xFFu) << at;
  }
}

TEST_F(ControllerTest, ADeadOtpControllerNeverSetsItsStatus) {
  auto c = Make("QC1500", {}, [](ControllerConfig& config) { config.otpDead = true; });
  PutWord(*c, 0xFF50103C, 0x40400000);
  PutWord(*c, 0xFF501588, 7);
  EXPECT_EQ(GetWord(*c, 0xFF50160C), 0u);
  PutWord(*c, 0xFF501604, 0x05 | (8u << 20));
  EXPECT_EQ(GetWord(*c, 0xFF50160C), 0u);
  PutWord(*c, 0xFF501588, 1);
  EXPECT_EQ(GetWord(*c, 0xFF501580), 0x3u);
}

TEST_F(ControllerTest, TheLlfBitsKeepTheDriveInItsSpiCodeUntilAnLlf) {
  const auto folder = TempFolder("llf-mode");
  {
    auto c = Make("QC1500", folder);
    c->PowerCycle();
    // Running its full firmware: the system block shows.
    EXPECT_EQ(GetWord(*c, kModeRegister), 0x08u);
    EXPECT_EQ(GetWord(*c, kSystemBlockVendor), 0x2010u);
    // Its capacity word is the last LBA, the count a configuration names.
    EXPECT_EQ(GetWord(*c, 0xAD09BC70), 4096u - 1);  // of the fixture drive's 4096 blocks
    PutWord(*c, kModeRegister, 0xE8);
    PutWord(*c, kModeRegister, 0x08);  // a write does not take them back
    EXPECT_EQ(GetWord(*c, kModeRegister), 0xE8u);
    c->PowerCycle();
    EXPECT_EQ(GetWord(*c, kModeRegister), 0xE8u);
    EXPECT_EQ(GetWord(*c, kSystemBlockVendor), 0u);  // the SPI code runs
    ASSERT_TRUE(c->Save());
  }
  // Kept in the drive's state: a power cycle of the next process's view.
  auto c = Make("QC1500", folder);
  c->PowerCycle();
  EXPECT_EQ(GetWord(*c, kModeRegister), 0xE8u);
  EXPECT_EQ(GetWord(*c, kSystemBlockVendor), 0u);
  ASSERT_TRUE(Admin(*c, Control(0x46)).Ok());  // LLF all
  now += 30000;
  EXPECT_EQ(GetWord(*c, 0xAC00D550) & 0xFFFF, 0x6400u);  // done, 100 %
  c->PowerCycle();
  EXPECT_EQ(GetWord(*c, kModeRegister), 0x08u);
  EXPECT_EQ(GetWord(*c, kSystemBlockVendor), 0x2010u);
  std::filesystem::remove_all(folder);
}

TEST_F(ControllerTest, TheQc1200KeepsNoLlfBits) {
  auto c = Make("QC1200");
  PutWord(*c, kModeRegister, 0xE8);
  PutWord(*c, kModeRegister, 0x08);
  EXPECT_EQ(GetWord(*c, kModeRegister), 0x08u);
}

TEST_F(ControllerTest, TheLinesFlashIdBlockHoldsFourCesOfFourChannels) {
  for (const char* family : {"QC1500", "QC1700"}) {
    SCOPED_TRACE(family);
    auto c = Make(family, {}, [](ControllerConfig& config) {
      config.nand.channels = 4;
      config.nand.cesPerChannel = 4;
      config.nand.chips = {{0, 0, std::nullopt},
                           {2, 3, std::array<BYTE, 8>{1, 2, 3, 4, 5, 6, 7, 8}}};
    });
    const DWORD block = sim::nvme::FindFamily(family)->llf.flashIdBlock;
    ASSERT_TRUE(Admin(*c, Control(0x50)).Ok());
    now += 1000;
    std::vector<BYTE> ids(512, 0xEE);
    ASSERT_TRUE(c->ReadMemory(block, ids));
    std::vector<BYTE> expected(512, 0);
    const BYTE part[] = {0x2C, 0xC3, 0x08, 0x32, 0xEA, 0x30, 0x00, 0x00};
    std::copy(std::begin(part), std::end(part), expected.begin());
    for (BYTE i = 0; i < 8; ++i) expected[(2 * 4 + 3) * 8 + i] = static_cast<BYTE>(i + 1);
    EXPECT_EQ(ids, expected);
  }
}

}  // namespace
}  // namespace nvme_test
