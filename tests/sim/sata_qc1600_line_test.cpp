// The QC1600 line's read of all flash positions: the ROM and SPI code
// answer in the LLF response's block at 0xC0006820, the full firmware also
// in its own block at 0x80240420, where the host reads once it knows the
// drive runs a whole system; and a whole system its ROM code started.
#include "nvme_fixture.h"

#include "sim/nvme/family.h"

namespace nvme_test {
namespace {

constexpr DWORD kLlfIdBlock = 0xC0006820;
constexpr DWORD kFirmwareIdBlock = 0x80240420;
constexpr BYTE kReadFlashIds = 0x50;
constexpr WORD kAllPositions = 0xFFFF;

class Qc1600LineReadIds : public ControllerTest {
 protected:
  std::unique_ptr<Controller> MakeSata(const char* family, bool formatted, bool romCode = false) {
    ControllerConfig config;
    config.family = sim::nvme::FindSataFamily(family);
    config.formatted = formatted;
    // A blank NOR whose ROM code starts the system itself.
    config.bootsSpiCode = !romCode;
    config.romBootsSystem = romCode;
    config.clock = [this] { return now; };
    return std::make_unique<Controller>(std::move(config));
  }
  std::vector<BYTE> Block(Controller& c, DWORD address) {
    std::vector<BYTE> block(512, 0xEE);
    EXPECT_TRUE(c.ReadMemory(address, block));
    return block;
  }
};

TEST_F(Qc1600LineReadIds, TheFullFirmwareAlsoAnswersInItsOwnBlock) {
  const std::vector<BYTE> part = {0x2C, 0xC3, 0x08, 0x32, 0xEA, 0x30, 0x00, 0x00};
  for (const char* family : {"QC1600", "QC1800"}) {
    for (const bool formatted : {true, false}) {
      SCOPED_TRACE(std::string(family) + (formatted ? " full firmware" : " SPI code"));
      auto c = MakeSata(family, formatted);
      ASSERT_TRUE(
          Admin(*c, Command(0xFC, 0, 0, 0, (DWORD{kReadFlashIds} << 16) | kAllPositions)).Ok());
      now += 1000;
      const std::vector<BYTE> answer = Block(*c, kLlfIdBlock);
      // Channel 0 CE 0 holds the part; the records end with the 64th.
      EXPECT_EQ(std::vector<BYTE>(answer.begin(), answer.begin() + 8), part);
      // The full firmware's block holds the same records; the SPI code
      // leaves that RAM as it was.
      EXPECT_EQ(Block(*c, kFirmwareIdBlock), formatted ? answer : std::vector<BYTE>(512, 0));
    }
  }
}

// A whole system the ROM code started runs its full firmware (its own ID
// block is filled) with the device mode's EA bit clear; the SPI code's
// system shows the bit.
TEST_F(Qc1600LineReadIds, ASystemTheRomCodeStartedRunsInRomMode) {
  for (const bool romCode : {true, false}) {
    SCOPED_TRACE(romCode ? "ROM code" : "SPI code");
    auto c = MakeSata("QC1600", true, romCode);
    EXPECT_EQ(Le32(Block(*c, 0xFF501020), 0) & 0x08u, romCode ? 0u : 0x08u);
    ASSERT_TRUE(
        Admin(*c, Command(0xFC, 0, 0, 0, (DWORD{kReadFlashIds} << 16) | kAllPositions)).Ok());
    now += 1000;
    EXPECT_EQ(Block(*c, kFirmwareIdBlock), Block(*c, kLlfIdBlock));
    EXPECT_EQ(Block(*c, kFirmwareIdBlock)[0], 0x2C);
  }
}

}  // namespace
}  // namespace nvme_test
