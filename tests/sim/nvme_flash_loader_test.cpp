// What the host's flash identification and downloads meet in the controller:
// the flash-ID block filled from the fitted chips, failure words of a failed
// LLF job, the DL-SPI loader's copy of a staged image into the NOR, the SPI
// version tag over the SPI code's NOR view, the SPI controller's control
// word and the factory's efuse words.
#include "nvme_fixture.h"

namespace nvme_test {
namespace {

// kFlashIds and kFailInfo are the same address, so the ID block and a failed job's failure words
// occupy the same memory, and the failure count is the word just before it.
constexpr DWORD kResponse = 0xAFF03850;
constexpr DWORD kFlashIds = 0xAFF03860;
constexpr DWORD kFailCount = 0xAFF0385C;
constexpr DWORD kFailInfo = 0xAFF03860;
constexpr DWORD kQc1200Staging = 0xA8000000;
constexpr DWORD kLoader = 0x80100000;
constexpr DWORD kSpiVersionTag = 0xA003FFD0;
constexpr DWORD kSpiControl = 0xFF501058;

// Puts the dword count in cdw10, the address in cdw12, `sub` in bits 16 to 23 of cdw13 and
// `parameter` in its low half. Vendor(0xFA, 0x01, kFlashIds, 1, 512) gives cdw10 128, cdw12
// 0xAFF03860 and cdw13 0x00010001.
NvmeCommand Vendor(BYTE opcode, BYTE sub, DWORD cdw12 = 0, WORD parameter = 0,
                   DWORD dataBytes = 0) {
  return Command(opcode, dataBytes / 4, 0, cdw12, (static_cast<DWORD>(sub) << 16) | parameter);
}

// A failed read is reported without stopping the test and yields 0.
DWORD ReadWord(Controller& c, DWORD address) {
  std::vector<BYTE> word(4);
  EXPECT_TRUE(c.ReadMemory(address, word));
  return Le32(word, 0);
}

std::vector<BYTE> Pattern(std::size_t bytes, BYTE seed) {
  std::vector<BYTE> data(bytes);
  // Byte i is (i * 7 + seed) mod 256, so seed 9 starts 09 10 17.
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<BYTE>(i * 7 + seed);
  return data;
}

// Channel 0 with CEs 0 and 1, channel 2 with CE 1 only, and a chip of
// another part at channel 3, CE 0.
void UnevenChips(ControllerConfig& config) {
  // Each chip entry is {channel, CE, ID bytes}, and an empty ID takes the family's part.
  config.nand.channels = 4;
  config.nand.cesPerChannel = 2;
  config.nand.chips = {{0, 0, {}},
                       {0, 1, {}},
                       {2, 1, {}},
                       {3, 0, std::array<BYTE, 8>{0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0, 0}}};
}

TEST_F(ControllerTest, ReadFlashIdsFillsTheRecordOfEveryFittedChip) {
  auto c = Make("QC1200", {}, UnevenChips);
  // Starts job 0x50; the clock step that follows lets it end before the block is read.
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x50, 0, 0xFFFF)).Ok());
  now += 1000;
  std::vector<BYTE> block(512);
  // 512 bytes hold 64 eight-byte records.
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x01, kFlashIds, 1, 512), block).Ok());
  struct Bank {
    int bank;
    BYTE first;
    BYTE second;
  };
  // The record index is channel * 8 + CE: channel 2 CE 1 is 17 and channel 3 CE 0 is 24. Chips
  // given no ID read 2C C3, the other part keeps its own bytes, and unfitted positions read zero.
  const Bank banks[] = {{0, 0x2C, 0xC3},  {1, 0x2C, 0xC3},  {8, 0, 0},  {9, 0, 0}, {16, 0, 0},
                        {17, 0x2C, 0xC3}, {24, 0x98, 0x3C}, {25, 0, 0}, {2, 0, 0}, {63, 0, 0}};
  for (const Bank& bank : banks) {
    SCOPED_TRACE(bank.bank);
    EXPECT_EQ(block[bank.bank * 8], bank.first);
    EXPECT_EQ(block[bank.bank * 8 + 1], bank.second);
  }
  EXPECT_EQ(ReadWord(*c, kResponse) & 0xFFFF, 0x6400u);  // done, 100 %
  EXPECT_EQ(ReadWord(*c, kFailCount) & 0xFF, 0u);
  // An empty position answers no parameter page either.
  std::vector<BYTE> page(512);
  // A parameter-page request of 128 dwords with cdw14 0x20 is refused with Invalid Field rather
  // than answered with zeros.
  EXPECT_EQ(Admin(*c, Command(0xFA, 128, 0, 0, 0x81 << 16, 0, (1 << 5) | (0 << 2)), page).Sc(),
            NVME_SC_INVALID_FIELD);
}

TEST_F(ControllerTest, FailedLlfJobLeavesItsFailureWords) {
  auto c = Make("QC1200");
  // Job 0x46 fails with code 0x0402, which lands in the response word's high half; the count byte
  // reads 3 and the three words follow at kFailInfo.
  c->SetLlfFault({sim::nvme::LlfFault::Kind::FailWithCode, 0x0402, {0x00010002, 0x00030004, 7}});
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x46)).Ok());
  now += 60000;
  const DWORD record = ReadWord(*c, kResponse);
  EXPECT_EQ(record >> 16, 0x0402u);
  EXPECT_EQ(ReadWord(*c, kFailCount) & 0xFF, 3u);
  EXPECT_EQ(ReadWord(*c, kFailInfo), 0x00010002u);
  EXPECT_EQ(ReadWord(*c, kFailInfo + 4), 0x00030004u);
  EXPECT_EQ(ReadWord(*c, kFailInfo + 8), 7u);
}

TEST_F(ControllerTest, FailureWordsStopAtTheCountRegistersByte) {
  auto c = Make("QC1200");
  // 300 words are offered, but the count is one byte, so only words 0 to 254 are kept, the last at
  // kFailInfo + 1016.
  std::vector<DWORD> words(300);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<DWORD>(i);
  c->SetLlfFault({sim::nvme::LlfFault::Kind::FailWithCode, 0x0100, words});
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x45)).Ok());
  now += 60000;
  EXPECT_EQ(ReadWord(*c, kFailCount) & 0xFF, 255u);
  EXPECT_EQ(ReadWord(*c, kFailInfo + 4 * 254), 254u);
}

// Stages `image` at the family's staging address with a loader in RAM.
void Stage(Controller& c, const std::vector<BYTE>& image) {
  // The loader goes into RAM before the image; without it the job is refused, as the NoLoaderInRam
  // case shows.
  ASSERT_TRUE(c.WriteMemory(kLoader, Pattern(512, 1)));
  ASSERT_TRUE(c.WriteMemory(kQc1200Staging, image));
}

TEST_F(ControllerTest, DlSpiLoaderCopiesTheStagedImageIntoTheNor) {
  auto c = Make("QC1200");
  const std::vector<BYTE> image = Pattern(0x1000, 9);
  Stage(*c, image);
  // The parameter is the image length in words: 0x1000 bytes gives 0x400.
  const WORD words = static_cast<WORD>(image.size() / 4);
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x47, 0, words)).Ok());
  std::vector<BYTE> nor(image.size());
  ASSERT_TRUE(c->ReadMemory(0xBFC40000, nor));
  // Until the clock moves the NOR still differs, and the response's low byte reads 1.
  EXPECT_NE(nor, image);  // not before the loader is done
  EXPECT_EQ(ReadWord(*c, kResponse) & 0xFF, 1u);
  now += 3000;
  ASSERT_TRUE(c->ReadMemory(0xBFC40000, nor));
  EXPECT_EQ(nor, image);
  EXPECT_EQ(ReadWord(*c, kResponse) & 0xFFFF, 0x6400u);
  std::vector<BYTE> after(4);
  // The word just past the image stays erased.
  ASSERT_TRUE(c->ReadMemory(0xBFC40000 + static_cast<DWORD>(image.size()), after));
  EXPECT_EQ(Le32(after, 0), 0xFFFFFFFFu);  // the words counted, no more
}

TEST_F(ControllerTest, LlfInitOfTheBanka1LoaderCopiesNothing) {
  auto c = Make("QC1200");
  Stage(*c, Pattern(0x200, 3));
  // Neither 0xFFFF nor 0xEEEE is taken as a word count, and the NOR stays erased.
  for (const WORD parameter : {WORD{0xFFFF}, WORD{0xEEEE}}) {
    ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x47, 0, parameter)).Ok());
    now += 3000;
    (void)ReadWord(*c, kResponse);
    EXPECT_EQ(ReadWord(*c, 0xBFC40000), 0xFFFFFFFFu) << parameter;
  }
}

// One refused download: the family, whether a loader is placed in RAM first, whether sub 0x05
// locks the NOR first, and the status expected.
struct Refusal {
  const char* name;
  const char* family;
  bool loader;
  bool locked;
  BYTE sc;
};

TEST_F(ControllerTest, DlSpiLoaderRefusals) {
  const Refusal cases[] = {
      {"NorLocked", "QC1200", true, true, NVME_SC_INVALID_FIELD},
      {"NoLoaderInRam", "QC1200", false, false, NVME_SC_CMD_SEQ_ERROR},
  };
  for (const Refusal& each : cases) {
    SCOPED_TRACE(each.name);
    auto c = Make(each.family);
    if (each.loader) {
      ASSERT_TRUE(c->WriteMemory(kLoader, Pattern(512, 1)));
    }
    if (each.locked) {
      ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x05, 0, 255)).Ok());
    }
    // 0x80 asks for 128 words; a new job 0x50 then starting shows the refusal left nothing
    // running.
    EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x47, 0, 0x80)).Sc(), each.sc);
    EXPECT_TRUE(Admin(*c, Vendor(0xFC, 0x50, 0, 0xFFFF)).Ok());  // no job was left running
    now += 5000;
    EXPECT_EQ(ReadWord(*c, 0xBFC40000), 0xFFFFFFFFu);
  }
}

// QC1100 has no staging buffer, so the same word count leaves the NOR untouched and the job still
// reaches 100 %.
TEST_F(ControllerTest, AWordCountInitWithoutAStagingBufferIsAPlainInit) {
  auto c = Make("QC1100");
  ASSERT_TRUE(c->WriteMemory(kLoader, Pattern(512, 1)));
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x47, 0, 0x80)).Ok());
  now += 5000;
  (void)ReadWord(*c, kResponse);
  EXPECT_EQ(ReadWord(*c, kResponse) & 0xFFFF, 0x6400u);  // done, 100 %
  EXPECT_EQ(ReadWord(*c, 0xBFC40000), 0xFFFFFFFFu);
}

TEST_F(ControllerTest, DlSpiJobThatFailsCopiesNothing) {
  auto c = Make("QC1200");
  Stage(*c, Pattern(0x200, 5));
  // The failure code with no words reaches the response's high half, and nothing is copied.
  c->SetLlfFault({sim::nvme::LlfFault::Kind::FailWithCode, 0xFF01, {}});
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x47, 0, 0x80)).Ok());
  now += 5000;
  EXPECT_EQ(ReadWord(*c, kResponse) >> 16, 0xFF01u);
  EXPECT_EQ(ReadWord(*c, 0xBFC40000), 0xFFFFFFFFu);
}

TEST_F(ControllerTest, DlSpiJobRunsOnInAnotherProcess) {
  // The first controller is destroyed before the clock moves; a second one over the same state
  // folder finds the copy finished.
  test_support::TempFolder folder("dl-spi-state");
  const std::vector<BYTE> image = Pattern(0x400, 11);
  {
    auto c = Make("QC1200", folder.Path());
    Stage(*c, image);
    ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x47, 0, 0x100)).Ok());
  }
  now += 3000;
  auto later = Make("QC1200", folder.Path());
  std::vector<BYTE> nor(image.size());
  ASSERT_TRUE(later->ReadMemory(0xBFC40000, nor));
  EXPECT_EQ(nor, image);
}

void TaggedSpiCode(ControllerConfig& config) { config.spiVersionTag = 0x23; }

TEST_F(ControllerTest, SpiVersionTagOverlaysTheSpiCodesView) {
  auto c = Make("QC1200", {}, TaggedSpiCode);
  // Writes to the tag are dropped, so it still reads 0x23.
  EXPECT_EQ(ReadWord(*c, kSpiVersionTag), 0x23u);
  std::vector<BYTE> value{1, 2, 3, 4};
  ASSERT_TRUE(c->WriteMemory(kSpiVersionTag, value));  // read-only: dropped
  EXPECT_EQ(ReadWord(*c, kSpiVersionTag), 0x23u);
  // A block over the word: the tag in its place, the NOR around it.
  std::vector<BYTE> sector(512);
  // The block covers 0xA003FE00 to 0xA003FFFF; the tag sits at offset 0x1D0 (0xFFD0 - 0xFE00), the
  // words beside it read erased, and the last word reads 0xAA55AA55. The NOR word at 0xBFC7FFD0 is
  // still erased, so the tag shows only in this view.
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x01, 0xA003FE00, 1, 512), sector).Ok());
  EXPECT_EQ(Le32(sector, 0x1D0), 0x23u);
  EXPECT_EQ(Le32(sector, 0x1CC), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(sector, 0x1D4), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(sector, 0x1FC), 0xAA55AA55u);
  // The NOR below keeps its own byte there.
  EXPECT_EQ(ReadWord(*c, 0xBFC7FFD0), 0xFFFFFFFFu);
}

TEST_F(ControllerTest, SpiControlWordStartsAtItsPowerOnValue) {
  auto c = Make("QC1200");
  // A write holds until PowerCycle, which puts 0x1C back.
  EXPECT_EQ(ReadWord(*c, kSpiControl), 0x1Cu);
  std::vector<BYTE> value{0x12, 0, 0, 0};
  ASSERT_TRUE(c->WriteMemory(kSpiControl, value));
  EXPECT_EQ(ReadWord(*c, kSpiControl), 0x12u);
  c->PowerCycle();
  EXPECT_EQ(ReadWord(*c, kSpiControl), 0x1Cu);
}

// Efuse word 4 holds 0x00018A25 and word 0 holds 0x01.
void FlashTypeBurnt(ControllerConfig& config) { config.efuse = {{4, 0x00018A25}, {0, 0x01}}; }

TEST_F(ControllerTest, FactoryEfuseWordsReadThroughTheSelectRegister) {
  auto c = Make("QC1100", {}, FlashTypeBurnt);
  DWORD assembled = 0;
  for (DWORD round = 0; round < 4; ++round) {
    std::vector<BYTE> select(4);
    // Round 0 writes 0x3E11 and round 3 writes 0x3E1D. Bits 16 to 23 of each read give the next
    // byte, lowest first, so 25 8A 01 00 assemble 0x00018A25.
    PutLe32(select, 0, (((4 + round) * 4) & 0x7C) | 0x3E01);
    ASSERT_TRUE(c->WriteMemory(0xFF501144, select));
    assembled |= ((ReadWord(*c, 0xFF501144) >> 16) & 0xFF) << (8 * round);
  }
  EXPECT_EQ(assembled, 0x00018A25u);
}

}  // namespace
}  // namespace nvme_test
