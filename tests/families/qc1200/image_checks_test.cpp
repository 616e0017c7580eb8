// The QC1200 loader's checks of the image against the drive, on a loaded
// package: the feature words the load compares with the drive's feature
// word (and the SPI feature bit it keeps), and the version and NAND type
// check at the offsets of the drive's kind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

constexpr DWORD kSecondFeature = 0x67FEC;
constexpr DWORD kFeature = 0x67FF0;
constexpr DWORD kNandFeature = 0x67FF4;
constexpr DWORD kDramVersion = 0xFFFC0;
constexpr DWORD kDramNand = 0xFFFF8;
constexpr DWORD kDramLessNand = 0x33FF8;
constexpr DWORD kSpiFeatureBit = 1u << 6;

class ImageChecks : public RoadTest {
 protected:
  // Writes `bytes` into the package's firmware at `offset`.
  void Patch(DWORD offset, const std::string& bytes) const {
    const auto path = Folder() / "pkg" / "bank_imem.ram";
    std::ifstream in(path, std::ios::binary);
    std::string firmware((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    firmware.replace(offset, bytes.size(), bytes);
    WriteFile("pkg/bank_imem.ram", firmware);
  }
  void PatchWord(DWORD offset, DWORD word) const {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(word >> (8 * i) & 0xFF);
    Patch(offset, bytes);
  }
};

struct FeatureRow {
  const char* name;
  DWORD second;  // the file's feature words
  DWORD feature;
  DWORD nand;
  DWORD drive;  // the drive's feature word
  BOOL loads;
  int spiFeature;  // what the load keeps of the drive's bit 6
};

// Feature word 0x0000011A: its byte 0 has 0xA in the low nibble and a 1
// above it (bit 0), byte 1 a 1 in the low nibble (bit 1): bits 0x3. A
// second word 0x0000011A adds bit 7 (byte 0's high nibble) and bit 8
// (byte 1's low nibble).
const FeatureRow kFeatureRows[] = {
    {"NotMarkedInTheFile", 0, 0x0000011B, 0x50, 0x2, TRUE, 0},
    {"NandWordNotMarked", 0, 0x0000011A, 0x40, 0x2, TRUE, 0},
    {"DriveWithoutFeatures", 0, 0x0000011A, 0x50, 0, TRUE, 0},
    {"OnlyTheSpiBit", 0, 0x0000011A, 0x50, kSpiFeatureBit, TRUE, 1},
    {"Equal", 0, 0x0000011A, 0x50, 0x3, TRUE, 0},
    {"EqualBesideTheSpiBit", 0, 0x0000011A, 0x50, 0x3 | kSpiFeatureBit, TRUE, 1},
    {"Different", 0, 0x0000011A, 0x50, 0x2, FALSE, 0},
    {"SecondWordCounts", 0x0000011A, 0x0000011A, 0x50, 0x183, TRUE, 0},
    {"SecondWordMissing", 0, 0x0000011A, 0x50, 0x183, FALSE, 0},
    {"SecondWordNotMarked", 0x0000011B, 0x0000011A, 0x50, 0x3, TRUE, 0},
};

class FeatureCheck : public ImageChecks, public ::testing::WithParamInterface<FeatureRow> {};

TEST_P(FeatureCheck, TheFilesFeatureBitsMustBeTheDrives) {
  const FeatureRow& row = GetParam();
  Bind(RouteNamed("Inbox"));
  WritePackage("C12IMG01");
  PatchWord(kSecondFeature, row.second);
  PatchWord(kFeature, row.feature);
  PatchWord(kNandFeature, row.nand);
  Drive().m_vendorWord1 = row.drive;

  MarkTrace();
  EXPECT_EQ(Operation().LoadFwBinaryForUpdate(), row.loads);
  EXPECT_EQ(Operation().m_bSpiPackageFeature, row.spiFeature);
  EXPECT_TRUE(RouteRecords().empty());  // the load sends nothing
  if (!row.loads) {
    // The refusal's lines, spelled as the program logs them.
    EXPECT_TRUE(
        Logged("MPTestOperationQC1200Nvme::CheckNandFwFeatureForUpdate -> [DUT 0] Firmware "
               "Feature and Nand Frature in FW file is differnt from that in device\n"));
    EXPECT_TRUE(
        Logged("MPTestOperationQC1200Nvme::LoadFwBinaryForUpdate -> Firmware Feature and Nand "
               "Frature in FW file is differnt \n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FeatureCheck, ::testing::ValuesIn(kFeatureRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct VersionRow {
  const char* name;
  const char* route;
  const char* file;
  const char* fileNand;
  const char* llfVersion;
  const char* revision;
  const char* driveNand;
  BOOL fits;
};

// Of eight characters c1..c8 the check compares c1 c2 c3 c5 c6.
const VersionRow kVersionRows[] = {
    {"NewerBuild", "Inbox", "C1200R11", "R74B", "", "C1200R10", "", TRUE},
    {"OtherLine", "Inbox", "C1300R11", "R74B", "", "C1200R10", "", FALSE},
    {"FourthCharacterIgnored", "Inbox", "C12X0R11", "R74B", "", "C1200R10", "", TRUE},
    {"SixthCharacterCounts", "Inbox", "C1200S11", "R74B", "", "C1200R10", "", FALSE},
    {"CaseIgnored", "Inbox", "c1200r11", "R74B", "", "C1200R10", "", TRUE},
    {"LlfVersionFirst", "Inbox", "C1200R11", "R74B", "C1300R10", "C1200R10", "", FALSE},
    {"SameNand", "Inbox", "C1200R11", "R74B", "", "C1200R10", "r74b", TRUE},
    {"OtherNand", "Inbox", "C1200R11", "R74B", "", "C1200R10", "B47R", FALSE},
    {"DramLessOffsets", "InboxDramLess", "C1200R11", "R74B", "", "C1200R10", "R74B", TRUE},
    {"DramLessOtherLine", "InboxDramLess", "C1300R11", "R74B", "", "C1200R10", "", FALSE},
};

class VersionCheck : public ImageChecks, public ::testing::WithParamInterface<VersionRow> {};

TEST_P(VersionCheck, TheImageFitsTheDrivesLineAndNand) {
  const VersionRow& row = GetParam();
  const Route& route = RouteNamed(row.route);
  Bind(route);
  WritePackage(row.file);
  const bool dramLess = Drive().m_bDramLess != 0;
  Patch(dramLess ? kDramLessNand : kDramNand, row.fileNand);
  ASSERT_EQ(Operation().LoadFwBinaryForUpdate(), TRUE);
  std::snprintf(Drive().m_szLlfFwVersion, sizeof(Drive().m_szLlfFwVersion), "%s", row.llfVersion);
  std::snprintf(Drive().m_szFwRevision, sizeof(Drive().m_szFwRevision), "%s", row.revision);
  std::snprintf(Drive().m_szFlashType, sizeof(Drive().m_szFlashType), "%s", row.driveNand);

  EXPECT_EQ(Operation().CheckFwVerForUpdate(), row.fits);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionCheck, ::testing::ValuesIn(kVersionRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// With the SPI-update flag the image carries the SPI code in front, and a
// drive with DRAM whose update is not separate is checked 0x40000 further on.
TEST_F(ImageChecks, TheVersionMovesWithTheSpiCodeInFront) {
  Bind(RouteNamed("Inbox"));
  WritePackage("C1300R11");
  ASSERT_EQ(Operation().LoadFwBinaryForUpdate(), TRUE);
  std::snprintf(Drive().m_szFwRevision, sizeof(Drive().m_szFwRevision), "%s", "C1200R10");
  Drive().m_szLlfFwVersion[0] = '\0';
  Drive().m_szFlashType[0] = '\0';
  const std::string fits = "C1200R11";
  std::copy(fits.begin(), fits.end(), Operation().m_fwBuffer + kDramVersion + 0x40000);

  EXPECT_EQ(Operation().CheckFwVerForUpdate(), FALSE);  // without the flag: the file's own
  Dialog().m_bDriverSwitch = 1;
  Operation().m_bSeparateSpiUpdate = 0;
  EXPECT_EQ(Operation().CheckFwVerForUpdate(), TRUE);
  Operation().m_bSeparateSpiUpdate = 1;
  EXPECT_EQ(Operation().CheckFwVerForUpdate(), FALSE);
}

// The check after the restart compares with the version of the firmware
// the job sent, found behind the SPI code when the image carries it.
TEST_F(ImageChecks, TheJobLeavesTheVersionOfTheFirmwareBehindTheSpiCode) {
  Bind(RouteNamed("Inbox"));
  // A revision that needs no separate SPI update: the code goes in front.
  std::snprintf(Drive().m_szFwRevision, sizeof(Drive().m_szFwRevision), "%s", "C121R10 ");
  WritePackage("C1300R11", 0x100000);
  WriteFile("pkg/QC1200.bin", std::string(0x1000, 'c'));
  Dialog().m_bDriverSwitch = 1;

  ASSERT_EQ(RunJob(), 1) << platform::ToUtf8(Operation().m_szMessage);
  EXPECT_EQ(Operation().m_nFwSize, 0x100000u + 0x44000u);
  // The job's copy of the image, by its relative name.
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(WorkingFolder() / "Fw_image.bin", ec), 0x100000u + 0x44000u)
      << ec.message();
  EXPECT_EQ(ResultPosts(), std::vector<std::string>{"state 11"});
  EXPECT_EQ(RegistryText(L"FwVerFile"), L"C1300R11");
}

}  // namespace
}  // namespace road_test
