// The flash dump (the parts the bridge's own fwsig names, whole pages, never
// past the flash), the user data in FWConf, the hardware-DMA byte, link power
// management and the mode checks, through the main port's bridge.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge_machine.h"
#include "spti_update.h"

namespace bridge_test {
namespace {

// A relative name, so the file lands in the test's own working folder.
constexpr const char* kDump = "bridge_dump.bin";

class DumpAndSettings : public BridgeTest {
 protected:
  // Saves the fwsig so TearDown can restore it, then marks the trace so the setup's own requests
  // are not counted by any test.
  void SetUp() override {
    BridgeTest::SetUp();
    ASSERT_EQ(usb_.fw_write_unlock(handle_), 0);
    ASSERT_EQ(usb_.read_fwsig(handle_, &saved_), 0);
    // The handle's padding decision, made before the first short write.
    ASSERT_EQ(usb_.ASMU32_dataTransferLen_patch(handle_), 0);
    Mark();
  }
  void TearDown() override {
    // Runs before the base TearDown closes the handle, because the restore needs that open handle.
    EXPECT_EQ(usb_.write_fwsig(handle_, &saved_), 0);
    BridgeTest::TearDown();
  }
  // Gives the bridge's fwsig these ranges.
  void SetRanges(uint32_t confAddress, uint32_t confLength, uint32_t imageAddress,
                 uint32_t imageLength) {
    UpdateState fwsig = saved_;
    fwsig.conf_flash_addr = confAddress;
    fwsig.conf_length = confLength;
    fwsig.img_flash_addr = imageAddress;
    fwsig.img_length = imageLength;
    ASSERT_EQ(usb_.write_fwsig(handle_, &fwsig), 0);
    Mark();
  }
  std::vector<BYTE> Flash(uint32_t address, uint32_t length) {
    std::vector<BYTE> bytes(length);
    // Reads in 4 KiB pieces; every length the tests pass is a whole number of pages.
    for (uint32_t done = 0; done < length; done += 0x1000)
      EXPECT_EQ(usb_.read_mem(handle_, address + done, bytes.data() + done, 0x1000), 0);
    return bytes;
  }
  static std::vector<BYTE> FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool Logged(const std::string& text) {
    for (const std::string& line : LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The QKV codes of the vendor commands sent since the mark ("E2:CB", ...).
  std::vector<std::string> VendorCodes() const {
    std::vector<std::string> out;
    // Takes CDB byte 0 (hex characters 0-1) and byte 4 (characters 8-9). For example,
    // "E2000000A2…" becomes "E2:A2".
    for (const std::string& cdb : Cdbs()) out.push_back(cdb.substr(0, 2) + ":" + cdb.substr(8, 2));
    return out;
  }

  SptiUsb_p usb_;
  SptiUpdate update_;
  UpdateState saved_{};
};

TEST_F(DumpAndSettings, DumpWritesTheConfigurationThenTheImageInWholePages) {
  // The configuration is written first, then the image. The 0x1800-byte image is rounded up to the
  // whole pages 0x2000, and the configuration at 0x8C004000 is expected to match the flash at
  // 0xAC004000.
  SetRanges(0x8C004000, 0x4000, 0xAC020000, 0x1800);  // 0x8C names the same flash
  ASSERT_EQ(update_.impl().fw_dump(handle_, kDump), 0);
  std::vector<BYTE> expected = Flash(0xAC004000, 0x4000);
  const std::vector<BYTE> image = Flash(0xAC020000, 0x2000);
  expected.insert(expected.end(), image.begin(), image.end());
  EXPECT_EQ(FileBytes(kDump), expected);
}

TEST_F(DumpAndSettings, DumpLengthsStopAtTheEndOfTheFlash) {
  // The image starts at 0xAC020000, and the flash ends at 0xAC080000, so the dump is cut to
  // 0x60000 bytes. Every request sent is a read (E2).
  SetRanges(0xAC004000, 0x4000, 0xAC020000, 0xFFFFF000);
  ASSERT_EQ(update_.impl().fw_dump(handle_, kDump), 0);
  EXPECT_EQ(std::filesystem::file_size(kDump), 0x4000u + 0x60000u);
  for (const std::string& cdb : Cdbs()) EXPECT_EQ(cdb.substr(0, 2), "E2") << cdb;
}

TEST_F(DumpAndSettings, DumpFailures) {
  // An image address outside the flash makes the read fail. The second call fails earlier, when it
  // opens its output file.
  SetRanges(0xAC004000, 0x4000, 0xB3000000, 0x1000);
  EXPECT_EQ(update_.impl().fw_dump(handle_, kDump), -1);
  EXPECT_TRUE(Logged("Read FlashFW error."));
  EXPECT_EQ(update_.impl().fw_dump(handle_, "no_such_folder/dump.bin"), -1);
  EXPECT_TRUE(Logged("Can't open no_such_folder/dump.bin for write."));
  EXPECT_TRUE(Logged("Can't open Dump file for write."));
}

TEST_F(DumpAndSettings, UserDataSitsInTheSecondHalfOfTheFirstPage) {
  std::vector<BYTE> before(0x1000);
  ASSERT_EQ(usb_.read_fwconf(handle_, before.data(), 0x1000), 0);
  const BYTE data[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(update_.write_conf_user_data(handle_, data, sizeof data), 0);
  std::vector<BYTE> after(0x1000);
  ASSERT_EQ(usb_.read_fwconf(handle_, after.data(), 0x1000), 0);
  std::vector<BYTE> expected = before;
  // The user data starts at byte 2048, the second half of the page. The rest of the page stays as
  // it was.
  std::memcpy(expected.data() + 2048, data, sizeof data);
  EXPECT_EQ(after, expected);
  BYTE back[5] = {};
  ASSERT_EQ(update_.read_conf_user_data(handle_, back, sizeof back), 0);
  EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
  Mark();
  // At 2049 bytes the data is one more than the 2048-byte half. Both directions refuse it before
  // sending any request.
  std::vector<BYTE> tooLong(2049);
  for (const bool write : {true, false}) {
    platform::debug::ClearCaptured();
    EXPECT_EQ(write ? update_.write_conf_user_data(handle_, tooLong.data(), 2049)
                    : update_.read_conf_user_data(handle_, tooLong.data(), 2049),
              -1);
    EXPECT_TRUE(Logged("pgbuflen too large.")) << write;
  }
  EXPECT_TRUE(Cdbs().empty());
  // Puts back the original second half, so later tests see the configuration unchanged.
  ASSERT_EQ(update_.write_conf_user_data(handle_, before.data() + 2048, 2048), 0);
}

TEST_F(DumpAndSettings, HardwareDmaIsWrittenOnlyWhenItChanges) {
  BYTE value = 0xFF;
  ASSERT_EQ(update_.read_enable_hw_dma(handle_, &value), 0);
  EXPECT_EQ(value, 1);
  Mark();
  // Writing the value already stored sends only the read (E2:CB). A changed value adds the write
  // (E3:4B).
  EXPECT_EQ(update_.write_enable_hw_dma(handle_, 1), 0);
  EXPECT_EQ(VendorCodes(), std::vector<std::string>{"E2:CB"});
  Mark();
  EXPECT_EQ(update_.write_enable_hw_dma(handle_, 0), 0);
  EXPECT_EQ(VendorCodes(), (std::vector<std::string>{"E2:CB", "E3:4B"}));
  ASSERT_EQ(update_.read_enable_hw_dma(handle_, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(update_.write_enable_hw_dma(handle_, 1), 0);
}

TEST_F(DumpAndSettings, LinkPowerManagementOffClearsBit22) {
  ASSERT_EQ(update_.impl().fw_disable_lpm(handle_), 0);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Bytes 8-11, "00C700B3", give the register address 0xB300C700 in little-endian order. The read
  // returns 0x400000, which is bit 22 alone, so clearing that bit writes 0.
  EXPECT_EQ(Cdbs(), (std::vector<std::string>{"E2000000A200000000C700B304000000",
                                              "E30000002300000000C700B304000000"}));
  EXPECT_TRUE(Logged("Read Reg = 0x400000"));
  EXPECT_TRUE(Logged("Write Reg = 0x0"));
  uint32_t reg = 0xFFFFFFFF;
  ASSERT_EQ(usb_.read_reg(handle_, 0xB300C700, &reg, 4), 0);
  EXPECT_EQ(reg, 0u);
}

TEST_F(DumpAndSettings, TheBridgePresentsADisk) {
  EXPECT_TRUE(update_.is_disk_mode(handle_));
  EXPECT_FALSE(update_.is_cdrom_mode(handle_));
}

}  // namespace
}  // namespace bridge_test
