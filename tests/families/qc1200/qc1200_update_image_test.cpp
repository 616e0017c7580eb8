// The QC1200 line's update image: its layout in the firmware buffer, its
// CRC trailer (checked against zlib's CRC-32), and the packages it refuses
// before anything is read.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "UpdateImage.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

// Short names for the three layouts the builder knows: NVMe without and with SPI code in front,
// and SATA without the system block.
constexpr UpdateImageForm kWithoutSpi = UpdateImageForm::NvmeWithoutSpi;
constexpr UpdateImageForm kWithSpi = UpdateImageForm::NvmeWithSpi;
constexpr UpdateImageForm kSata = UpdateImageForm::SataWithoutSystemBlock;

// Byte i is i * 13 + seed, wrapping modulo 256. Each file gets its own seed, so bytes copied from
// the wrong file or to the wrong offset do not match.
std::string Pattern(size_t length, int seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 13 + seed);
  return bytes;
}

// memcpy reads the word from any offset, with no alignment needed.
DWORD WordAt(const BYTE* data, size_t offset) {
  DWORD word;
  std::memcpy(&word, data + offset, sizeof(word));
  return word;
}

std::string BytesAt(const MPTestOperation& operation, size_t offset, size_t length) {
  return std::string(reinterpret_cast<const char*>(operation.m_fwBuffer) + offset, length);
}

class UpdateImage : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A seven-byte cycle makes the system block copied into the image recognisable.
    for (size_t i = 0; i < sizeof(NandFlashConfig::SblkImage); ++i) {
      NandFlashConfig::SblkImage[i] = static_cast<BYTE>(0xA0 + i % 7);
    }
    operation_ = NewOperation();
    // The builder looks up the firmware and the SPI code under these names in the package folder.
    operation_->m_strBankImageName = L"bank_imem.ram";
    operation_->m_strFwFileName = L"QC1200.bin";
  }
  void WritePackage(size_t firmware, size_t parser, size_t sequencer, size_t index, size_t seed) {
    WriteFile("pkg/bank_imem.ram", Pattern(firmware, 1));
    WriteFile("pkg/parser_table.bin", Pattern(parser, 2));
    WriteFile("pkg/sequencer_table.bin", Pattern(sequencer, 3));
    WriteFile("pkg/parser_sequencer_index_table.bin", Pattern(index, 4));
    WriteFile("pkg/seed_table.bin", Pattern(seed, 5));
  }
  // The CRC of the image with its trailer still zero, by zlib.
  DWORD ExpectedCrc() const {
    std::string image = BytesAt(*operation_, 0, operation_->m_nFwSize);
    // The buffer already holds the trailer, so its last 12 bytes are cleared in this copy to hash
    // what the builder hashed.
    std::memset(image.data() + image.size() - 12, 0, 12);
    return static_cast<DWORD>(
        crc32(0, reinterpret_cast<const Bytef*>(image.data()), static_cast<uInt>(image.size())));
  }
  void ExpectTrailer() const {
    const size_t trailer = operation_->m_nFwSize - 12;
    const DWORD crc = ExpectedCrc();
    // The last 12 bytes are the same marker word, then the CRC, then the marker again.
    EXPECT_EQ(WordAt(operation_->m_fwBuffer, trailer), 0x43524354u);
    EXPECT_EQ(WordAt(operation_->m_fwBuffer, trailer + 4), crc);
    EXPECT_EQ(WordAt(operation_->m_fwBuffer, trailer + 8), 0x43524354u);
  }
  std::unique_ptr<MPTestOperation> operation_;
};

TEST_F(UpdateImage, TablesFollowTheFirmwareOnTheirRoundedOffsets) {
  // Trace: the firmware is 0x1004 bytes, so the image is 0x5004. The tables begin at 0x1400. Each
  // next table starts at the previous table's end rounded up to 512 (100 to 0x200, 600 to 0x400, 1
  // to 0x200), giving 0x1600, 0x1A00 and 0x1C00. The system block sits at firmware + 0x2000.
  WritePackage(0x1004, 100, 600, 1, 513);
  ASSERT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", kWithoutSpi), 1);
  const MPTestOperation& op = *operation_;
  EXPECT_EQ(op.m_nFwSize, 0x1004u + 0x4000u);
  EXPECT_EQ(BytesAt(op, 0, 0x1004), Pattern(0x1004, 1));
  EXPECT_EQ(BytesAt(op, 0x1004, 0x1400 - 0x1004), std::string(0x3FC, '\0'));
  EXPECT_EQ(BytesAt(op, 0x1400, 100), Pattern(100, 2));  // 0x1004 rounded up to 1 KiB
  EXPECT_EQ(BytesAt(op, 0x1600, 600), Pattern(600, 3));  // + 100 rounded up to 512
  EXPECT_EQ(BytesAt(op, 0x1A00, 1), Pattern(1, 4));      // + 600 rounded up to 1024
  EXPECT_EQ(BytesAt(op, 0x1C00, 513), Pattern(513, 5));  // + 1 rounded up to 512
  EXPECT_EQ(BytesAt(op, 0x1004 + 0x2000, 4096),
            std::string(reinterpret_cast<const char*>(NandFlashConfig::SblkImage), 4096));
  ExpectTrailer();
  // The builder logs the CRC as eight lowercase hex digits, which is matched here against zlib's
  // value.
  EXPECT_TRUE(
      Logged("MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> [DUT 0] Get "
             "fw crc: 0x" +
             [&] {
               char hex[9];
               std::snprintf(hex, sizeof(hex), "%08x", ExpectedCrc());
               return std::string(hex);
             }() +
             "\n"));
}

TEST_F(UpdateImage, TheFormWithSpiCodePutsThePaddedCodeInFrontAndKeepsACopy) {
  // With SPI code, a 256 KiB region comes first: the 0x100-byte code, then 0xFF fill up to
  // 0x40000. The firmware follows, the tables start at 0x42000 and the system block at 0x44000,
  // and the image grows by 0x44000 in all.
  WritePackage(0x2000, 16, 16, 16, 16);
  WriteFile("pkg/QC1200.bin", Pattern(0x100, 9));
  ASSERT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", kWithSpi, L"T:\\Fw_image.bin"), 1);
  const MPTestOperation& op = *operation_;
  EXPECT_EQ(op.m_nFwSize, 0x2000u + 0x44000u);
  EXPECT_EQ(BytesAt(op, 0, 0x100), Pattern(0x100, 9));
  EXPECT_EQ(BytesAt(op, 0x100, 0x40000 - 0x100), std::string(0x40000 - 0x100, '\xFF'));
  EXPECT_EQ(BytesAt(op, 0x40000, 0x2000), Pattern(0x2000, 1));
  EXPECT_EQ(BytesAt(op, 0x42000, 16), Pattern(16, 2));
  EXPECT_EQ(BytesAt(op, 0x40000 + 0x2000 + 0x2000, 4096),
            std::string(reinterpret_cast<const char*>(NandFlashConfig::SblkImage), 4096));
  ExpectTrailer();
  std::ifstream copy(Folder() / "Fw_image.bin", std::ios::binary);
  const std::string copied((std::istreambuf_iterator<char>(copy)), {});
  EXPECT_EQ(copied, BytesAt(op, 0, op.m_nFwSize));
}

TEST_F(UpdateImage, AFirmwareThatFillsTheBufferExactlyIsTaken) {
  // 0x200000 - 0x4000 bytes of firmware plus the 0x4000 tail make an image of exactly 0x200000
  // bytes, so the size limit is inclusive.
  WritePackage(0x200000 - 0x4000, 4, 4, 4, 4);
  ASSERT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", kWithoutSpi), 1);
  EXPECT_EQ(operation_->m_nFwSize, 0x200000u);
  ExpectTrailer();
}

struct Refusal {
  const char* name;
  UpdateImageForm form;
  std::uintmax_t firmware;
  size_t seed;
  std::uintmax_t spiCode;  // the form with SPI code; 0: no file, kEmptyFile: an empty one
  const char* logLine;     // the refusal, before the package's path
  size_t parser = 4;
  size_t sequencer = 4;
};

// The largest value stands for an empty file, since zero already means no file.
constexpr std::uintmax_t kEmptyFile = UINTMAX_MAX;
// Files of 4 GiB and more: their low 32 bits alone would fit.
constexpr std::uintmax_t kFourGiB = 0x100000000;

TEST_F(UpdateImage, PackagesThatCannotMakeASoundImageAreRefusedBeforeAnyRead) {
  // Traces: 0x200000 - 0x4000 + 4 is four bytes over the buffer. With 4-byte tables, the parser,
  // sequencer and index tables take 512 bytes each. The seed therefore starts 3 * 512 past the
  // firmware, and a seed one byte longer than 0x4000 - 12 - 3 * 512 reaches the trailer.
  const Refusal refusals[] = {
      {"empty firmware", kWithoutSpi, 0, 4, 0,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Firmware not a whole "
       "number of dwords: "},
      {"firmware not in dwords", kWithoutSpi, 0x1002, 4, 0,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Firmware not a whole "
       "number of dwords: "},
      {"beyond the buffer", kWithoutSpi, 0x200000 - 0x4000 + 4, 4, 0,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Image beyond the buffer: "},
      {"beyond the buffer with SPI code", kWithSpi, 0x200000 - 0x44000 + 4, 4, 0x100,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithSpi -> Image beyond the buffer: "},
      {"SPI code beyond 256 KiB", kWithSpi, 0x1000, 4, 0x40001,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithSpi -> SPI code beyond 256 KiB: "},
      {"SPI code beyond 4 GiB", kWithSpi, 0x1000, 4, kFourGiB + 0x100,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithSpi -> SPI code beyond 256 KiB: "},
      // It would leave the image's SPI code erased.
      {"empty SPI code", kWithSpi, 0x1000, 4, kEmptyFile,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithSpi -> SPI code empty: "},
      {"firmware beyond 4 GiB", kWithoutSpi, kFourGiB + 0x1000, 4, 0,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Image beyond the buffer: "},
      // Tables from 0x1000; the trailer at 0x1000 + 0x4000 - 12.
      {"seed into the trailer", kWithoutSpi, 0x1000, 0x4000 - 12 - 3 * 512 + 1, 0,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Table runs into the "
       "trailer: "},
      // A parser table that ends at the trailer leaves no room after it:
      // a 2 MiB sequencer table would be read past the buffer, and a 64 KiB
      // seed table would lie outside the image.
      {"sequencer past the buffer", kWithoutSpi, 0x1000, 4, 0,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Table runs into the "
       "trailer: ",
       0x4000 - 12, 0x200000},
      {"seed outside the image", kWithoutSpi, 0x1000, 0x10000, 0,
       "MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Table runs into the "
       "trailer: ",
       0x4000 - 12},
      // The SATA drive takes 512-byte units: a shorter tail would be lost
      // with the trailer in it. The NVMe forms' refusals hold for it too.
      {"SATA firmware in dwords but not in units", kSata, 0x1004, 4, 0,
       "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Firmware not a whole number of "
       "512-byte units: "},
      {"SATA firmware one byte short of a unit", kSata, 0x11FF, 4, 0,
       "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Firmware not a whole number of "
       "512-byte units: "},
      {"SATA empty firmware", kSata, 0, 4, 0,
       "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Firmware not a whole number of "
       "512-byte units: "},
      {"SATA beyond the buffer", kSata, 0x200000 - 0x4000 + 512, 4, 0,
       "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Image beyond the buffer: "},
      {"SATA seed into the trailer", kSata, 0x1000, 0x4000 - 12 - 3 * 512 + 1, 0,
       "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Table runs into the trailer: "},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // Sizes of 4 GiB and more are written as sparse files with a 4 KiB start. The normal write
    // leaves the firmware empty in that case.
    const bool hugeFirmware = refusal.firmware >= kFourGiB;
    WritePackage(hugeFirmware ? 0 : refusal.firmware, refusal.parser, refusal.sequencer, 4,
                 refusal.seed);
    if (hugeFirmware) WriteSparseFile("pkg/bank_imem.ram", refusal.firmware, Pattern(0x1000, 1));
    if (refusal.spiCode == kEmptyFile) {
      WriteFile("pkg/QC1200.bin", "");
    } else if (refusal.spiCode >= kFourGiB) {
      WriteSparseFile("pkg/QC1200.bin", refusal.spiCode, Pattern(0x100, 9));
    } else if (refusal.spiCode != 0) {
      WriteFile("pkg/QC1200.bin", Pattern(refusal.spiCode, 9));
    }
    // A refusal must leave the size and the first buffer byte as they were, which shows the buffer
    // was not written.
    operation_->m_nFwSize = 77;
    operation_->m_fwBuffer[0] = 0x3C;
    // The captured log is cleared, so each case matches only its own line.
    platform::debug::ClearCaptured();
    EXPECT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", refusal.form), 0);
    EXPECT_EQ(operation_->m_nFwSize, 77u);
    EXPECT_EQ(operation_->m_fwBuffer[0], 0x3C);
    bool logged = false;
    // rfind at position 0 tests for a prefix, because the package's path follows the refusal text.
    for (const std::string& line : Lines()) logged |= line.rfind(refusal.logLine, 0) == 0;
    EXPECT_TRUE(logged);
  }
}

TEST_F(UpdateImage, TheSataFormHasTheTablesAndTrailerButNoSystemBlock) {
  // 0x1200 is nine 512-byte units, so the SATA form takes it. Its tables land at the same offsets
  // as in the NVMe layout.
  WritePackage(0x1200, 100, 600, 1, 513);
  ASSERT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", kSata), 1);
  const MPTestOperation& op = *operation_;
  EXPECT_EQ(op.m_nFwSize, 0x1200u + 0x4000u);
  EXPECT_EQ(BytesAt(op, 0, 0x1200), Pattern(0x1200, 1));
  EXPECT_EQ(BytesAt(op, 0x1400, 100), Pattern(100, 2));
  EXPECT_EQ(BytesAt(op, 0x1600, 600), Pattern(600, 3));
  EXPECT_EQ(BytesAt(op, 0x1A00, 1), Pattern(1, 4));
  EXPECT_EQ(BytesAt(op, 0x1C00, 513), Pattern(513, 5));
  // Where the NVMe image carries the system block, the buffer stays zero.
  EXPECT_EQ(BytesAt(op, 0x1200 + 0x2000, 4096), std::string(4096, '\0'));
  ExpectTrailer();
  EXPECT_TRUE(
      Logged("MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> [DUT 0] Get fw crc: 0x" + [&] {
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%08x", ExpectedCrc());
        return std::string(hex);
      }() + "\n"));
}

TEST_F(UpdateImage, ASeedTableThatEndsAtTheTrailerIsTaken) {
  // Trace: the seed starts at 0x1000 + 3 * 512 and ends at 0x1000 + 0x4000 - 12, exactly where the
  // trailer begins, so that boundary is allowed.
  WritePackage(0x1000, 4, 4, 4, 0x4000 - 12 - 3 * 512);
  EXPECT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", kWithoutSpi), 1);
  ExpectTrailer();
}

TEST_F(UpdateImage, AMissingFileIsNamed) {
  WritePackage(0x1000, 4, 4, 4, 4);
  std::filesystem::remove(Folder() / "pkg" / "sequencer_table.bin");
  // Without SPI code, the missing sequencer table is named. The SPI form instead names its SPI
  // code file, which this test does not write, so that file's failure is reported first.
  EXPECT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", kWithoutSpi), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> Get file len "
             "for T:\\pkg\\sequencer_table.bin fail\n"));
  EXPECT_EQ(BuildUpdateImage(*operation_, L"T:\\pkg\\", kWithSpi), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithSpi -> Get file len "
             "for T:\\pkg\\QC1200.bin fail\n"));
}

}  // namespace
}  // namespace engine_test
