// The QC1500 line's own steps and lookups: the flash-ID block's layout and
// the bank map over four channels, the part codes of the system block, the
// padded-ID lookup, the tag clearing by its nibbles, the settings writer and
// the SPI download's refusals, the two-section banka1; families 6 and 9 from
// the factory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "OperationFactory.h"
#include "fast_clock.h"
#include "numbered_blocks.h"
#include "platform/text.h"
#include "qc1500_fixture.h"
#include "sim/machine.h"

namespace qc1500_test {
namespace {

using drive_test::ControllerOf;
using drive_test::WordBytes;

constexpr wchar_t kPart[] = L"2c c3 08 32 ea 30 00 00";
constexpr wchar_t kNone[] = L"00 00 00 00 00 00 00 00";

class StepsTest : public Qc1500Test {
 protected:
  // The map of the spare drive: CEs 0-1 of channel 0, CE 0 of channels 1-3.
  void ExpectTheFourChannelMap(const MPTestOperationQC1500Nvme& op) {
    ASSERT_EQ(op.FlashIdList.GetSize(), 64);
    for (int k = 0; k < 64; ++k) {
      const bool fitted = k == 0 || k == 1 || k == 8 || k == 16 || k == 24;
      EXPECT_EQ(op.FlashIdList[k], fitted ? kPart : kNone) << k;
    }
    EXPECT_EQ(CString(op.m_szValidFlashId), kPart);
    EXPECT_EQ(op.m_nBankCount, 5);
    // Banks across channels 0-3; the empty positions numbered on there first,
    // then across channels 4-7.
    const std::pair<int, int> banks[] = {{0, 0},   {8, 1},   {16, 2},  {24, 3},  {1, 4},
                                         {2, 5},   {9, 6},   {17, 7},  {25, 8},  {3, 9},
                                         {32, 32}, {40, 33}, {56, 35}, {33, 36}, {63, 63}};
    for (const auto& [position, bank] : banks) {
      EXPECT_EQ(op.m_bankMapping[position], bank) << position;
    }
    EXPECT_TRUE(Logged("MPTestOperationQC1500Nvme::ReadFlashIdInfo -> [DUT 00] bank: 8, id: " +
                       std::string("2c c3 08 32 ea 30 00 00\n")));
  }
};

TEST_F(StepsTest, TheFlashIdsOfFourChannelsOfFourCesMakeTheMap) {
  WriteIni("pkg/nand_support_list.ini", {"[VendorList]", "V", "[PropertyName]", "NandID", "MID",
                                         "Note", "VDD1V8", "[V]", "OWN=2c,c3,08,32;MICRON;own;0;"});
  ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
  // The flows' detection and the package path's both map the line's way.
  for (const bool packagePath : {false, true}) {
    SCOPED_TRACE(packagePath ? "package path" : "flash property");
    SetBoot(kSpiDrive, true, false);
    auto& op = Bind(kSpiDrive);
    CString note;
    FlashDetectPending = 1;
    ASSERT_EQ(packagePath ? op.AutoDetectFlashType(&note) : op.DetectFlashProperty(), 1);
    ExpectTheFourChannelMap(op);
  }
}

// The steps that open the drive first send it nothing and fail with their
// text when it cannot be opened.
TEST_F(StepsTest, TheStepsThatCannotOpenTheDriveSendNothing) {
  const struct {
    BOOL (*run)(MPTestOperationQC1500Nvme&);
    const char* text;
  } cases[] = {
      {[](MPTestOperationQC1500Nvme& o) { return o.SwitchToLlfMode(); },
       "-- Step 00 -- Switch To Llf Mode  ->   Open device fail"},
      {[](MPTestOperationQC1500Nvme& o) { return o.DownloadBanka1(); },
       "-- Step 00 -- Download banka1  -> Open device fail"},
      {[](MPTestOperationQC1500Nvme& o) { return o.DownloadSpi(); },
       "-- Step 00 -- Download Spi  -> Open device fail"},
      {[](MPTestOperationQC1500Nvme& o) { return o.DoLlf(); },
       "-- Step 00 -- Do LLF  -> Open device fail"},
  };
  auto& op = Bind(kSpiDrive);
  // A drive that has left the bus cannot be opened.
  Drive().m_devInst = 0;
  Mark();
  for (const auto& each : cases) {
    SCOPED_TRACE(each.text);
    EXPECT_EQ(each.run(op), 0);
    EXPECT_EQ(Text(op), each.text);
  }
  EXPECT_TRUE(VendorCommands().empty());
}

// The line's images move in 4 KiB units: a file of 4 GiB and more, whose
// low 32 bits alone would make a short image that passes, is refused with
// the step's file-read text before any command.
TEST_F(StepsTest, UnitImagesOfFourGiBAndMoreSendNothing) {
  const test_support::FastClock fast(1000.0);
  const struct {
    const char* file;
    BOOL (*run)(MPTestOperationQC1500Nvme&);
    const char* text;
  } cases[] = {
      {"pkg/banka1_llf.ram", [](MPTestOperationQC1500Nvme& o) { return o.DownloadBanka1(); },
       "-- Step 00 -- Download banka1  -> Get data from file(T:\\pkg\\banka1_llf.ram) fail"},
      {"pkg/bank_imem.ram", [](MPTestOperationQC1500Nvme& o) { return o.DoLlf(); },
       "-- Step 00 -- Do LLF  -> Get data from file(T:\\pkg\\bank_imem.ram) fail"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.file);
    WriteSparseFile(each.file, 0x100000000 + 0x1001, "\x5C");
    auto& op = Bind(kSpiDrive);
    Mark();
    EXPECT_EQ(each.run(op), 0);
    EXPECT_EQ(Text(op), each.text);
    EXPECT_TRUE(VendorCommands().empty());
    WritePackage();
  }
  SetBoot(kSpiDrive, true, false);
}

TEST_F(StepsTest, ThePartCodesOfTheLine) {
  const struct {
    DWORD vendor;
    const char* code;
  } cases[] = {{0x2005, "A61B"}, {0x4010, "R74B"},  {0x2013, "R84N"},  {0x4014, "T74B"},
               {0x2015, "R58B"}, {0x6002, "4VSS"},  {0x6004, "5VSS"},  {0x6005, "6VSS"},
               {0x6006, "6VSS"}, {0x6007, "6VSS"},  {0x6008, "6VSS"},  {0x3007, "4V3H"},
               {0x3009, "6V3H"}, {0x300B, "6V3H"},  {0x300A, "5VQH"},  {0x300C, "7V3H"},
               {0x300D, "7V3H"}, {0x7003, "T2GY"},  {0x7002, "T2XY"},  {0x7004, "Q2XY"},
               {0x5011, "4IBS"}, {0x6009, nullptr}, {0x2016, nullptr}, {0x1005, nullptr}};
  for (const auto& each : cases) {
    const char* code = Qc1500PartCode(each.vendor);
    EXPECT_EQ(code == nullptr ? std::string("-") : std::string(code),
              each.code == nullptr ? std::string("-") : std::string(each.code))
        << std::hex << each.vendor;
  }
}

TEST_F(StepsTest, TheSystemBlockIsReadAtItsFixedPlace) {
  SetBoot(kFullDrive, true, true);
  auto& op = Bind(kFullDrive);
  ASSERT_EQ(op.GetSblkInfo(), 1);
  EXPECT_EQ(op.m_nSblkFlashVendor, 0x4013u);
  EXPECT_EQ(std::string(Drive().m_szFlashType), "R84N");
  EXPECT_EQ(op.m_nSblkChNum, 4);
  EXPECT_EQ(op.m_nSblkCeNum, 4);
  EXPECT_EQ(op.m_bSblkInfoValid, 1);
  const auto reads = drive_test::AddressesOf(VendorCommands(), 0xFA, 0x00);
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(reads[0], 0xAD09BC78u);
  EXPECT_EQ(reads[1], 0xAD09BC70u);
  EXPECT_EQ(reads[2], 0xAD09BC50u);
}

TEST_F(StepsTest, APartListedOnlyByThePaddedIdIsFoundThatWay) {
  const struct {
    const char* name;
    const char* row;
    int before;
    int found;
    int padding;
    const wchar_t* keptFor;  // the flash ID the flag is kept for
  } cases[] = {
      {"own ID", "OWN=2c,c3,08,32;MICRON;own;0;", 0, 1, 0, kPart},
      // A flag an earlier lookup left goes: the part needs no OTP settings.
      {"own ID after a padded one", "OWN=2c,c3,08,32;MICRON;own;0;", 1, 1, 0, kPart},
      {"padded ID", "SHIFTED=c3,08,32,ea;MICRON;shifted;0;", 0, 1, 1, kPart},
      // No part: no decision is kept for any flash ID.
      {"neither", "OTHER=98,3c,98,b3;TOSHIBA;other;0;", 1, 0, 0, L""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    WriteIni("pkg/nand_support_list.ini", {"[VendorList]", "V", "[PropertyName]", "NandID", "MID",
                                           "Note", "VDD1V8", "[V]", each.row});
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    auto& op = Bind(kSpiDrive);
    std::wcscpy(op.m_szValidFlashId, kPart);
    op.m_bOtpUpdatePadding = each.before;
    KeepPadding(each.before);
    KeepPaddingFlashId("98 3c 98 b3 76 72 00 00");
    EXPECT_EQ(op.GetFlashIndexList(), each.found);
    EXPECT_EQ(op.m_bOtpUpdatePadding, each.padding);
    // Kept for the LLF part after the power cycle, set or cleared alike.
    EXPECT_EQ(KeptPadding(), std::optional<DWORD>(each.padding));
    EXPECT_EQ(KeptPaddingFlashId(), std::optional<std::string>(platform::ToUtf8(each.keptFor)));
    EXPECT_EQ(NandFlashConfig::CurrentFlashIndex, each.found ? 0 : -1);
  }
}

struct TagCase {
  const char* name;
  DWORD flashType, mapping, rom, tag;
  bool cleared;
};

TEST_F(StepsTest, TheRomCodeClearsTheSettingsOnlyWhenTheyCarryTheirTags) {
  const TagCase cases[] = {
      {"all three nibbles", 0x18A25, 0x1236, 0x4567, 0xFFFFFFFF, true},
      {"the download tag", 0x18A20, 0x1230, 0x4560, 0xAA55AA55, true},
      {"one nibble wrong", 0x18A25, 0x1236, 0x4566, 0xFFFFFFFF, false},
      {"nothing set", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, false},
  };
  SetBoot(kSpiDrive, false, false);  // the ROM code runs
  for (const TagCase& each : cases) {
    SCOPED_TRACE(each.name);
    auto& drive = ControllerOf(kSpiDrive);
    ASSERT_TRUE(drive.WriteMemory(0xBFC7FFE0, WordBytes(each.flashType)));
    ASSERT_TRUE(drive.WriteMemory(0xBFC7FFE4, WordBytes(each.mapping)));
    ASSERT_TRUE(drive.WriteMemory(0xBFC7FFF0, WordBytes(each.rom)));
    ASSERT_TRUE(drive.WriteMemory(0xBFC7FFFC, WordBytes(each.tag)));
    auto& op = Bind(kSpiDrive);
    ASSERT_EQ(op.ClearSpiTag(), 1);
    EXPECT_EQ(Text(op), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Pass");
    // The ROM code's words are looked at in the block's order, tag last;
    // the read-backs of the clearing follow.
    std::vector<std::string> reads;
    for (const std::string& request : RegisterRequests(VendorCommands())) {
      if (request.starts_with("r bfc7")) reads.push_back(request);
    }
    reads.resize(std::min<std::size_t>(reads.size(), 4));
    EXPECT_EQ(reads,
              (std::vector<std::string>{"r bfc7ffe0", "r bfc7ffe4", "r bfc7fff0", "r bfc7fffc"}));
    char line[96];
    std::snprintf(line, sizeof line,
                  "MPTestOperationQC1500Nvme::ClearSpiTag -> 0x%08x 0x%08x 0x%08x 0x%08x\n",
                  static_cast<unsigned>(each.flashType), static_cast<unsigned>(each.mapping),
                  static_cast<unsigned>(each.rom), static_cast<unsigned>(each.tag));
    EXPECT_TRUE(Logged(line));
    const std::vector<DWORD> writes = drive_test::AddressesOf(VendorCommands(), 0xFB, 0x00);
    if (each.cleared) {
      EXPECT_EQ(writes, (std::vector<DWORD>{0xBFC7FFFC, 0xBFC7FFE0, 0xBFC7FFE4, 0xBFC7FFF0}));
      for (const DWORD at : {0xBFC7FFE0u, 0xBFC7FFE4u, 0xBFC7FFF0u, 0xBFC7FFFCu})
        EXPECT_EQ(Word(kSpiDrive, at), 0u);
    } else {
      EXPECT_TRUE(writes.empty());
      EXPECT_EQ(Word(kSpiDrive, 0xBFC7FFE0), each.flashType);
    }
  }
  SetBoot(kSpiDrive, true, false);
}

TEST_F(StepsTest, TheSettingsWritersStopAtTheirFirstFailure) {
  SetBoot(kSpiDrive, false, false);
  // The tag word's write refused: nothing after it is written.
  ASSERT_TRUE(ControllerOf(kSpiDrive).WriteMemory(0xBFC7FFFC, WordBytes(0xAA55AA55)));
  auto& op = Bind(kSpiDrive);
  AddFault({{"kind", "nvme_status"}, {"nvme_opcode", "0xFB"}, {"nth", 1}, {"sct", 0}, {"sc", 2}});
  EXPECT_EQ(op.ClearSpiTag(), 0);
  EXPECT_EQ(Text(op),
            "-- Step 00 -- Clear DL Tag and setting in SPI  -> Write reg(0xbfc7fffc) fail");
  EXPECT_EQ(drive_test::AddressesOf(VendorCommands(), 0xFB, 0x00).size(), 1u);
  sim::Machine::Current().GetFaults().Clear();

  // The settings block that cannot be read is not written: the third read
  // (after the strap and the mode) is the block's.
  auto& writer = Bind(kSpiDrive);
  AddFault({{"kind", "nvme_status"}, {"nvme_opcode", "0xFA"}, {"nth", 3}, {"sct", 0}, {"sc", 2}});
  EXPECT_EQ(writer.WriteSettingToSip(), 0);
  EXPECT_EQ(Text(writer), "-- Step 00 -- Set Flash Type  -> Fail");
  EXPECT_TRUE(drive_test::AddressesOf(VendorCommands(), 0xFB, 0x01).empty());
  sim::Machine::Current().GetFaults().Clear();
  SetBoot(kSpiDrive, true, false);
}

// The line's boot code ends below the settings block, which holds the
// settings words and the tag the steps after it rewrite: the longest that
// fits passes, a byte more is refused before the NOR is erased, on each
// family of the line.
// The two families of the line, each on a drive of its own.
struct LineFamily {
  const char* name;
  const char* drive;
  bool qc1700;
  bool formatted;  // as the machine has it
  DWORD response;  // the LLF response block
};
const LineFamily kLineFamilies[] = {{"Qc1500", kSpiDrive, false, false, kQc1500Response},
                                    {"Qc1700", kQc1700Drive, true, true, kQc1700Response}};

TEST_F(StepsTest, TheLongestSpiImageEndsBelowTheSettingsBlock) {
  constexpr std::size_t kLongest = 0xBFC7FE00 - 0xBFC40000;
  for (const LineFamily& family : kLineFamilies) {
    // The longest first: the refused image then finds its tag.
    for (const std::size_t length : {kLongest, kLongest + 1}) {
      SCOPED_TRACE(std::string(family.name) + " " + std::to_string(length));
      MPTestOperationQC1500Nvme& op =
          family.qc1700 ? Bind<MPTestOperationQC1700Nvme>(family.drive) : Bind(family.drive);
      const std::vector<BYTE> image = test_support::NumberedBlocks(length, 0x11);
      const std::string file = platform::ToUtf8(op.m_strFwFileName.GetString());
      WriteFile("pkg/" + file, std::string(image.begin(), image.end()));
      const BOOL result = op.DownloadSpi();
      if (length > kLongest) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Text(op),
                  "-- Step 00 -- Download Spi  -> Get data from file(T:\\pkg\\" + file + ") fail");
        // No erase, nothing at all reached the drive: the tag stands.
        EXPECT_TRUE(VendorCommands().empty());
        EXPECT_EQ(Word(family.drive, 0xBFC7FFFC), 0xAA55AA55u);
        continue;
      }
      ASSERT_EQ(result, 1) << Text(op);
      EXPECT_EQ(Text(op), "-- Step 00 -- Download Spi  -> Pass");
      EXPECT_EQ(Memory(0xBFC7FC00, 512), std::vector<BYTE>(image.end() - 512, image.end()));
      EXPECT_EQ(Word(family.drive, 0xBFC7FFFC), 0xAA55AA55u);
    }
    SetBoot(family.drive, true, family.formatted, family.response);
  }
  WritePackage();
}

// The read-ID of each family of the line starts with the state word of its
// LLF response cleared: read, then written back, at the family's own
// response block.
TEST_F(StepsTest, TheFlashIdReadClearsTheResponseStateOfItsFamily) {
  for (const LineFamily& family : kLineFamilies) {
    SCOPED_TRACE(family.name);
    SetBoot(family.drive, true, family.formatted, family.response);
    MPTestOperationQC1500Nvme& op =
        family.qc1700 ? Bind<MPTestOperationQC1700Nvme>(family.drive) : Bind(family.drive);
    ASSERT_EQ(op.LoadFlashId(0), 1) << Text(op);
    const std::vector<std::string> requests = RegisterRequests(VendorCommands());
    char response[16];
    (void)std::snprintf(response, sizeof(response), "%08x", family.response);
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], std::string("r ") + response);
    EXPECT_EQ(requests[1], std::string("w ") + response);
  }
}

struct Banka1Case {
  const char* name;
  std::size_t length;
  nlohmann::json fault;  // on the drive's block writes
  int result;
  const char* text;
  int unitWrites;
};

TEST_F(StepsTest, TheBanka1GoesInTwoSectionsAndSurvivesOneFailedTransfer) {
  const nlohmann::json firstWrite = {
      {"kind", "nvme_status"}, {"nvme_opcode", "0xFB"}, {"nth", 2}, {"sct", 0}, {"sc", 6}};
  const Banka1Case cases[] = {
      {"one section", 0x1001, nullptr, 1, "-- Step 00 -- Download banka1  -> Pass", 2},
      {"two sections", 0x3A000, nullptr, 1, "-- Step 00 -- Download banka1  -> Pass", 58},
      {"a failed write, then all again", 0x3A000, firstWrite, 1,
       "-- Step 00 -- Download banka1  -> Pass", 60},
  };
  for (const Banka1Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::vector<BYTE> image = drive_test::Pattern(each.length, 0x5C);
    WriteFile("pkg/banka1_llf.ram", std::string(image.begin(), image.end()));
    ASSERT_TRUE(ControllerOf(kSpiDrive).WriteMemory(0x80220000, std::vector<BYTE>(4096, 0)));
    auto& op = Bind(kSpiDrive);
    if (!each.fault.is_null()) AddFault(each.fault);
    EXPECT_EQ(op.DownloadBanka1(), each.result);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(op), each.text);
    EXPECT_EQ(static_cast<int>(drive_test::AddressesOf(VendorCommands(), 0xFB, 0x01).size()),
              each.unitWrites);
    std::vector<BYTE> padded = image;
    padded.resize((each.length + 4095) / 4096 * 4096, 0);
    const std::size_t first = std::min<std::size_t>(padded.size(), 0x38000);
    EXPECT_EQ(Memory(0x80100000, static_cast<DWORD>(first)),
              std::vector<BYTE>(padded.begin(), padded.begin() + first));
    if (padded.size() > first) {
      EXPECT_EQ(Memory(0x80220000, static_cast<DWORD>(padded.size() - first)),
                std::vector<BYTE>(padded.begin() + first, padded.end()));
    } else {
      EXPECT_EQ(Memory(0x80220000, 4096), std::vector<BYTE>(4096, 0));
    }
  }
  WritePackage();
}

TEST_F(StepsTest, FamiliesSixAndNineGetTheLineClasses) {
  const auto qc1500 = NewOperationObject(6, 0);
  const auto* line = dynamic_cast<const MPTestOperationQC1500Nvme*>(qc1500.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(dynamic_cast<const MPTestOperationQC1700Nvme*>(qc1500.get()), nullptr);
  EXPECT_EQ(line->m_strFwFileName, L"QC1500.bin");
  EXPECT_EQ(line->m_dwConfigAddress, 0xAC003520u);
  EXPECT_EQ(line->m_dwFlashIdAddress, 0xAC00D560u);
  EXPECT_EQ(line->m_dwSpiStagingAddress, 0xAD000000u);
  const auto qc1700 = NewOperationObject(9, 0);
  const auto* newer = dynamic_cast<const MPTestOperationQC1700Nvme*>(qc1700.get());
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(newer->m_dwConfigAddress, 0xA10035A0u);
}

}  // namespace
}  // namespace qc1500_test
