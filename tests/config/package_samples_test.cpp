// The sample package's configuration files (package/Res) through the calls
// the worker thread and the engine make: configuration, template, flash
// support list, timing list, configuration image, system block and release
// log. The package folder is drive P: here.
#include <algorithm>
#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;
using namespace std::string_literals;

class PackageSamplesTest : public ConfigTest {
 protected:
  // Maps drive P: to the package folder so the INI paths below read the shipped samples; TearDown
  // removes the mapping before the base class tears down.
  void SetUp() override {
    ConfigTest::SetUp();
    platform::SetDriveMapping(L'P', FLASHWRIGHT_PACKAGE_DIR);
  }
  void TearDown() override {
    platform::RemoveDriveMapping(L'P');
    ConfigTest::TearDown();
  }

  // The worker's loading sequence on the package's firmware folder.
  static void LoadConfiguration() {
    // GenerateConfigInfo takes the ConfigTemplatePath that LoadConfigTemp leaves behind, so the
    // three calls only work in this order.
    ASSERT_TRUE(ReadConfigInfoFromIni(L"P:\\Res\\config*.ini"));
    ASSERT_TRUE(LoadConfigTemp(L"P:\\Res\\"));
    ASSERT_TRUE(GenerateConfigInfo(ConfigTemplatePath));
  }
};

TEST_F(PackageSamplesTest, TheConfigurationTakesItsFamilyTemplateWithoutOverride) {
  LoadConfiguration();
  EXPECT_EQ(CurrentIcType, 4);
  EXPECT_EQ(MessageLanguage, 0);
  EXPECT_EQ(std::wstring(ConfigTemplatePath.GetString()), L"P:\\Res\\config_1200.ini");
  EXPECT_EQ(FlashTypeValue, 0x18A25u);  // the configuration's, not the template's
  EXPECT_EQ(ConfigItemList.GetSize(), 20);
  EXPECT_EQ(std::wstring(ConfigItemList[16].name), L"slc_buffer");  // merged items follow
  CString text;
  // GetConfigValue reads an item either by name alone or by section and name, into text or into a
  // DWORD, depending on the overload.
  ASSERT_TRUE(GetConfigValue(L"Model_Name", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"Flashwright NVMe SSD");
  DWORD channels = 0;
  ASSERT_TRUE(GetConfigValue(L"CHNum", &channels));
  EXPECT_EQ(channels, 8u);
  ASSERT_TRUE(GetConfigValue(L"LLF_SECTION", L"BAD_BLOCK", &channels));
  EXPECT_EQ(channels, 0x40u);
  ASSERT_TRUE(GetConfigValue(L"TEST_PARAMETER", L"SERIAL_NUM_START", &text));
  EXPECT_EQ(std::wstring(text.GetString()), L"QRX0000001");
}

TEST_F(PackageSamplesTest, FlashAndTimingRowsReachTheConfigurationImage) {
  LoadConfiguration();
  ASSERT_TRUE(ReadFlashPropertyFromIni(L"P:\\Res\\C1200R11\\B47R\\nand_support_list*.ini"));
  ASSERT_TRUE(ReadTimeDrivePropertyFromIni(L"P:\\Res\\timing_driving*.ini"));

  // Both BiCS4 rows hold the drive's ID; the supply strap picks one.
  ASSERT_TRUE(GetFlashIndexList(L"98 3C 98 B3 76 72 08 15"));
  EXPECT_EQ(FlashIndexList.GetSize(), 2);
  // With a strap value the call still succeeds, but it sets CurrentFlashIndex only when a matching
  // row fits that strap; strap 1 leaves it at -1.
  ASSERT_TRUE(GetFlashIndexList(L"98 3C 98 B3 76 72 08 15", 1));
  EXPECT_EQ(CurrentFlashIndex, -1);
  ASSERT_TRUE(GetFlashIndexList(L"98 3C 98 B3 76 72 08 15", 0));
  EXPECT_EQ(CurrentFlashIndex, 0);
  EXPECT_EQ(std::wstring(GetFlashVendor().GetString()), L"TOSHIBA");
  ASSERT_TRUE(UpdateFlashPropertyToConfig());

  DWORD vendor = 0;
  ASSERT_TRUE(GetConfigValue(L"FlashVendorNum", &vendor));
  // GetTimeDriveIndex matches rows on CurrentFlashVendorNum, so the vendor number the
  // configuration now holds must be copied there first.
  CurrentFlashVendorNum = vendor;
  ASSERT_TRUE(GetTimeDriveIndex(8, 4, 2));
  EXPECT_EQ(CurrentTimeDriveIndex, 1);
  ASSERT_TRUE(UpdateTimeDrivePropertyToConfig());

  // The engine rebuilds the items from the INI, then the worker writes the
  // package's firmware version and the drive's model name.
  ASSERT_TRUE(GenerateConfigInfo(L""));
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"FW_version", L"QRX10A02", 0x20));
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"Model_Name", L"Flashwright NVMe SSD", 0x20));
  ASSERT_TRUE(ConfigInfoToBin(L"T:\\config.bin"));

  // The expected image starts as 4096 zero bytes with offsets 16 to 95 blank; only the byte runs
  // listed below differ from that.
  std::string expected(4096, '\0');
  expected.replace(16, 80, 80, ' ');
  struct Bytes {
    int at;
    std::string bytes;
  };
  // Text fields are padded to their width: the 20-character model name takes 28 blanks to fill 48
  // bytes, and the 10-character serial takes 14 zeros to fill 24.
  for (const Bytes& b : std::vector<Bytes>{
           {0x10, "Flashwright NVMe SSD" + std::string(28, ' ')},
           {0x40, "QRX0000001" + std::string(14, '\0')},
           {0x58, "QRX10A02"},
           {0x100, "\x08\x04\0\0\x80\x04\xBC\x07\x25\x8A\x01\0\x98\0\0\0"s},
           {0x110, "\x05\0\0\0\x03\0\0\0"s},
           {0x790, "\x00\x08\x0C\x06\x02\x0A\x04\x0E\x01\x09\x03\x07\x05\x0B\x0D\x0F"s},
           {0x7e0, "\0\0\0\0"s},
           {0xc53, "\x02"s},
           {0xc70, "\x00\x04\0\0\0\0\0\0\x00\x02\0\0\0\0\0\0"s},
       }) {
    expected.replace(static_cast<size_t>(b.at), b.bytes.size(), b.bytes);
  }
  EXPECT_EQ(ReadFile("config.bin"), expected);
}

TEST_F(PackageSamplesTest, TheSystemBlockImageAndTheReleaseLog) {
  ASSERT_TRUE(ReadSblkInfoFromIni(L"P:\\Res\\C1200R11\\B47R\\sblk_info.ini"));
  ASSERT_TRUE(GenerateSblkInfo());
  ASSERT_TRUE(SblkInfoToBin(SblkImage, kSblkImageBytes));
  // Five 64-byte slots are compared; the last one is all zero, so the sample file yields four
  // records.
  const std::string records(reinterpret_cast<const char*>(SblkImage), 64 * 5);
  // A record whose value bytes end at offset 16 needs 44 zeros and the closing tag to reach 64
  // bytes.
  const std::string pad12 = std::string(44, '\0') + "sblk";
  EXPECT_EQ(records, "sblk\0\0\0\0\x04\0\0\0\x02\0\x01\0"s + pad12 +                    //
                         "sblk\xE0\x07\0\0\x02\0\0\0\x34\x12\0\0"s + pad12 +            //
                         "sblk\x70\x0C\0\0\x08\0\0\0\0\0\0\0\x01\0\0\0"s +              //
                         std::string(40, '\0') + "sblk" +                               //
                         "sblk\x10\0\0\0\x08\0\0\0QRX-SBLK"s + std::string(40, '\0') +  //
                         "sblk" + std::string(64, '\0'));

  ASSERT_TRUE(ReadFwVersionFromIni(L"P:\\Res\\release_log.ini"));
  int package = -1;
  int drive = -1;
  // Positions follow the release log's order, so comparing the two indexes compares the versions'
  // places in the log.
  ASSERT_TRUE(GetFwVersionIndex(L"QRX10A02", &package));
  ASSERT_TRUE(GetFwVersionIndex(L"qrx10a01", &drive));
  EXPECT_GT(package, drive);  // the package's firmware is the newer one
}

// The samples are written as the INI file class writes: loading and saving
// one gives the same bytes.
TEST_F(PackageSamplesTest, TheSampleFilesAreInTheIniFileLayout) {
  // Each sample is loaded through its P: path, saved to T: under its bare file name, and compared
  // byte for byte with the file read straight from disk; the seven names differ, so no saved copy
  // overwrites another.
  for (const std::string relative :
       {"config.ini", "config_1200.ini", "C1200R11/B47R/nand_support_list.ini",
        "timing_driving.ini", "release_log.ini", "C1200R11/B47R/sblk_info.ini",
        "fwversion_mapping.ini"}) {
    SCOPED_TRACE(relative);
    const std::filesystem::path original =
        std::filesystem::path(FLASHWRIGHT_PACKAGE_DIR) / "Res" / relative;
    const std::string name = original.filename().string();
    std::string windowsPath = "P:\\Res\\" + relative;
    // The list uses forward slashes for the host path, while the INI class is given backslashes.
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    CIniFile ini{CString(windowsPath.c_str())};
    ASSERT_TRUE(ini.LoadFile());
    ini.AssignPath(CString(L"T:\\") + CString(name.c_str()));
    ASSERT_TRUE(ini.SaveFile());
    std::ifstream file(original, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(ReadFile(name), text.str());
  }
}

}  // namespace
