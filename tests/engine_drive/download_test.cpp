// Downloads into a drive through the facade: the banka1 loader with its
// trailer, the configuration image with the drive's fields, the FC tables,
// the SPI code by the host and by the DL-SPI loader, and the SPI control
// sequence; the controller's bytes afterwards, the result texts and the
// commands in the order the controller received them.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "Banka1AddressTrailer.h"
#include "DriveSession.h"
#include "fast_clock.h"
#include "flash_test_support.h"
#include "platform/path_map.h"
#include "sim/nvme/controller.h"

namespace drive_test {
namespace {

constexpr DWORD kVendorLlf = 0xFC;
constexpr DWORD kEraseNorSub = 0x00;
constexpr DWORD kLlfInitSub = 0x47;
constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kSettingsSector = 0xBFC7FE00;
constexpr DWORD kQc1200Staging = 0xA8000000;
constexpr DWORD kLoaderAddress = 0x80100000;
constexpr DWORD kSpiControl = 0xFF501058;

std::string Narrow(const wchar_t* text) { return platform::ToUtf8(text); }

std::vector<BYTE> Joined(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A banka1 image of `length` bytes with a trailer at `at` (none when
// negative) naming the four addresses.
std::vector<BYTE> Banka1Image(std::size_t length, long at, DWORD endTag = kBanka1TrailerTag) {
  std::vector<BYTE> image = Pattern(length, 5);
  if (at < 0) return image;
  const Banka1AddressTrailer trailer{kBanka1TrailerTag, 0x8021A000, 0x80120000,
                                     0x8011E000,        0x80130000, endTag};
  std::memcpy(image.data() + at, &trailer, sizeof(trailer));
  return image;
}

class DownloadTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    savedModule_ = platform::ModuleFileName();
    platform::SetModuleFileName(L"T:\\prog\\Flashwright.exe");
  }
  void TearDown() override {
    platform::SetModuleFileName(savedModule_);
    DriveTest::TearDown();
  }

  void WriteBytes(const std::string& relative, const std::vector<BYTE>& bytes) const {
    WriteFile(relative, std::string(bytes.begin(), bytes.end()));
  }
  std::string Message() { return Narrow(Operation().m_szMessage); }
  // The block commands since the mark as "w"/"r" and the address.
  std::vector<std::pair<char, DWORD>> BlockCommands() const {
    std::vector<std::pair<char, DWORD>> blocks;
    for (const VendorCommand& command : VendorCommands()) {
      if (command.sub != kBlockSub) continue;
      if (command.opcode == kVendorWrite) blocks.emplace_back('w', command.cdw12);
      if (command.opcode == kVendorRead) blocks.emplace_back('r', command.cdw12);
    }
    return blocks;
  }
  // Each piece written and then read back, in address order.
  static std::vector<std::pair<char, DWORD>> VerifiedPieces(DWORD address, int pieces) {
    std::vector<std::pair<char, DWORD>> blocks;
    for (int i = 0; i < pieces; ++i) {
      blocks.emplace_back('w', address + 512 * i);
      blocks.emplace_back('r', address + 512 * i);
    }
    return blocks;
  }

 private:
  std::wstring savedModule_;
};

// ---- banka1 ----

struct TrailerCase {
  const char* name;
  std::size_t length;
  long trailerAt;  // -1: none
  DWORD setting;   // ADDRESS_IN_BANK1_LLF
  DWORD endTag;
  bool taken;       // the trailer's addresses replace the members
  const char* log;  // a line of ReadAddressFromBuf, or nullptr
};

TEST_F(DownloadTest, Banka1GoesWhereItsTrailerSaysOrWhereTheObjectHadIt) {
  const TrailerCase cases[] = {
      {"AtTheEnd", 1000, 976, 0, kBanka1TrailerTag, true,
       "Addr: 0x80120000 0x8011e000 0x8021a000 0x80130000"},
      {"AtTheSetting", 1000, 100, 100, kBanka1TrailerTag, true, nullptr},
      {"SettingPointsElsewhere", 1000, 976, 100, kBanka1TrailerTag, false, nullptr},
      {"WrongSecondTag", 1000, 976, 0, 0x42656567, false, "Tag in banka1 0x42656566 0x42656567"},
      // A trailer that would reach past the file's end is none.
      {"SettingPastTheEnd", 1000, -1, 990, kBanka1TrailerTag, false,
       "No trailer inside the image of 1000 bytes (setting 990)"},
      {"FileShorterThanATrailer", 20, -1, 0, kBanka1TrailerTag, false,
       "No trailer inside the image of 20 bytes (setting 0)"},
  };
  for (const TrailerCase& each : cases) {
    SCOPED_TRACE(each.name);
    const std::vector<BYTE> image = Banka1Image(each.length, each.trailerAt, each.endTag);
    WriteBytes("pkg/banka1_llf.ram", image);
    BindNvme(kChipsDrive);
    UseQc1100Addresses();
    Operation().m_dwFcTableAddress = 0x8011F000;
    Operation().m_nAddressInBank1Llf = each.setting;
    Operation().m_nStep = 3;
    EXPECT_EQ(Operation().DownloadBanka1(), 1);
    EXPECT_EQ(Message(), "-- Step 03 -- Download banka1  -> Pass");
    const DWORD at = each.taken ? 0x80120000 : kQc1100Banka1;
    EXPECT_EQ(Operation().m_dwBanka1Address, at);
    EXPECT_EQ(Operation().m_dwConfigAddress, each.taken ? 0x8021A000 : kQc1100Config);
    EXPECT_EQ(Operation().m_dwFcTableAddress, each.taken ? 0x8011E000 : 0x8011F000);
    EXPECT_EQ(Operation().m_dwBankImageAddress, each.taken ? 0x80130000 : kQc1100BankImage);
    const int pieces = static_cast<int>((each.length + 511) / 512);
    EXPECT_EQ(BlockCommands(), VerifiedPieces(at, pieces));
    EXPECT_EQ(Memory(at, 512 * pieces),
              Joined(image, std::vector<BYTE>(512 * pieces - each.length, 0)));
    if (each.log != nullptr) {
      EXPECT_TRUE(
          Logged(std::string("MPTestOperation::ReadAddressFromBuf -> [DUT 0] ") + each.log + "\n"));
    }
  }
}

struct PieceFault {
  const char* name;
  nlohmann::json fault;  // null: none
  DWORD banka1;          // where the object loads it
  const char* text;
  std::size_t blocks;  // block commands sent, the failing one included
};

TEST_F(DownloadTest, ABanka1PieceThatFailsNamesItsAddress) {
  const PieceFault cases[] = {
      {"Write",
       {{"kind", "nvme_status"}, {"nvme_opcode", "0xFB"}, {"sct", 0}, {"sc", 2}, {"nth", 2}},
       kQc1100Banka1,
       "-- Step 03 -- Download banka1  -> Write block(0x80100200) fail",
       3},
      {"Read",
       {{"kind", "nvme_status"}, {"nvme_opcode", "0xFA"}, {"sct", 0}, {"sc", 2}, {"nth", 1}},
       kQc1100Banka1,
       "-- Step 03 -- Download banka1  -> Read block(0x80100000) fail",
       2},
      // The strap and chip registers keep their values: the piece reads back
      // different.
      {"Compare", nullptr, 0xFF501000,
       "-- Step 03 -- Download banka1  -> Compare block(0xff501000) fail", 2},
  };
  // The compare case's first piece lands on the controller's registers,
  // the efuse's among them. Its word on the efuse's select register stays
  // idle: a program there would burn whatever the efuse's data register
  // holds, which nothing undoes.
  constexpr DWORD kEfuseSelectAt = 0x144;
  std::vector<BYTE> image = Banka1Image(1000, -1);
  std::fill_n(image.begin() + kEfuseSelectAt, 4, BYTE{0});
  WriteBytes("pkg/banka1_llf.ram", image);
  // The other registers it lands on, put back for the tests after (the
  // select, a command, is left idle).
  std::vector<BYTE> registers(1024);
  ASSERT_TRUE(ControllerOf(kChipsDrive).ReadMemory(0xFF501000, registers));
  for (const PieceFault& each : cases) {
    SCOPED_TRACE(each.name);
    BindNvme(kChipsDrive);
    UseQc1100Addresses();
    Operation().m_dwBanka1Address = each.banka1;
    Operation().m_nStep = 3;
    if (!each.fault.is_null()) AddFault(each.fault);
    EXPECT_EQ(Operation().DownloadBanka1(), 0);
    EXPECT_EQ(Message(), each.text);
    EXPECT_EQ(BlockCommands().size(), each.blocks);
    sim::Machine::Current().GetFaults().Clear();
  }
  const std::span<const BYTE> all(registers);
  EXPECT_TRUE(ControllerOf(kChipsDrive).WriteMemory(0xFF501000, all.first(kEfuseSelectAt)));
  EXPECT_TRUE(ControllerOf(kChipsDrive)
                  .WriteMemory(0xFF501000 + kEfuseSelectAt + 4, all.subspan(kEfuseSelectAt + 4)));
}

TEST_F(DownloadTest, Banka1WithoutItsFileSendsNothing) {
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  Operation().m_nStep = 3;
  EXPECT_EQ(Operation().DownloadBanka1(), 0);
  EXPECT_EQ(Message(),
            "-- Step 03 -- Download banka1  -> Check file(T:\\pkg\\banka1_llf.ram) fail");
  EXPECT_TRUE(VendorCommands().empty());
}

TEST_F(DownloadTest, TheUnlockImageIsTheOneOfTheSpiVersionAndKeepsTheAddresses) {
  // A valid trailer: the unlock image and a given file never read it.
  const std::vector<BYTE> image = Banka1Image(600, 576);
  WriteBytes("pkg/unlock_spi_35.ram", image);
  BindNvme(kSpiLoaderDrive);
  UseQc1100Addresses();
  Operation().m_nStep = 3;
  EXPECT_EQ(Operation().DownloadBanka1ForUnlockSpi(), 1);
  EXPECT_EQ(Message(), "-- Step 03 -- Download banka1  -> Pass");
  EXPECT_EQ(Operation().m_dwBanka1Address, kQc1100Banka1);
  EXPECT_EQ(Memory(kQc1100Banka1, 1024), Joined(image, std::vector<BYTE>(424, 0)));
  EXPECT_TRUE(Logged("MPTestOperation::GetSpiVersionTag -> [DUT 0] Get spi version tag: 0x23\n"));
  EXPECT_TRUE(
      Logged("MPTestOperation::DownloadBanka1ForUnlockSpi -> [DUT 0] File path: "
             "T:\\pkg\\unlock_spi_35.ram\n"));
  const auto commands = VendorCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), (VendorCommand{kVendorRead, kRegisterSub, 0xA003FFD0, 4, true}));

  // A drive of another version has no image in the package.
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  Operation().m_nStep = 3;
  EXPECT_EQ(Operation().DownloadBanka1ForUnlockSpi(), 0);
  EXPECT_EQ(Message(),
            "-- Step 03 -- Download banka1  -> Check file(T:\\pkg\\unlock_spi_0.ram) fail");

  // A file of any path, the trailer left alone.
  WriteBytes("other/loader.ram", image);
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  Operation().m_nStep = 7;
  EXPECT_EQ(Operation().DownloadBanka1File(L"T:\\other\\loader.ram"), 1);
  EXPECT_EQ(Message(), "-- Step 07 -- Download banka1  -> Pass");
  EXPECT_EQ(Operation().m_dwConfigAddress, kQc1100Config);
  EXPECT_EQ(BlockCommands(), VerifiedPieces(kQc1100Banka1, 2));
}

TEST_F(DownloadTest, DownloadFileSetsNoTextAndStopsAtItsFirstFault) {
  const std::vector<BYTE> image = Pattern(1300, 9);
  WriteBytes("pkg/any.bin", image);
  BindNvme(kChipsDrive);
  {
    const DriveSession session(&Drive());
    EXPECT_EQ(Operation().DownloadFile(0x80140000, L"T:\\pkg\\any.bin"), 1);
    EXPECT_EQ(Operation().DownloadFile(0x80140000, L"T:\\pkg\\none.bin"), 0);
    EXPECT_EQ(Operation().DownloadFile(0xFF501000, L"T:\\pkg\\any.bin"), 0);
  }
  EXPECT_EQ(Memory(0x80140000, 1536), Joined(image, std::vector<BYTE>(236, 0)));
  EXPECT_EQ(Operation().m_szMessage[0], L'\0');
  auto expected = VerifiedPieces(0x80140000, 3);
  expected.emplace_back('w', 0xFF501000);
  expected.emplace_back('r', 0xFF501000);
  EXPECT_EQ(BlockCommands(), expected);
}

// ---- files beyond what their target takes ----

struct HugeFile {
  const char* name;
  const char* file;
  std::uintmax_t length;  // of a sparse file
  BOOL (*run)(MPTestOperation&);
  const char* text;
};

// A file of 4 GiB and more is measured whole: its low 32 bits would send
// the image cut short and pass, or round up to nothing and overflow the
// buffer read into. Each is refused with its step's file-read text before
// any command, and so are FC tables beyond the int their writes count in.
TEST_F(DownloadTest, FilesBeyondWhatTheirTargetTakesSendNothing) {
  // Steps that ran anyway would poll for seconds of machine time.
  const test_support::FastClock fast(1000.0);
  constexpr std::uintmax_t kFourGiB = 0x100000000;
  const HugeFile cases[] = {
      {"banka1", "pkg/banka1_llf.ram", kFourGiB + 512,
       [](MPTestOperation& o) { return o.DownloadBanka1(); },
       "-- Step 00 -- Download banka1  -> Get data from file(T:\\pkg\\banka1_llf.ram) fail"},
      {"configuration", "prog/config.bin", kFourGiB + 0x1000,
       [](MPTestOperation& o) { return o.DownloadConfig(); },
       "-- Step 00 -- Load Configure File  -> Get data from file(T:\\prog\\config.bin) fail"},
      {"FC table", "pkg/seed_table.bin", kFourGiB + 200,
       [](MPTestOperation& o) { return o.DownloadFcTable(); },
       "-- Step 00 -- Download FC Table  -> Get data from file(T:\\pkg\\seed_table.bin) fail"},
      {"SPI image", "pkg/fw.bin", kFourGiB + 1000,
       [](MPTestOperation& o) { return o.DownloadSpi(); },
       "-- Step 00 -- Download Spi  -> Get data from file(T:\\pkg\\fw.bin) fail"},
      {"SPI image by the loader", "pkg/fw.bin", kFourGiB + 1000,
       [](MPTestOperation& o) { return o.DownloadSpiNew(); },
       "-- Step 00 -- Download Spi  -> Get data from file(T:\\pkg\\fw.bin) fail"},
      {"bank image", "pkg/nvme_bank_dram_pm.ram", kFourGiB + 512,
       [](MPTestOperation& o) { return o.DoLlf(); },
       "-- Step 00 -- Do LLF  -> Get data from file(T:\\pkg\\nvme_bank_dram_pm.ram) fail"},
      {"a file of any path", "pkg/any.bin", kFourGiB + 1300,
       [](MPTestOperation& o) {
         const DriveSession session(o.m_pSsd);
         return o.DownloadFile(0x80140000, L"T:\\pkg\\any.bin");
       },
       ""},
      {"FC table beyond an int", "pkg/parser_table.bin", 0x7FFFFE01,
       [](MPTestOperation& o) { return o.DownloadFcTable(); },
       "-- Step 00 -- Download FC Table  -> Get data from file(T:\\pkg\\parser_table.bin) fail"},
      // Its length rounded up to 512 bytes would wrap to 0.
      {"bank image rounding to nothing", "pkg/nvme_bank_dram_pm.ram", 0xFFFFFE01,
       [](MPTestOperation& o) { return o.DoLlf(); },
       "-- Step 00 -- Do LLF  -> Get data from file(T:\\pkg\\nvme_bank_dram_pm.ram) fail"},
  };
  for (const HugeFile& each : cases) {
    SCOPED_TRACE(each.name);
    WriteBytes("pkg/banka1_llf.ram", Banka1Image(600, -1));
    WriteBytes("prog/config.bin", Pattern(0x1000, 3));
    for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                              "parser_sequencer_index_table.bin", "seed_table.bin"}) {
      WriteBytes(std::string("pkg/") + table, Pattern(200, 7));
    }
    WriteBytes("pkg/dlspi.ram", Pattern(600));
    WriteSparseFile(each.file, each.length, "\x5A");
    BindNvme(kSpiLoaderDrive);
    UseQc1100Addresses();
    Operation().m_strFwFileName = L"fw.bin";
    Operation().m_strDlSpiLoaderPath = L"T:\\pkg\\dlspi.ram";
    Operation().m_dwDlSpiLoaderAddress = kLoaderAddress;
    Operation().m_dwSpiStagingAddress = kQc1200Staging;
    Operation().m_dwFcTableAddress = 0x8011E000;
    EXPECT_EQ(each.run(Operation()), 0);
    EXPECT_EQ(Message(), each.text);
    EXPECT_TRUE(VendorCommands().empty());
    std::filesystem::remove(Folder() / each.file);
  }
}

// ---- configuration image ----

struct ConfigCase {
  const char* name;
  std::vector<std::string> settings;  // [TEST_PARAMETER] lines of the configuration
  BOOL llfInfoValid;
  bool modelWritten;
};

TEST_F(DownloadTest, TheConfigurationImageCarriesTheDrivesFields) {
  const ConfigCase cases[] = {
      {"InheritedFromAValidDrive", {}, 1, false},
      {"NoLlfInformation", {}, 0, true},
      {"InheritOff", {"MODEL_NAME_INHERIT=0"}, 1, true},
      {"InheritOn", {"MODEL_NAME_INHERIT=1"}, 1, false},
  };
  const std::vector<BYTE> image = Pattern(0xD00, 11);
  WriteBytes("prog/config.bin", image);
  for (const ConfigCase& each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<std::string> lines = {"[FW_SECTION]",
                                      "0xCA2_1_SmartInfo=0x12",
                                      "0xCA4_1_FW_Feature_Setting=0x34",
                                      "0xCAC_1_SmartInfo1=0x56",
                                      "0xCF1_1_NormalCapacityOP=0x07",
                                      "0xCFE_2_RemapProPerBankSize=0x5678",
                                      "[TEST_PARAMETER]"};
    lines.insert(lines.end(), each.settings.begin(), each.settings.end());
    LoadConfig(lines);
    SetRegistryText(L"SerialNum", L"SN0042");
    SetRegistryText(L"ModeName", L"QRX DRIVE");
    BindNvme(kChipsDrive);
    UseQc1100Addresses();
    Drive().m_bLlfInfoValid = each.llfInfoValid;
    Operation().m_worldWideName[0] = 0x50;
    Operation().m_worldWideName[7] = 0x07;
    Operation().m_nStep = 1;
    EXPECT_EQ(Operation().DownloadConfig(), 1);
    EXPECT_EQ(Message(), "-- Step 01 -- Load Configure File  -> Pass");

    std::vector<BYTE> expected = image;
    auto put = [&](std::size_t at, const std::string& bytes) {
      std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<long>(at));
    };
    if (each.modelWritten) put(0x10, "QRX DRIVE" + std::string(39, ' '));
    put(0x40, "SN0042" + std::string(18, ' '));
    put(0x68, std::string("\x50\0\0\0\0\0\0\x07", 8));
    put(0xCA2, "\x12");
    put(0xCA4, "\x34");
    put(0xCAC, "\x56");
    put(0xCF1, "\x07");
    put(0xCFE, "\x78\x56");
    EXPECT_EQ(Memory(kQc1100Config, 0xE00), Joined(expected, std::vector<BYTE>(0x100, 0)));
    EXPECT_EQ(BlockCommands(), VerifiedPieces(kQc1100Config, 7));
  }
}

TEST_F(DownloadTest, AConfigurationImageTooShortForItsFieldsSendsNothing) {
  WriteBytes("prog/config.bin", Pattern(0xCFF));
  BindNvme(kChipsDrive);
  UseQc1100Addresses();
  Operation().m_nStep = 1;
  EXPECT_EQ(Operation().DownloadConfig(), 0);
  EXPECT_EQ(Message(),
            "-- Step 01 -- Load Configure File  -> Get data from file(T:\\prog\\config.bin) fail");
  EXPECT_TRUE(VendorCommands().empty());
  std::filesystem::remove(Folder() / "prog/config.bin");
  EXPECT_EQ(Operation().DownloadConfig(), 0);
  EXPECT_EQ(Message(),
            "-- Step 01 -- Load Configure File  -> Check file(T:\\prog\\config.bin) fail");
}

// ---- FC tables ----

struct FcCase {
  const char* name;
  std::vector<std::size_t> lengths;  // parser, sequencer, index, seed; 0: missing
  nlohmann::json fault;              // null: none
  const char* text;
  std::vector<DWORD> writes;  // offsets from the FC table address
};

TEST_F(DownloadTest, FcTablesFollowEachOtherAndTheIndexTableHasOneBlock) {
  constexpr DWORD kFc = 0x8011E000;
  const FcCase cases[] = {
      {"AllFour",
       {1000, 600, 300, 200},
       nullptr,
       "-- Step 05 -- Download FC Table  -> Pass",
       {0, 512, 1000, 1512, 1600, 2112}},
      {"IndexOfAWholeBlock",
       {512, 512, 512, 512},
       nullptr,
       "-- Step 05 -- Download FC Table  -> Pass",
       {0, 512, 1024, 1536}},
      // Tables one byte into a block: each padded to the block's end.
      {"OneByteIntoABlock",
       {513, 1025, 300, 1},
       nullptr,
       "-- Step 05 -- Download FC Table  -> Pass",
       {0, 512, 513, 1025, 1537, 1538, 2050}},
      {"IndexOverItsBlock",
       {1000, 600, 513, 200},
       nullptr,
       "-- Step 05 -- Download FC Table  ->Download index tables fail.",
       {}},
      {"NoSeed",
       {1000, 600, 300, 0},
       nullptr,
       "-- Step 05 -- Download FC Table  -> Check file(T:\\pkg\\seed_table.bin) fail",
       {}},
      // The fourth block write is the sequencer table's second piece.
      {"SequencerWriteFails",
       {1000, 600, 300, 200},
       {{"kind", "nvme_status"}, {"nvme_opcode", "0xFB"}, {"sct", 0}, {"sc", 2}, {"nth", 4}},
       "-- Step 05 -- Download FC Table  ->Download sequencer tables fail.",
       {0, 512, 1000, 1512}},
  };
  const char* files[] = {"parser_table.bin", "sequencer_table.bin",
                         "parser_sequencer_index_table.bin", "seed_table.bin"};
  for (const FcCase& each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<std::vector<BYTE>> tables;
    for (int i = 0; i < 4; ++i) {
      std::filesystem::remove(Folder() / "pkg" / files[i]);
      tables.push_back(Pattern(each.lengths[i], static_cast<BYTE>(40 * i + 1)));
      if (each.lengths[i] != 0) WriteBytes(std::string("pkg/") + files[i], tables.back());
    }
    BindNvme(kChipsDrive);
    Operation().m_dwFcTableAddress = kFc;
    Operation().m_nStep = 5;
    if (!each.fault.is_null()) AddFault(each.fault);
    const BOOL passed = Operation().DownloadFcTable();
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Message(), each.text);
    std::vector<DWORD> writes;
    for (const auto& [kind, address] : BlockCommands()) {
      if (kind == 'w') writes.push_back(address - kFc);
    }
    EXPECT_EQ(writes, each.writes);
    if (!passed) continue;
    // Each table from where the one before ended, every last piece filled
    // with zeros; the seed table one block after the index table's start.
    const std::size_t seedAt = each.lengths[0] + each.lengths[1] + 512;
    std::vector<BYTE> expected = Joined(Joined(tables[0], tables[1]), tables[2]);
    expected.resize(seedAt, 0);
    expected = Joined(expected, tables[3]);
    expected.resize(seedAt + (each.lengths[3] + 511) / 512 * 512, 0);
    EXPECT_EQ(Memory(kFc, static_cast<DWORD>(expected.size())), expected);
  }
}

// ---- SPI code by the host ----

TEST_F(DownloadTest, DownloadSpiWritesTheWindowAndTagsTheSettingsSector) {
  const std::vector<BYTE> image = Pattern(1000, 21);
  WriteBytes("pkg/fw.bin", image);
  BindNvme(kRomChipsDrive);
  Operation().m_strFwFileName = L"fw.bin";
  Operation().m_nStep = 4;
  ASSERT_EQ(Operation().DownloadSpi(), 1);
  EXPECT_EQ(Message(), "-- Step 04 -- Download Spi  -> Pass");
  EXPECT_EQ(Memory(kSpiWindow, 1024), Joined(image, std::vector<BYTE>(24, 0)));
  // The erased NOR reads 0xFF; the tag ends the sector.
  std::vector<BYTE> sector(512, 0xFF);
  std::copy_n(std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}.begin(), 4, sector.begin() + 508);
  EXPECT_EQ(Memory(kSettingsSector, 512), sector);
  const auto commands = VendorCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), (VendorCommand{kVendorLlf, kEraseNorSub, 0, 0, true}));
  auto expected = VerifiedPieces(kSpiWindow, 2);
  expected.emplace_back('r', kSettingsSector);
  expected.emplace_back('w', kSettingsSector);
  expected.emplace_back('r', kSettingsSector);
  EXPECT_EQ(BlockCommands(), expected);
}

TEST_F(DownloadTest, AnNorThatWillNotEraseEndsTheStep) {
  WriteBytes("pkg/fw.bin", Pattern(1000));
  BindNvme(kRomChipsDrive);
  Operation().m_strFwFileName = L"fw.bin";
  Operation().m_nStep = 4;
  AddFault({{"kind", "nvme_status"}, {"nvme_opcode", "0xFC"}, {"sct", 0}, {"sc", 2}});
  EXPECT_EQ(Operation().DownloadSpi(), 0);
  EXPECT_EQ(Message(), "-- Step 04 -- Download Spi  -> Erase nor flash fail");
  EXPECT_TRUE(BlockCommands().empty());
}

// ---- SPI code by the DL-SPI loader ----

struct LoaderCase {
  const char* name;
  nlohmann::json fault;   // null: none
  bool norHoldsTheImage;  // the NOR carries the image before the step
  BOOL result;
  const char* text;
  std::size_t inits;
};

TEST_F(DownloadTest, TheDlSpiLoaderCopiesTheStagedImageIntoTheNor) {
  const std::vector<BYTE> image = Pattern(1000, 33);
  const std::vector<BYTE> loader = Pattern(600, 77);
  const LoaderCase cases[] = {
      {"Completes", nullptr, false, 1, "-- Step 04 -- Download Spi  -> Pass1", 1},
      // Running until the time-out, but the NOR verifies: the outcome that
      // started as success stands.
      {"RunsOnButVerifies",
       {{"kind", "llf_fault"}, {"never_finish", true}},
       true,
       1,
       "-- Step 04 -- Download Spi  -> Pass1",
       1},
      // The NOR does not verify, so the attempt fails; the next start finds
      // the loader still running and is refused, which ends the step.
      {"RunsOn",
       {{"kind", "llf_fault"}, {"never_finish", true}},
       false,
       0,
       "-- Step 04 -- Download Spi  -> Timeout",
       2},
      {"Fails",
       {{"kind", "llf_fault"}, {"error_code", "0x0200"}},
       false,
       0,
       "-- Step 04 -- Download Spi  -> Fail  --  Technical error. ErrorCode: 0x0200",
       1},
  };
  WriteBytes("pkg/fw.bin", image);
  WriteBytes("pkg/dlspi.ram", loader);
  WriteFile("prog/Flashwright.ini", "");  // the program's folder
  for (const LoaderCase& each : cases) {
    SCOPED_TRACE(each.name);
    BindNvme(kSpiLoaderDrive);
    std::vector<BYTE> erased(0x40000, 0xFF);
    if (each.norHoldsTheImage) std::copy(image.begin(), image.end(), erased.begin());
    ASSERT_TRUE(ControllerOf(kSpiLoaderDrive).WriteMemory(kSpiWindow, erased));
    std::filesystem::remove(Folder() / "prog/Dut0_LlfResp.dat");
    Mark();
    if (!each.fault.is_null()) AddFault(each.fault);
    Operation().m_strFwFileName = L"fw.bin";
    Operation().m_strDlSpiLoaderPath = L"T:\\pkg\\dlspi.ram";
    Operation().m_dwDlSpiLoaderAddress = kLoaderAddress;
    Operation().m_dwSpiStagingAddress = kQc1200Staging;
    Operation().m_nLlfInitTimeout = 10000;  // five polls of two seconds
    Operation().m_nStep = 4;
    EXPECT_EQ(Operation().DownloadSpiNew(), each.result);
    EXPECT_EQ(Message(), each.text);
    const auto commands = VendorCommands();
    EXPECT_EQ(AddressesOf(commands, kVendorLlf, kLlfInitSub).size(), each.inits);
    for (const VendorCommand& command : commands) {
      // 1024 bytes: 256 words, low byte first.
      if (command.sub == kLlfInitSub) {
        EXPECT_EQ(command.parameter, 0x0100u);
      }
    }
    // The loader verified into RAM, then the image staged without
    // read-back, before the first start.
    auto expected = VerifiedPieces(kLoaderAddress, 2);
    expected.emplace_back('w', kQc1200Staging);
    expected.emplace_back('w', kQc1200Staging + 512);
    const auto blocks = BlockCommands();
    ASSERT_GE(blocks.size(), expected.size());
    EXPECT_EQ(std::vector(blocks.begin(), blocks.begin() + 6), expected);
    EXPECT_EQ(Memory(kLoaderAddress, 600), loader);
    EXPECT_EQ(Memory(kQc1200Staging, 1000), image);
    if (each.result) {
      EXPECT_EQ(Memory(kSpiWindow, 1000), image);
      EXPECT_EQ(Memory(0xBFC7FFFC, 4), (std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}));
      // Tag read, written; window read back; sector read again.
      EXPECT_EQ(std::vector(blocks.begin() + 6, blocks.end()),
                (std::vector<std::pair<char, DWORD>>{{'r', kSettingsSector},
                                                     {'w', kSettingsSector},
                                                     {'r', kSpiWindow},
                                                     {'r', kSpiWindow + 512},
                                                     {'r', kSettingsSector}}));
    }
    if (std::string(each.name) == "RunsOn") {
      EXPECT_TRUE(Logged("MPTestOperation::DownloadSpiNew -> [DUT 0] Compare spi: 0 fail\n"));
      EXPECT_TRUE(Logged("MPTestOperation::DownloadSpiNew -> [DUT 0] Llf init fail\n"));
    }
    const bool failed = std::string(each.name) == "Fails";
    EXPECT_EQ(std::filesystem::exists(Folder() / "prog/Dut0_LlfResp.dat"), failed);
    if (failed) {
      EXPECT_TRUE(Logged("[FW_INFO] -> [DUT 0] Get error code: 0x0200\n"));
      EXPECT_TRUE(Logged("[FW_INFO] ->  [DUT 0] LLF init get error, resp data:\r\n"));
    }
    sim::Machine::Current().GetFaults().Clear();
  }
}

TEST_F(DownloadTest, DownloadSpiNewWithoutItsLoaderStopsBeforeTheImage) {
  WriteBytes("pkg/fw.bin", Pattern(1000));
  BindNvme(kSpiLoaderDrive);
  Operation().m_strFwFileName = L"fw.bin";
  Operation().m_strDlSpiLoaderPath = L"T:\\pkg\\missing.ram";
  Operation().m_dwDlSpiLoaderAddress = kLoaderAddress;
  Operation().m_dwSpiStagingAddress = kQc1200Staging;
  Operation().m_nStep = 4;
  EXPECT_EQ(Operation().DownloadSpiNew(), 0);
  EXPECT_EQ(Message(), "-- Step 04 -- Download Spi  -> Check file(T:\\pkg\\missing.ram) fail");
  EXPECT_TRUE(VendorCommands().empty());
}

// ---- SPI control ----

struct ControlCase {
  const char* name;
  int failingWrite;  // 0: none
  DWORD left;        // the control word afterwards
  BOOL result;
};

TEST_F(DownloadTest, SpiDownloadPrepareSetsHostModeInThreeWrites) {
  // From the power-on word 0x1C: 0x1E, then 0x12, then 0x10.
  const ControlCase cases[] = {
      {"AllThree", 0, 0x10, 1},
      {"SecondFails", 2, 0x1E, 0},
      {"ThirdFails", 3, 0x12, 0},
  };
  for (const ControlCase& each : cases) {
    SCOPED_TRACE(each.name);
    BindNvme(kRomChipsDrive);
    ASSERT_TRUE(ControllerOf(kRomChipsDrive).WriteMemory(kSpiControl, WordBytes(0x1C)));
    Mark();
    if (each.failingWrite != 0) {
      AddFault({{"kind", "nvme_status"},
                {"nvme_opcode", "0xFB"},
                {"sct", 0},
                {"sc", 2},
                {"nth", each.failingWrite}});
    }
    {
      const DriveSession session(&Drive());
      EXPECT_EQ(Operation().SpiDownloadPrepare(), each.result);
    }
    EXPECT_EQ(WordAt(Memory(kSpiControl, 4), 0), each.left);
    EXPECT_EQ(AddressesOf(VendorCommands(), kVendorRead, kRegisterSub),
              std::vector<DWORD>{kSpiControl});
    EXPECT_EQ(AddressesOf(VendorCommands(), kVendorWrite, kRegisterSub).size(),
              each.failingWrite == 0 ? 3u : static_cast<std::size_t>(each.failingWrite));
    EXPECT_EQ(Operation().m_szMessage[0], L'\0');
    sim::Machine::Current().GetFaults().Clear();
  }
  // The finish gives the SPI back to the controller: bit 1 set again.
  const DriveSession session(&Drive());
  ASSERT_TRUE(ControllerOf(kRomChipsDrive).WriteMemory(kSpiControl, WordBytes(0x10)));
  EXPECT_EQ(Operation().SpiDownloadFinish(), 1);
  EXPECT_EQ(WordAt(Memory(kSpiControl, 4), 0), 0x12u);
}

}  // namespace
}  // namespace drive_test
