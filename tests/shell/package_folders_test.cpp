// The firmware folders of a package by drive, and the package's version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DebugPrint.h"
#include "PackageFolders.h"
#include "platform/debug_sink.h"
#include "shell_test_support.h"
#include "trace_records.h"

namespace shell_test {
namespace {

// Copies the CString's characters into a std::wstring, so that gtest can compare the folder with a
// wide literal and print it when they differ.
std::wstring Text(const CString& text) { return text.GetString(); }

// The folder rules log what they chose.
class PackageFolders : public ::testing::Test {
 protected:
  // Each test creates the debug-print lock before any rule runs and deletes it in TearDown, so no
  // test inherits another test's lock.
  void SetUp() override { CreateDebugPrintLock(); }
  void TearDown() override { DeleteDebugPrintLock(); }
};

TEST_F(PackageFolders, NvmeDrivesTakeTheirCapacityClassAndAddressMode) {
  const struct {
    unsigned gib;
    const wchar_t* nand;
    int addressMode;
    const wchar_t* folder;
  } cases[] = {
      {1904, L"H3V5", 0, L"H3DTV5_2T\\"},    {921, L"H3V5", 0, L"H3DTV5\\"},
      {953, L"YG2T", 0, L"YG2T_1T\\"},       {2000, L"yg2t", 0, L"yg2t_\\"},
      {800, L"YG2T", 0, L"YG2T\\"},          {3700, L"N28A", 1, L"N28A_4T_6Address\\"},
      {3700, L"N28A", 0, L"N28A_4T\\"},      {3700, L"N28A", 2, L"N28A_4T\\"},
      {1500, L"N28A", 1, L"N28A\\"},         {1700, L"hqv5", 0, L"H3DQV5_2T\\"},
      {256, L"SBI4", 0, L"BICS4_SANDISK\\"}, {256, L"SBIC", 0, L"BICS3_SANDISK\\"},
      {256, L"BICS", 0, L"BICS3_TOSHIBA\\"}, {256, L"H3V6", 0, L"H3DTV6\\"},
      {5000, L"B47R", 0, L"B47R_\\"},
  };
  for (const auto& each : cases) {
    CString folder;
    // ASSERT ends the loop at the first code the rule refuses, and the streamed capacity names the
    // failing row.
    ASSERT_TRUE(NvmeFwSubFolder(each.gib, each.nand, each.addressMode, &folder)) << each.gib;
    EXPECT_EQ(Text(folder), each.folder) << each.gib;
  }
}

// The NVMe folder logs the capacity class it chose for the code the drive
// reported (before the renaming and the address mode), beside the class
// rule's own line and the folder.
TEST_F(PackageFolders, TheNvmeFolderLogsItsCapacityClassAndItsFolder) {
  // The first line comes from the class rule and the second from the path rule. Both log the class
  // before the address mode is applied, which is why the N28A row logs 4T while its folder carries
  // _6Address. H3V5 at 921 logs an empty class.
  const struct {
    unsigned gib;
    const wchar_t* nand;
    int addressMode;
    std::vector<std::string> lines;
  } cases[] = {
      {3700,
       L"N28A",
       1,
       {"CTestThread::GetFwCapacity -> nandType: N28A fwCapacityStr：4T capcity:3700\n",
        "CTestThread::UpdateFWUpdatePath -> nandType: N28A fwCapacityStr：4T capcity:3700\n",
        "CTestThread::UpdateFWUpdatePath -> nandTypeDirStr: N28A_4T_6Address\\ \n"}},
      {921,
       L"H3V5",
       0,
       {"CTestThread::GetFwCapacity -> nandType: H3V5 fwCapacityStr： capcity:921\n",
        "CTestThread::UpdateFWUpdatePath -> nandType: H3V5 fwCapacityStr： capcity:921\n",
        "CTestThread::UpdateFWUpdatePath -> nandTypeDirStr: H3DTV5\\ \n"}},
  };
  for (const auto& each : cases) {
    // The capture is emptied before each call, so DebugLines holds only the lines of this row.
    platform::debug::ClearCaptured();
    CString folder;
    ASSERT_TRUE(NvmeFwSubFolder(each.gib, each.nand, each.addressMode, &folder));
    EXPECT_EQ(test_support::DebugLines(), each.lines) << each.gib;
  }
}

// Type 3 with SBI4 splits on DRAM (DL or MCM), while type 7 adds nothing. For N28A the firmware
// text picks a subfolder: xd0r0140 is upper-cased to XD0R0142, XD0R01B2 and XD0R01B3 both go to
// XD0R01B4, and XD0R0150 gets none. Unlike the NVMe rule, yg2t is upper-cased here.
TEST_F(PackageFolders, SataDrivesTakeTheirKindAndGeneration) {
  const struct {
    const wchar_t* nand;
    const wchar_t* fw;
    int icType;
    BOOL dramLess;
    const wchar_t* folder;
  } cases[] = {
      {L"SBI4", L"", 3, TRUE, L"BICS4_SANDISK\\DL\\"},
      {L"SBI4", L"", 3, FALSE, L"BICS4_SANDISK\\MCM\\"},
      {L"SBI4", L"", 7, TRUE, L"BICS4_SANDISK\\"},
      {L"N28A", L"xd0r0140", 2, FALSE, L"N28A\\XD0R0142\\"},
      {L"N28A", L"XD0R01B3", 2, FALSE, L"N28A\\XD0R01B4\\"},
      {L"N28A", L"XD0R01B2", 2, FALSE, L"N28A\\XD0R01B4\\"},
      {L"N28A", L"XD0R0150", 2, FALSE, L"N28A\\"},
      {L"yg2t", L"", 2, FALSE, L"YG2T\\"},
  };
  for (const auto& each : cases) {
    CString folder;
    ASSERT_TRUE(SataFwSubFolder(each.nand, each.fw, each.icType, each.dramLess, &folder));
    EXPECT_EQ(Text(folder), each.folder);
  }
}

TEST_F(PackageFolders, NamesFromADriveJoinAPathOnlyWhenPlain) {
  // Every refused code is not exactly four plain characters: it is empty, three or five long, or
  // holds a dot or a separator. Both rules must refuse it without touching the output folder.
  for (const wchar_t* code : {L"", L"..\\x", L"N28", L"N28AA", L"N2.A", L"N2\\A", L"a/bc"}) {
    CString folder = L"unchanged";
    EXPECT_FALSE(NvmeFwSubFolder(256, code, 0, &folder));
    EXPECT_FALSE(SataFwSubFolder(code, L"", 2, FALSE, &folder));
    EXPECT_EQ(Text(folder), L"unchanged");
  }
  EXPECT_TRUE(IsPlainName(L"config_512G.ini"));
  // A plain name may hold dots and underscores. It is refused when empty, when it is . or .., or
  // when it holds a separator, a drive colon, a wildcard, a quote or a control character.
  for (const wchar_t* name : {L"", L".", L"..", L"a\\b", L"a/b", L"C:x", L"a*", L"a\"b", L"a\tb"}) {
    EXPECT_FALSE(IsPlainName(name));
  }
}

TEST_F(PackageFolders, TheCapacityClassBoundsAreExclusive) {
  platform::debug::ClearCaptured();
  // Only this first call's log line is expected, because the capture was emptied just before it.
  EXPECT_EQ(Text(GetFwCapacityText(1639, L"B47R")), L"2T");
  EXPECT_EQ(test_support::DebugLines(),
            std::vector<std::string>{
                "CTestThread::GetFwCapacity -> nandType: B47R fwCapacityStr：2T capcity:1639\n"});
  // The B47R 2T class starts at 1639 and ends before 2048, so 1638 and 2048 both give an empty
  // class. 4T includes 3277 but not 4096. YG2T's 1T starts at 820, and 1900 is outside it.
  EXPECT_EQ(Text(GetFwCapacityText(1638, L"B47R")), L"");
  EXPECT_EQ(Text(GetFwCapacityText(1639, L"B47R")), L"2T");
  EXPECT_EQ(Text(GetFwCapacityText(2047, L"B47R")), L"2T");
  EXPECT_EQ(Text(GetFwCapacityText(2048, L"B47R")), L"");
  EXPECT_EQ(Text(GetFwCapacityText(3277, L"B47R")), L"4T");
  EXPECT_EQ(Text(GetFwCapacityText(4096, L"B47R")), L"");
  EXPECT_EQ(Text(GetFwCapacityText(819, L"YG2T")), L"");
  EXPECT_EQ(Text(GetFwCapacityText(820, L"YG2T")), L"1T");
  EXPECT_EQ(Text(GetFwCapacityText(1900, L"YG2T")), L"");
}

TEST_F(PackageFolders, TheVersionIsReadWhereTheFamilysImageKeepsIt) {
  const auto folder = ProgramFolder() / "Res" / "fwv";
  std::filesystem::create_directories(folder);
  // The IC type and the DRAM-less flag pick the file and the offset. For example, type 4 DRAM-less
  // reads bank_imem.ram at 0x33FC0, type 4 with DRAM reads 0xFFFC0, type 5 reads 0x33FB0, types 6
  // and 9 read 0x37FC0, and types 2 and 8 read 0x31FC0.
  const struct {
    int icType;
    BOOL dramLess;
    const char* file;
    long offset;
  } cases[] = {
      {0, FALSE, "nvme_bank_dram_pm.ram", 0xFFFC0}, {1, FALSE, "sata_bank_dram_pm.ram", 0xFFFC0},
      {4, TRUE, "bank_imem.ram", 0x33FC0},          {4, FALSE, "bank_imem.ram", 0xFFFC0},
      {5, TRUE, "bank_imem.ram", 0x33FB0},          {6, TRUE, "bank_imem.ram", 0x37FC0},
      {9, TRUE, "bank_imem.ram", 0x37FC0},          {2, TRUE, "bank_imem.ram", 0x31FC0},
      {8, TRUE, "bank_imem.ram", 0x31FC0},
  };
  for (const auto& each : cases) {
    std::string image(0x100000, 'x');
    // Ten bytes are planted but only eight are expected back, so the trailing ZZ shows that the
    // read stops after eight bytes.
    image.replace(static_cast<size_t>(each.offset), 10, "Q1T0C1A0ZZ");
    // The temporary stream closes at the end of the statement, so the image is on disk before the
    // read.
    std::ofstream(folder / each.file, std::ios::binary) << image;
    const CString version = ReadPackageFwVersion(L"C:\\Program Files\\Flashwright\\Res\\fwv\\",
                                                 each.icType, each.dramLess);
    EXPECT_EQ(Text(version), L"Q1T0C1A0") << each.icType;
    // Removing the file keeps a later row that names a different file from finding this one.
    std::filesystem::remove(folder / each.file);
  }
  // A version shorter than eight bytes ends at its first zero byte.
  std::string image(0x40000, '\0');
  image.replace(0x33FC0, 3, "AB1");
  std::ofstream(folder / "bank_imem.ram", std::ios::binary) << image;
  EXPECT_EQ(Text(ReadPackageFwVersion(L"C:\\Program Files\\Flashwright\\Res\\fwv\\", 4, TRUE)),
            L"AB1");
  std::filesystem::remove_all(folder);
  // With the folder gone the read finds no file and yields an empty version.
  EXPECT_TRUE(
      ReadPackageFwVersion(L"C:\\Program Files\\Flashwright\\Res\\fwv\\", 4, TRUE).IsEmpty());
}

TEST_F(PackageFolders, TheConfigurationsLbaCountIsTheIdemaCount) {
  // The expected value is the IDEMA sector count minus one. For 512, 97696368 + 1953504 × (512 −
  // 50) = 1000215216 sectors, so the last LBA is 1000215215.
  EXPECT_EQ(ConfigMaxLba(50), 97696367u);
  EXPECT_EQ(ConfigMaxLba(512), 1000215215u);
  EXPECT_EQ(ConfigMaxLba(4000), 7814037167u);  // beyond 32 bits
}

}  // namespace
}  // namespace shell_test
