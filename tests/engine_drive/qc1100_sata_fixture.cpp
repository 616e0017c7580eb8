/*
 * Provides helpers for the QC1100 SATA tests that read and patch the NOR settings sector through
 * the bound drive, and that pick step texts out of the log. SettingsSector opens the drive, reads
 * one 512-byte block at kSettingsSector and closes it. SetSettingsWord patches a little-endian
 * word in that block, writes it back and reads it again to check. StepTexts and Numbered rebuild
 * "-- Step NN -- " texts from the logged step lines.
 */
#include "qc1100_sata_fixture.h"

#include <cstdio>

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
  // Stores the word low byte first: 0x00018A25 becomes 25 8A 01 00. The offset must leave four
  // bytes inside the 512.
  for (std::size_t i = 0; i < 4; ++i) block[offset + i] = static_cast<BYTE>(value >> (8 * i));
  ASSERT_TRUE(Drive().DeviceOpen());
  EXPECT_TRUE(Drive().DeviceWriteBlk(kSettingsSector, 1, 512, block.data()));
  (void)Drive().DeviceClose();
  // Reads the sector again, so a write the drive dropped fails here.
  ASSERT_EQ(WordAt(SettingsSector(), offset), value);
}

DWORD Qc1100SataTest::WordAt(const std::vector<BYTE>& block, std::size_t offset) {
  return static_cast<DWORD>(block[offset]) | (static_cast<DWORD>(block[offset + 1]) << 8) |
         (static_cast<DWORD>(block[offset + 2]) << 16) |
         (static_cast<DWORD>(block[offset + 3]) << 24);
}

void Qc1100SataTest::LeaveFlashType(DWORD disk) {
  MPTestOperationQC1100Sata& flow = BindSataFlow(disk);
  flow.m_bProgramEfuse = 0;
  // With eFuse programming off, only the SIP write runs.
  ASSERT_EQ(flow.WriteSettingToSip(), 1) << Text(flow);
  platform::debug::ClearCaptured();
  (void)TakePosts();
}

std::vector<std::string> Qc1100SataTest::StepTexts() {
  std::vector<std::string> texts;
  const std::string prefix = "MPTestOperation::SetDeviceInfo -> [Dut 0] ";
  for (const std::string& text : Lines()) {
    // Keeps lines that start with the prefix, minus the prefix and the line's last character.
    if (text.rfind(prefix, 0) == 0)
      texts.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 1));
  }
  return texts;
}

std::vector<std::string> Qc1100SataTest::Numbered(int first,
                                                  const std::vector<std::string>& texts) {
  std::vector<std::string> numbered;
  char title[32];
  for (const std::string& each : texts) {
    // With first 3, the titles run "-- Step 03 -- ", "-- Step 04 -- " and so on.
    std::snprintf(title, sizeof title, "-- Step %02d -- ", first++);
    numbered.push_back(title + each);
  }
  return numbered;
}

}  // namespace drive_test
