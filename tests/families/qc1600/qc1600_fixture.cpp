/*
 * Helpers on the bound drive: the register and block helpers open the drive, do one call and close
 * it again, so no handle stays open between test steps. The two counters only scan the ATA
 * commands recorded since the mark and send nothing to the drive.
 */
#include "qc1600_fixture.h"

namespace qc1600_test {

DWORD Qc1600Test::Register(DWORD address) {
  // Starts as a marker word, so a read that leaves it unwritten returns that marker and not zero.
  DWORD value = 0xDEADBEEF;
  EXPECT_TRUE(Drive().DeviceOpen());
  EXPECT_TRUE(Drive().DeviceReadReg(address, 4, &value)) << std::hex << address;
  (void)Drive().DeviceClose();
  return value;
}

void Qc1600Test::SetRegister(DWORD address, DWORD value) {
  ASSERT_TRUE(Drive().DeviceOpen());
  EXPECT_TRUE(Drive().DeviceWriteReg(address, 4, &value)) << std::hex << address;
  (void)Drive().DeviceClose();
}

void Qc1600Test::WriteBlocks(DWORD address, const std::vector<BYTE>& data) {
  // Only whole 512-byte blocks are written: for example, 1024 bytes give 2 blocks and a byte count
  // of 1024.
  ASSERT_EQ(data.size() % 512, 0u);
  ASSERT_TRUE(Drive().DeviceOpen());
  const auto blocks = static_cast<DWORD>(data.size() / 512);
  EXPECT_TRUE(Drive().DeviceWriteBlk(address, blocks, blocks * 512, data.data()));
  (void)Drive().DeviceClose();
}

int Qc1600Test::GoodVendorCommands(DWORD opcode) const {
  int count = 0;
  for (const qc1300_test::AtaCommand& c : AtaCommands()) {
    if (c.command == opcode && c.ok) ++count;
  }
  return count;
}

int Qc1600Test::SectorWrites() const {
  int count = 0;
  for (const qc1300_test::AtaCommand& c : AtaCommands()) {
    // Each view is one 512-byte window (0x200 bytes below 0xBFC80000 and below 0xA0040000); only
    // good vendor writes inside either window count.
    const bool rom = c.lba >= 0xBFC7FE00 && c.lba < 0xBFC80000;
    const bool ea = c.lba >= 0xA003FE00 && c.lba < 0xA0040000;
    if (c.command == qc1300_test::kAtaVendorWrite && c.ok && (rom || ea)) ++count;
  }
  return count;
}

}  // namespace qc1600_test
