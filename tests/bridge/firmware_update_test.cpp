// The bridge's own firmware: the bin file's checks, where file offsets land
// in flash, the complete update through the bridge's vendor commands with
// read-back, and the restart after which the bridge reports the new
// version (the jig port's bridge, whose flash no other test reads).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge_machine.h"
#include "crc32.h"
#include "ic_series.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "spti_update.h"
#include "spti_usb.h"

namespace bridge_test {
namespace {

constexpr const char* kBin = "bridge_update.bin";
constexpr uint32_t kImageBytes = 0x3000;

struct BinSpec {
  uint32_t sig = kTagFlash;
  uint32_t variant = 0;
  uint8_t chip = 3;
  uint32_t imageBytes = kImageBytes;
  int64_t crcOffset = 0x4000;  // negative: no range
  int64_t crcLength = -1;      // -1: the image
  bool badCrc = false;
  std::array<uint32_t, 3> version{2, 30, 1};
};

// Writes a bin file and returns its bytes.
std::vector<BYTE> WriteBin(const BinSpec& spec, const char* path = kBin) {
  std::vector<BYTE> bytes(0x4000 + spec.imageBytes, 0);
  for (uint32_t i = 0; i < spec.imageBytes; ++i) bytes[0x4000 + i] = static_cast<BYTE>(i * 31 + 7);
  for (uint32_t i = 96; i < 0x4000; ++i) bytes[i] = static_cast<BYTE>(i);
  UpdateState fwsig{};
  fwsig.sig = spec.sig;
  fwsig.target_variant = spec.variant;
  fwsig.target_chip = spec.chip;
  fwsig.crc_offset = static_cast<uint32_t>(spec.crcOffset);
  fwsig.crc_length = spec.crcLength < 0 ? spec.imageBytes : static_cast<uint32_t>(spec.crcLength);
  if (fwsig.crc_length != 0 && uint64_t{fwsig.crc_offset} + fwsig.crc_length <= bytes.size())
    fwsig.CRC32 = calc_crc32(bytes.data() + fwsig.crc_offset, fwsig.crc_length, 0);
  if (spec.badCrc) fwsig.CRC32 ^= 1;
  fwsig.ver_major = spec.version[0];
  fwsig.ver_minor = spec.version[1];
  fwsig.ver_build = spec.version[2];
  fwsig.build_date = 20240101;
  std::memcpy(bytes.data(), &fwsig, sizeof fwsig);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

class BridgeFirmware : public BridgeTest {
 protected:
  BridgeFirmware() : BridgeTest(kJig) {}
  bool Logged(const std::string& text) const {
    for (const std::string& line : LogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The flash page addresses the bridge was told to write (QKV 0x10), in order.
  std::vector<uint32_t> PagesWritten() const {
    std::vector<uint32_t> out;
    for (const std::string& cdb : Cdbs()) {
      if (cdb.substr(0, 2) == "E3" && cdb.substr(8, 2) == "10")
        out.push_back(static_cast<uint32_t>(std::stoul(cdb.substr(16, 2), nullptr, 16) |
                                            std::stoul(cdb.substr(18, 2), nullptr, 16) << 8));
    }
    return out;
  }
};

TEST_F(BridgeFirmware, BinFilesAreCheckedBeforeAnythingIsWritten) {
  struct Row {
    const char* name;
    BinSpec spec;
    const char* log;
  };
  const Row rows[] = {
      {"too small", {.imageBytes = 0}, "Binfile too small."},
      {"empty CRC range", {.crcLength = 0}, "CRC range invalid."},
      // The CRC over what the file holds names how far the reading got.
      {"CRC range beyond the file",
       {.crcLength = kImageBytes + 1},
       "CRC Error: when reading 12288. CRC Error: chkCRCval = "},
      {"CRC range wraps", {.crcOffset = 0xFFFFF000, .crcLength = 0x2000}, "CRC range invalid."},
      {"CRC mismatch", {.badCrc = true}, "CRC Error: when reading 12288. CRC Error: chkCRCval = "},
      {"ROM tag", {.sig = kTagRom}, "Signature is neither Flash nor Golden."},
      {"golden too large", {.sig = kTagGolden, .imageBytes = 0xD001}, "Golden image too large."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::debug::ClearCaptured();
    WriteBin(row.spec);
    SptiUpdate update;
    EXPECT_EQ(update.get_fwsig_from_bin(kBin), -1);
    EXPECT_TRUE(Logged(row.log));
  }
  // A file shorter than the 4096 bytes read first.
  platform::debug::ClearCaptured();
  std::ofstream(kBin, std::ios::binary | std::ios::trunc) << std::string(100, 'x');
  SptiUpdate shortFile;
  EXPECT_EQ(shortFile.get_fwsig_from_bin(kBin), -1);
  EXPECT_TRUE(Logged("Read binfile failed."));
  SptiUpdate update;
  EXPECT_EQ(update.get_fwsig_from_bin("no_such_bridge.bin"), -1);
  EXPECT_EQ(update.target().sig, 0u);
  EXPECT_TRUE(Logged("Unable to open binfile for read."));
  EXPECT_TRUE(Cdbs().empty());
}

TEST_F(BridgeFirmware, ReadingSetsTheRangesByTheTag) {
  SptiUpdate update;
  WriteBin({.sig = kTagGolden, .imageBytes = 0xD000});
  ASSERT_EQ(update.get_fwsig_from_bin(kBin), 0);
  EXPECT_EQ(update.target().img_flash_addr, 0xAC013000u);
  EXPECT_EQ(update.target().img_length, 0xD000u);
  WriteBin({});
  ASSERT_EQ(update.get_fwsig_from_bin(kBin), 0);
  const UpdateState& t = update.target();
  EXPECT_EQ(t.img_flash_addr, 0xAC020000u);
  EXPECT_EQ(t.img_bin_offset, 0x4000u);
  EXPECT_EQ(t.img_length, kImageBytes);
  EXPECT_EQ(t.conf_bin_offset, 0u);
  EXPECT_EQ(t.conf_flash_addr, 0xAC004000u);
  EXPECT_EQ(t.conf_length, 0x4000u);
  EXPECT_EQ(SptiUpdate::get_bin_size(kBin), 0x4000u + kImageBytes);
  EXPECT_EQ(SptiUpdate::get_bin_size("no_such_bridge.bin"), 0xFFFFFFFFu);
}

// Each image must end where the flash map's next part begins: the golden
// image before the flash image (0xAC020000), the flash image before the
// flash's end (0xAC080000). A file of 4 GiB and more is measured whole,
// not by its low 32 bits (a sparse file in the machine's folder).
TEST_F(BridgeFirmware, ImagesEndWhereTheNextPartOfTheFlashBegins) {
  const std::filesystem::path huge = sim::Machine::Current().Folder() / "huge_bridge.bin";
  const std::string hugePath = platform::ToUtf8(platform::ToWindowsPath(huge));
  struct Row {
    const char* name;
    uint32_t sig;
    uint64_t imageBytes;  // of the file, past its 0x4000-byte configuration
    bool taken;
  };
  const Row rows[] = {
      {"golden filling its place", kTagGolden, 0xD000, true},
      {"golden one byte over", kTagGolden, 0xD001, false},
      {"flash filling the flash", kTagFlash, 0x60000, true},
      {"flash one byte over", kTagFlash, 0x60001, false},
      {"flash of 4 GiB and more", kTagFlash, 0x100000000 + 0x3000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::debug::ClearCaptured();
    const bool sparse = row.imageBytes > 0xFFFFFFFF;
    WriteBin(
        {.sig = row.sig, .imageBytes = sparse ? 0x3000 : static_cast<uint32_t>(row.imageBytes)},
        sparse ? huge.c_str() : kBin);
    if (sparse) std::filesystem::resize_file(huge, 0x4000 + row.imageBytes);
    SptiUpdate update;
    EXPECT_EQ(update.get_fwsig_from_bin(sparse ? hugePath : kBin), row.taken ? 0 : -1);
    EXPECT_EQ(update.target().img_length, row.taken ? row.imageBytes : 0u);
    EXPECT_EQ(Logged(row.sig == kTagGolden ? "Golden image too large." : "Flash image too large."),
              !row.taken);
    ICSeries series;
    EXPECT_EQ(update.check_bin_target(sparse ? hugePath : kBin, series, row.sig == kTagGolden),
              row.taken);
  }
  std::filesystem::remove(huge);
  EXPECT_TRUE(Cdbs().empty());
}

TEST_F(BridgeFirmware, WriteFlashMapsFileOffsetsAndRefusesStraddles) {
  SptiUpdate update;
  WriteBin({});
  ASSERT_EQ(update.get_fwsig_from_bin(kBin), 0);
  std::vector<BYTE> data(0x200, 0x42);
  EXPECT_EQ(update.write_flash(handle_, 0x3F00, data.data(), 0x200, 0x1000, 3), -1);
  EXPECT_TRUE(Logged("Invalid range."));
  EXPECT_EQ(update.write_flash(handle_, 0x4000, data.data(), 0x200, 0x100, 3), -1);  // > chunk
  EXPECT_TRUE(Cdbs().empty());
  ASSERT_EQ(update.fw_write_unlock(handle_), 0);
  EXPECT_EQ(update.write_flash(handle_, 0x4000, data.data(), 0x200, 0x1000, 3), 0);
  EXPECT_EQ(PagesWritten(), std::vector<uint32_t>{0x0000});  // low half of 0xAC020000
}

TEST_F(BridgeFirmware, ATargetWithoutAnImageMapsNoWrite) {
  std::filesystem::create_directories("bridge_update_folder.bin");
  std::vector<BYTE> data(0x1000, 0x42);
  for (const char* path : {"no_such_bridge.bin", "bridge_update_folder.bin"}) {
    SCOPED_TRACE(path);
    platform::debug::ClearCaptured();
    SptiUpdate update;
    EXPECT_EQ(update.set_raw_image_target(path, 0xAC020000), -1);
    EXPECT_TRUE(Logged("Unable to open binfile for read."));
    EXPECT_EQ(update.target().img_flash_addr, 0u);
    EXPECT_EQ(update.target().img_length, 0u);
    // An offset that an unread file's "size" would have mapped to 0xB3020000.
    EXPECT_EQ(update.write_flash(handle_, 0x07000000, data.data(), 0x1000, 0x1000, 3), -1);
    EXPECT_EQ(update.write_flash(handle_, 0, data.data(), 0x1000, 0x1000, 3), -1);
    EXPECT_TRUE(Logged("No target to write."));
  }
  // A bin file refused half way leaves no ranges behind either.
  SptiUpdate update;
  WriteBin({});
  ASSERT_EQ(update.get_fwsig_from_bin(kBin), 0);
  WriteBin({.badCrc = true});
  EXPECT_EQ(update.get_fwsig_from_bin(kBin), -1);
  EXPECT_EQ(update.target().img_length, 0u);
  EXPECT_EQ(update.target().conf_length, 0u);
  EXPECT_EQ(update.write_flash(handle_, 0x4000, data.data(), 0x1000, 0x1000, 3), -1);
  EXPECT_TRUE(Cdbs().empty());

  // A file that reads is the image, from the address given.
  ASSERT_EQ(update.set_raw_image_target(kBin, 0xAC030000), 0);
  EXPECT_EQ(update.target().img_length, 0x4000u + kImageBytes);
  EXPECT_EQ(update.target().img_bin_offset, 0u);
  ASSERT_EQ(update.fw_write_unlock(handle_), 0);
  EXPECT_EQ(update.write_flash(handle_, 0x1000, data.data(), 0x1000, 0x1000, 3), 0);
  EXPECT_EQ(PagesWritten(), std::vector<uint32_t>{0x1000});  // low half of 0xAC031000
}

TEST_F(BridgeFirmware, NextWriteLengthAndBootKinds) {
  const std::array<uint32_t, 3> rows[] = {{0x10000, 0x8000, 0x8000},
                                          {0x9000, 0x8000, 0x8000},
                                          {0x5800, 0x8000, 0x5000},
                                          {0x1000, 0x8000, 0x1000},
                                          {0xFFF, 0x8000, 0xFFF}};
  for (const auto& row : rows) EXPECT_EQ(SptiUpdate::next_write_len(row[0], row[1]), row[2]);
  SptiUpdate update;
  EXPECT_EQ(update.change_boot_to(handle_, 0), -1);
  EXPECT_EQ(update.change_boot_to(handle_, 4), -1);
  EXPECT_TRUE(Cdbs().empty());
  int kind = -1;
  EXPECT_EQ(update.read_boot_kind(handle_, kind), 0);
  EXPECT_EQ(kind, 2);  // booted from the flash image
}

TEST_F(BridgeFirmware, TargetRules) {
  struct Row {
    BinSpec spec;
    ICSeriesInfo chip;
    bool golden;
    bool expected;
  };
  auto chip = [](uint32_t id, uint32_t rev, uint32_t series) {
    ICSeriesInfo info;
    info.chip = id;
    info.rev = rev;
    info.series = series;
    return info;
  };
  const Row rows[] = {
      {{.chip = 3}, chip(0xA001, 2, 5), false, true},
      {{.chip = 3}, chip(0xA002, 0, 5), false, false},
      {{.sig = kTagGolden, .imageBytes = 0x1000}, chip(0, 0, 0), true, true},
      {{.sig = kTagGolden, .imageBytes = 0x1000}, chip(0, 0, 0), false, false},
      {{.variant = 1, .chip = 1}, chip(0xA001, 0, 5), false, true},  // pkg 0
      {{.chip = 17}, chip(0xA002, 1, 5), false, true},
  };
  for (const Row& row : rows) {
    WriteBin(row.spec);
    SptiUpdate update;
    EXPECT_EQ(update.check_bin_target(kBin, ICSeries(row.chip), row.golden), row.expected);
  }
}

// A bridge that does not answer the transfer-size read (the request after
// the preparation's) stops the update before anything is written.
TEST_F(BridgeFirmware, AFailedTransferSizeReadStopsTheUpdate) {
  WriteBin({});
  SptiUpdate update;
  UpdateState prepared{};
  ASSERT_EQ(update.impl().update_bin_prepare(handle_, kBin, prepared), 0);
  const auto preparation = static_cast<DWORD>(Cdbs().size());
  Mark();
  platform::debug::ClearCaptured();
  sim::FaultRule rule;
  rule.device = TraceDevice(port_);
  rule.nth = preparation + 1;
  rule.error = ERROR_IO_DEVICE;
  sim::Machine::Current().GetFaults().Add(rule);
  EXPECT_EQ(update.impl().update_bin_example_flow(handle_, kBin), -1);
  EXPECT_TRUE(Logged("FwUpdate fail! Get max buffur size error."));
  EXPECT_TRUE(PagesWritten().empty());
}

TEST_F(BridgeFirmware, CompleteUpdateThenRestartReportsTheNewVersion) {
  const auto bytes = WriteBin({});
  SptiUpdate update;
  ASSERT_EQ(update.impl().update_bin_example_flow(handle_, kBin), 0);
  const auto pages = PagesWritten();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back(), 0x4000u);   // fwsig's page last
  EXPECT_EQ(pages.front(), 0x4000u);  // after clearing the configuration first
  std::vector<BYTE> image(kImageBytes);
  SptiUsb_p reader;
  ASSERT_EQ(reader.read_mem(handle_, 0xAC020000, image.data(), kImageBytes), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin() + 0x4000));

  {
    // The wait polls its ten seconds out: the bridge's node stays while it
    // restarts.
    const test_support::FastClock fast(100.0);
    ASSERT_EQ(update.fw_restart_wait(handle_, DiskPath(port_), 0, 0, 500, 10), 0);
  }
  EXPECT_TRUE(handle_.is_invalid());
  ASSERT_EQ(handle_.open(DiskPath(port_)), 0);
  SptiUsb usb;
  std::string version;
  std::string date;
  ASSERT_EQ(usb.get_fwver_str(handle_, &version, &date), 0);
  EXPECT_EQ(version, "2.30.1");
}

// A bridge that takes 4 KiB a transfer: the configuration goes in four
// pieces, cleared first in flash order and written last in reverse order, so
// that the signature page (0x4000) is the last page the update writes.
class SmallTransferUpdate : public BridgeFirmware {
 protected:
  SmallTransferUpdate() { port_ = kSmallTransfers; }
};

TEST_F(SmallTransferUpdate, TheSignaturePageIsWrittenLast) {
  const auto bytes = WriteBin({});
  SptiUpdate update;
  uint32_t maxChunk = 0;
  ASSERT_EQ(update.get_fw_max_bufSize(handle_, maxChunk), 0);
  ASSERT_EQ(maxChunk, 0x1000u);
  Mark();
  ASSERT_EQ(update.impl().update_bin_example_flow(handle_, kBin), 0);
  const std::vector<uint32_t> expected = {0x4000, 0x5000, 0x6000, 0x7000,   // cleared
                                          0x0000, 0x1000, 0x2000,           // the image
                                          0x7000, 0x6000, 0x5000, 0x4000};  // written
  EXPECT_EQ(PagesWritten(), expected);
  SptiUsb_p reader;
  for (uint32_t at = 0; at < 0x4000 + kImageBytes; at += 0x1000) {
    SCOPED_TRACE(at);
    std::vector<BYTE> page(0x1000);
    const uint32_t address = at < 0x4000 ? 0xAC004000 + at : 0xAC020000 + (at - 0x4000);
    ASSERT_EQ(reader.read_mem(handle_, address, page.data(), 0x1000), 0);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), bytes.begin() + at));
  }
}

}  // namespace
}  // namespace bridge_test
