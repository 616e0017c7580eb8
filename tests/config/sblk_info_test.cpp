// The system-block image, the values a drive's system block carries into the
// configuration image, and the settings written into the configuration INI.
#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;
using namespace std::string_literals;

// One 64-byte record as the firmware loaders read it.
std::string Record(DWORD offset, DWORD byteCount, const std::string& value) {
  // The layout is the tag, then the offset and the byte count as four little-endian bytes each,
  // then 48 value bytes padded with zeros, then the tag again: 4 + 8 + 48 + 4 = 64.
  std::string record = "sblk";
  for (DWORD field : {offset, byteCount}) {
    for (int i = 0; i < 4; ++i) record += static_cast<char>((field >> (8 * i)) & 0xFF);
  }
  record += value + std::string(48 - value.size(), '\0');
  return record + "sblk";
}

// Copies count records out of SblkImage, starting at record first, at 64 bytes per record.
std::string ImageRecords(int first, int count) {
  return std::string(reinterpret_cast<const char*>(SblkImage) + 64 * first,
                     static_cast<size_t>(64 * count));
}

class SblkInfoTest : public ConfigTest {
 protected:
  // Each call writes a fresh file holding only the given FW_SECTION entries, then reads and parses
  // it; clearing the capture afterwards leaves only the lines of the calls under test.
  void Build(const std::vector<std::string>& fwSection) {
    std::vector<std::string> lines = {"[FW_SECTION]"};
    lines.insert(lines.end(), fwSection.begin(), fwSection.end());
    WriteIni("pkg/sblk_info.ini", lines);
    ASSERT_TRUE(ReadSblkInfoFromIni(L"T:\\pkg\\sblk_info.ini"));
    ASSERT_TRUE(GenerateSblkInfo());
    platform::debug::ClearCaptured();
  }
};

TEST_F(SblkInfoTest, EachItemBecomesOneRecord) {
  // Records follow the INI order, not the offsets, so 0x7e0 comes before 0x010. Numbers are stored
  // little-endian in four or eight bytes whatever the byte count: 0x1234 in a 2-byte item gives 34
  // 12 00 00, and 0x1FFFFFF in a 3-byte item keeps its fourth byte 01. Quoted values are stored as
  // text. The zero-count item keeps an empty value, while its log line still shows x.
  Build({"0x000_2_Ver=0x1234", "=5", "0x7e0_8_Big=0x1122334455667788", "0x010_8_Tag=\"QRX\"",
         "0x020_3_Wide=0x1FFFFFF", "0x030_0_Empty=\"x\""});
  ASSERT_EQ(SblkItemList.GetSize(), 5);  // the entry without a name is skipped
  ASSERT_TRUE(SblkInfoToBin(SblkImage, kSblkImageBytes));
  const std::string expected =
      Record(0, 2, "\x34\x12\0\0"s) + Record(0x7e0, 8, "\x88\x77\x66\x55\x44\x33\x22\x11"s) +
      Record(0x10, 8, "QRX") + Record(0x20, 3, "\xFF\xFF\xFF\x01"s) + Record(0x30, 0, "");
  EXPECT_EQ(ImageRecords(0, 5), expected);
  EXPECT_EQ(ImageRecords(5, 59), std::string(64 * 59, '\0'));
  const std::string prefix = "NandFlashConfig::SblkInfoToBin -> ";
  // Logging opens with an empty message, then writes one line per record: the offset as eight hex
  // digits and the number in eight or sixteen digits.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                prefix + "\n", prefix + "0x00000000_2 0x00001234\n",
                prefix + "0x000007e0_8 0x1122334455667788\n", prefix + "0x00000010_8 QRX\n",
                prefix + "0x00000020_3 0x01ffffff\n", prefix + "0x00000030_0 x\n"}));
}

TEST_F(SblkInfoTest, ANumberThatDoesNotReadEndsTheImageBeforeItsRecord) {
  // x1 does not read as a number, so the image stops at item B: A's record is written, and the
  // slots for B and C stay zero.
  Build({"0x000_4_A=1", "0x004_4_B=x1", "0x008_4_C=3"});
  EXPECT_FALSE(SblkInfoToBin(SblkImage, kSblkImageBytes));
  EXPECT_EQ(ImageRecords(0, 1), Record(0, 4, "\x01\0\0\0"s));
  EXPECT_EQ(ImageRecords(1, 2), std::string(128, '\0'));
}

// The image holds 64 records of 48 value bytes; what does not fit is refused.
TEST_F(SblkInfoTest, TheImageRefusesMoreItemsOrLongerTextsThanItHolds) {
  std::vector<std::string> items;
  // Offsets are written as 0x followed by the decimal index, so item 63 reads offset 0x63 with
  // value 63, which is 0x3F. It fills the 64th and last slot, and the 65th item makes the call
  // fail.
  for (int i = 0; i < 65; ++i)
    items.push_back("0x" + std::to_string(i) + "_4_I" + std::to_string(i) + "=" +
                    std::to_string(i));
  Build(items);
  EXPECT_FALSE(SblkInfoToBin(SblkImage, kSblkImageBytes));
  EXPECT_EQ(ImageRecords(63, 1), Record(0x63, 4, "\x3F\0\0\0"s));
  EXPECT_TRUE(
      Logged("NandFlashConfig::SblkInfoToBin -> More than 64 items for the 4096-byte "
             "image\n"));

  // The byte count alone decides: a 48-byte text fits exactly, while a 49-byte item is refused
  // even though its text is only three bytes, and the item after it is never written.
  Build({"0x010_48_Fits=\"" + std::string(48, 'f') + "\"", "0x020_49_Long=\"abc\"",
         "0x030_4_After=1"});
  EXPECT_FALSE(SblkInfoToBin(SblkImage, kSblkImageBytes));
  EXPECT_EQ(ImageRecords(0, 1), Record(0x10, 48, std::string(48, 'f')));
  EXPECT_EQ(ImageRecords(1, 2), std::string(128, '\0'));
  EXPECT_TRUE(
      Logged("NandFlashConfig::SblkInfoToBin -> Text item long (0x20_49) is longer than "
             "the 48-byte record value\n"));
  Build({"0x010_-1_Neg=\"abc\""});
  EXPECT_FALSE(SblkInfoToBin(SblkImage, kSblkImageBytes));
}

TEST_F(SblkInfoTest, ReadingStartsAfreshAndAMalformedFileFails) {
  Build({"0x000_4_A=1"});
  ASSERT_TRUE(SblkInfoToBin(SblkImage, kSblkImageBytes));
  platform::debug::ClearCaptured();
  // A failed read clears the parsed INI, the item list and the image's first record, so nothing of
  // the previous file survives.
  EXPECT_FALSE(ReadSblkInfoFromIni(L"T:\\pkg\\missing.ini"));
  EXPECT_EQ(SblkInfoIni.SectionCount(), 0u);
  EXPECT_TRUE(SblkItemList.IsEmpty());
  EXPECT_EQ(ImageRecords(0, 1), std::string(64, '\0'));
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"NandFlashConfig::ReadSblkInfoFromIni -> \n",
                                      "NandFlashConfig::ReadSblkInfoFromIni -> Can not find file: "
                                      "T:\\pkg\\missing.ini\n"}));

  // The entry without a byte count stops parsing: GenerateSblkInfo fails with only A, the item
  // before it, in the list.
  WriteIni("pkg/sblk_info.ini", {"[FW_SECTION]", "0x000_4_A=1", "0x004_B=2", "0x008_4_C=3"});
  ASSERT_TRUE(ReadSblkInfoFromIni(L"T:\\pkg\\sblk_info.ini"));
  EXPECT_FALSE(GenerateSblkInfo());
  EXPECT_EQ(SblkItemList.GetSize(), 1);

  // A file lacking FW_SECTION reads fine but yields no items, and generating then fails.
  WriteIni("pkg/sblk_info.ini", {"[OTHER]", "0x000_4_A=1"});
  ASSERT_TRUE(ReadSblkInfoFromIni(L"T:\\pkg\\sblk_info.ini"));
  platform::debug::ClearCaptured();
  EXPECT_FALSE(GenerateSblkInfo());
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "NandFlashConfig::GenerateSblkInfo -> \n",
                         "NandFlashConfig::GenerateSblkInfo -> sblk info file item invalid\n"}));
}

class SblkSettingsTest : public ConfigTest {
 protected:
  // A system block whose every byte tells its own offset.
  static std::vector<BYTE> SystemBlock() {
    std::vector<BYTE> sblk(kSblkDataBytes);
    // Multiplying by 7 alone repeats every 256 bytes; adding i / 256 makes bytes a page apart
    // differ. Offset 0x10 gives 0x70 but 0x110 gives 0x71, so a copy from the wrong place shows.
    for (int i = 0; i < kSblkDataBytes; ++i) sblk[i] = static_cast<BYTE>((i * 7 + i / 256) & 0xFF);
    return sblk;
  }
  static std::string Bytes(const std::vector<BYTE>& data, int at, int count) {
    return std::string(reinterpret_cast<const char*>(data.data()) + at, static_cast<size_t>(count));
  }
};

TEST_F(SblkSettingsTest, ItemsAtTheTableOffsetsTakeTheirBytesFromTheSystemBlock) {
  // Items at the table's offsets take their bytes from the system block, some from the same offset
  // and some from another one (0x7e0 from 0x1160); the other items keep the values ConfigInfoToBin
  // put in the image.
  LoadItems({"0x010_48_Model_Name=\"M\"", "0x040_24_Serial=\"S\"", "0x7e0_1_A=1",
             "0x7e1_1_Skipped=1", "0x7e4_4_B=1", "0x7ea_3_C=1", "0x814_4_D=1", "0x818_4_E=1",
             "0x81c_4_F=1", "0x820_4_G=1", "0xc53_1_Plane=1", "0xcf1_1_H=1", "0x724_2_I=1",
             "0x7d5_2_J=1", "0x100_4_Other=1"});
  // ConfigInfoToBin fills ConfigImage first; UpdateSettingFromSlbk then patches that image and
  // writes it to the second path.
  ASSERT_TRUE(ConfigInfoToBin(L"T:\\config.bin"));
  const std::vector<BYTE> sblk = SystemBlock();
  platform::debug::ClearCaptured();
  ASSERT_TRUE(UpdateSettingFromSlbk(sblk.data(), L"T:\\patched.bin"));
  const std::string image = ReadFile("patched.bin");
  ASSERT_EQ(image.size(), 4096u);
  struct Copy {
    int at;
    int from;
    int count;
  };
  for (const Copy& c : std::vector<Copy>{{0x10, 0x10, 48},
                                         {0x40, 0x40, 24},
                                         {0x7e0, 0x1160, 1},
                                         {0x7e4, 0x1140, 4},
                                         {0x7ea, 0x7ea, 3},
                                         {0x814, 0x11e0, 4},
                                         {0x818, 0x1180, 4},
                                         {0x81c, 0x11a0, 4},
                                         {0x820, 0x11c0, 4},
                                         {0xc53, 0xc53, 1},
                                         {0xcf1, 0xcf1, 1},
                                         {0x724, 0x724, 2},
                                         {0x7d5, 0x7d5, 2}}) {
    EXPECT_EQ(image.substr(static_cast<size_t>(c.at), static_cast<size_t>(c.count)),
              Bytes(sblk, c.from, c.count))
        << std::hex << c.at;
  }
  EXPECT_EQ(image.substr(0x7e1, 1), "\x01"s);  // starts off the table: skipped
  EXPECT_EQ(image.substr(0x100, 4), "\x01\0\0\0"s);
  // The file written equals ConfigImage, so the patch is made in memory and then saved.
  EXPECT_EQ(image, std::string(reinterpret_cast<const char*>(ConfigImage), 4096));
  EXPECT_EQ(Lines().size(), 15u);  // one line per item
  // Log names are lower case; carried items log SBLK, and the rest log Skip.
  EXPECT_TRUE(Logged("NandFlashConfig::UpdateSettingFromSlbk -> SBLK 0x7e0 a\n"));
  EXPECT_TRUE(Logged("NandFlashConfig::UpdateSettingFromSlbk -> Skip 0x7e1 skipped\n"));
  EXPECT_TRUE(Logged("NandFlashConfig::UpdateSettingFromSlbk -> Skip 0x100 other\n"));
}

TEST_F(SblkSettingsTest, TheTableEdgesDecideByTheStartingOffset) {
  // Each true entry is a start inside a carried range, and each false one is a start just outside
  // it, or inside a four-byte entry that only counts from its first byte: 0x10 and 0x57 are
  // carried but 0xf and 0x58 are not, and 0x815 or 0x7e5 are not carried.
  const std::vector<std::pair<std::string, bool>> offsets = {
      {"0xf", false},   {"0x10", true},   {"0x57", true},   {"0x58", false},  {"0x723", false},
      {"0x767", true},  {"0x768", false}, {"0x7dd", true},  {"0x7de", false}, {"0x7e2", false},
      {"0x7e8", true},  {"0x7ec", true},  {"0x7ed", false}, {"0x7e5", false}, {"0x815", false},
      {"0x819", false}, {"0x81d", false}, {"0x821", false}, {"0xc52", false}, {"0xc54", false},
      {"0xcf0", false}, {"0xcf2", false},
  };
  const std::vector<BYTE> sblk = SystemBlock();
  for (const auto& [offset, carried] : offsets) {
    SCOPED_TRACE(offset);
    LoadItems({offset + "_1_X=0"});
    ASSERT_TRUE(ConfigInfoToBin(L"T:\\config.bin"));
    const int at = std::stoi(offset, nullptr, 16);
    // The value ConfigInfoToBin wrote is kept to show that a skipped item is left untouched.
    const BYTE before = ConfigImage[at];
    ASSERT_TRUE(UpdateSettingFromSlbk(sblk.data(), L"T:\\patched.bin"));
    EXPECT_EQ(ConfigImage[at], carried ? sblk[static_cast<size_t>(at)] : before);
  }
}

TEST_F(SblkSettingsTest, AnItemPastTheImageIsRefusedAndNoFileWritten) {
  LoadItems({"0x7e0_4_A=1", "0x820_8_Big=1"});
  // Raising the count after loading puts the item at 0x820 past byte 4096, while its INI entry
  // still reads 8.
  ConfigItemList[1].byteCount = 4096;  // as a changed item list could hold
  const std::vector<BYTE> sblk = SystemBlock();
  // No file is written, although the first item fits.
  EXPECT_FALSE(UpdateSettingFromSlbk(sblk.data(), L"T:\\patched.bin"));
  EXPECT_FALSE(Exists("patched.bin"));
  EXPECT_TRUE(
      Logged("NandFlashConfig::UpdateSettingFromSlbk -> Item big (0x820_4096) lies outside "
             "the 4096-byte image\n"));
}

TEST_F(SblkSettingsTest, SettingsReplaceAnEntryOrAddIt) {
  ConfigIni.SetValue("TEST_PARAMETER", "FLASH_VENDOR", "old");
  // Key lookup ignores case: the lower-case name replaces FLASH_VENDOR, and the log keeps the name
  // as passed.
  EXPECT_TRUE(UpdateSettingIniFile(L"TEST_PARAMETER", L"flash_vendor", L"Toshiba"));
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "FLASH_VENDOR"), "Toshiba");
  // A key not yet in the section is added, but the call answers FALSE; a missing section is
  // neither found nor created.
  EXPECT_FALSE(UpdateSettingIniFile(L"TEST_PARAMETER", L"FLASH_INFO", L"TOSHIBA"));
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "FLASH_INFO"), "TOSHIBA");
  EXPECT_FALSE(UpdateSettingIniFile(L"MISSING", L"A", L"1"));
  EXPECT_EQ(ConfigIni.SectionIndex("MISSING"), -1);
  const std::string prefix = "NandFlashConfig::UpdateSettingIniFile -> ";
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         prefix + "itemNameStr: flash_vendor, valueStr: Toshiba\n",
                         prefix + "Set item(TEST_PARAMETER - flash_vendor) : Toshiba\n",
                         prefix + "itemNameStr: FLASH_INFO, valueStr: TOSHIBA\n",
                         prefix + "Set item(TEST_PARAMETER - FLASH_INFO) : TOSHIBA\n",
                         prefix + "No MISSING section\n"}));

  // TRUE writes upper-case hex with 0x, and FALSE writes plain decimal; the decimal form takes the
  // full DWORD range, up to 4294967295.
  EXPECT_TRUE(UpdateSettingIniFileNumber(L"TEST_PARAMETER", L"FLASH_INFO", 10, TRUE));
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "FLASH_INFO"), "0xA");
  EXPECT_TRUE(UpdateSettingIniFileNumber(L"TEST_PARAMETER", L"FLASH_INFO", 255, TRUE));
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "FLASH_INFO"), "0xFF");
  EXPECT_TRUE(UpdateSettingIniFileNumber(L"TEST_PARAMETER", L"FLASH_INFO", 10, FALSE));
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "FLASH_INFO"), "10");
  EXPECT_TRUE(UpdateSettingIniFileDecimal(L"TEST_PARAMETER", L"FLASH_INFO", 4294967295u));
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "FLASH_INFO"), "4294967295");
}

}  // namespace
