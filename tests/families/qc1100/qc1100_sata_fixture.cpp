/*
 * Reads and rewrites the drive's 512-byte settings sector through the bound drive's own block
 * calls, opening and closing the drive around each access, and leaves a flash type written for the
 * chains that check it.
 */
#include "qc1100_sata_fixture.h"

namespace drive_test {

std::vector<BYTE> Qc1100SataTest::SettingsSector() {
  std::vector<BYTE> block(512);
  EXPECT_TRUE(Drive().DeviceOpen());
  EXPECT_TRUE(Drive().DeviceReadBlk(kSettingsSector, 1, 512, block.data()));
  (void)Drive().DeviceClose();
  return block;
}

void Qc1100SataTest::SetSettingsWord(std::size_t offset, DWORD value) {
  std::vector<BYTE> block = SettingsSector();
  // Stores the word little-endian: 0x18A25 at offset 0x1E0 becomes bytes 25 8A 01 00.
  for (std::size_t i = 0; i < 4; ++i) block[offset + i] = static_cast<BYTE>(value >> (8 * i));
  ASSERT_TRUE(Drive().DeviceOpen());
  EXPECT_TRUE(Drive().DeviceWriteBlk(kSettingsSector, 1, 512, block.data()));
  (void)Drive().DeviceClose();
  // Reads the sector back, so a write the drive dropped fails here.
  ASSERT_EQ(WordAt(SettingsSector(), offset), value);
}

void Qc1100SataTest::LeaveFlashType(DWORD disk) {
  MPTestOperationQC1100Sata& flow = BindSataFlow(disk);
  // With 0, the settings writer stores the flash type instead of skipping it.
  flow.m_bProgramEfuse = 0;
  ASSERT_EQ(flow.WriteSettingToSip(), 1) << Text(flow);
  // Drops the writer's log lines and posts so the test sees only its own.
  platform::debug::ClearCaptured();
  (void)TakePosts();
}

}  // namespace drive_test
