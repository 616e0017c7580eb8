// The 4096-byte configuration image and its file.
#include <unistd.h>

#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using namespace std::string_literals;
using config_test::ConfigTest;

// The image with no item: zero, but blanks at bytes 16 to 95.
std::string Preset() {
  std::string image(4096, '\0');
  // Replacing 80 characters with 80 blanks keeps the string at 4096 bytes, and the blank run ends
  // just before byte 96.
  image.replace(16, 80, 80, ' ');
  return image;
}

class ConfigImageTest : public ConfigTest {
 protected:
  // Reads back the whole file that ConfigInfoToBin wrote on T:, so each test sees the bytes as
  // they reached the disk.
  std::string Image() const { return ReadFile("config.bin"); }
};

TEST_F(ConfigImageTest, WithoutItemsTheImageIsThePreset) {
  LoadItems({});
  ASSERT_TRUE(ConfigInfoToBin(L"T:\\config.bin"));
  EXPECT_EQ(Image(), Preset());
  // The global ConfigImage buffer must hold the same bytes as the file, so the build fills the
  // buffer before it writes it out.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ConfigImage), 4096), Preset());
}

// A case's offset may start one byte before its item (0x6FF, 0x1FF), so the check also proves that
// the byte in front stayed untouched.
struct ImageCase {
  std::vector<std::string> items;
  int offset;         // where the expected bytes start
  std::string bytes;  // the image bytes from there on
};

TEST_F(ConfigImageTest, ItemsWriteTheirBytesLittleEndianOrAsText) {
  // Worked cases. For the serial number at 0x40, the check starts at 0x3E: two preset blanks, then
  // "abc" and 21 zeros filling the 24-byte field, then the preset blanks at 0x58 to 0x5F. The
  // decimal 16909060 gives bytes 04 03 02 in its 3-byte field. A zero width writes nothing. Of two
  // overlapping items, the later one wins. A 64-character text is cut at its 48-byte field. A
  // zero-width item at 0x1000 is accepted.
  const std::vector<ImageCase> cases = {
      {{"0x040_24_Serial_Number=\"abc\""}, 0x3E, "  abc"s + std::string(21, '\0') + "        "},
      {{"0x790_4_A=0x1"}, 0x790, "\x01\0\0\0\0"s},
      {{"0x790_1_A=0x1"}, 0x790, "\x01\0"s},
      {{"0x700_4_B=0x2211"}, 0x700, "\x11\x22\0\0"s},
      {{"0x700_2_B=0xAABBCCDD"}, 0x6FF, "\0\xDD\xCC\0"s},  // upper bytes dropped
      {{"0x700_3_B=16909060"}, 0x700, "\x04\x03\x02\0"s},
      {{"0xc70_8_MaxCapacity=1000"}, 0xc70, "\xE8\x03\0\0\0\0\0\0\0"s},
      {{"0xc80_5_D=0x1122334455"}, 0xc80, "\x55\x44\x33\x22\x11\0"s},
      {{"0xc80_6_D=0x8877665544332211"}, 0xc80, "\x11\x22\x33\x44\x55\x66\0"s},
      {{"0xc80_7_D=0x8877665544332211"}, 0xc80, "\x11\x22\x33\x44\x55\x66\x77\0"s},
      {{"0x200_0_E=5"}, 0x1FF, "\0\0"s},
      {{"0x300_4_F=0x11111111", "0x302_2_G=0x2222"}, 0x300, "\x11\x11\x22\x22"s},
      {{"0x302_2_G=0x2222", "0x300_4_F=0x11111111"}, 0x300, "\x11\x11\x11\x11"s},
      {{"0x010_48_Model=\"" + std::string(64, 'm') + "\""}, 0x10, std::string(48, 'm') + " "},
      {{"0xffc_4_Last=0xA1B2C3D4"}, 0xffc, "\xD4\xC3\xB2\xA1"s},
      {{"0x1000_0_End=1"}, 0xfff, "\0"s},
  };
  // Nothing here clears ConfigImage between cases, so the whole-image comparison only passes if
  // each build starts again from the preset.
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.items.front());
    LoadItems(c.items);
    ASSERT_TRUE(ConfigInfoToBin(L"T:\\config.bin"));
    const std::string image = Image();
    // The size is checked first, so the substr below never starts past the end of a short file.
    ASSERT_EQ(image.size(), 4096u);
    EXPECT_EQ(image.substr(static_cast<size_t>(c.offset), c.bytes.size()), c.bytes);
    // Nothing else changed.
    std::string expected = Preset();
    // The expected image is the preset with just this case's bytes spliced in; comparing it whole
    // catches any stray write.
    expected.replace(static_cast<size_t>(c.offset), c.bytes.size(), c.bytes);
    EXPECT_EQ(image, expected);
  }
}

// The update pads the item's value with blanks, but the image takes only the 24-byte field. The 32
// bytes from 64 are "xyz", 21 fill blanks, and then the 8 preset blanks at 0x58 to 0x5F.
TEST_F(ConfigImageTest, AFilledTextKeepsItsFillUpToItsField) {
  LoadItems({"0x040_24_Serial_Number=\"abc\""});
  ASSERT_TRUE(UpdateConfigValue(L"FW_SECTION", L"Serial_Number", L"xyz", 0x20));
  ASSERT_TRUE(ConfigInfoToBin(L"T:\\config.bin"));
  EXPECT_EQ(Image().substr(64, 32), "xyz" + std::string(29, ' '));
}

// An item list changed by its callers can hold a number wider than its type.
TEST_F(ConfigImageTest, ANumberWiderThanEightBytesIsZeroExtended) {
  LoadItems({"0x100_8_Wide=0x8877665544332211", "0x120_4_Narrow=0x44332211"});
  // The byte counts are changed in the built list itself, after GenerateConfigInfo has run.
  ConfigItemList[0].byteCount = 12;
  ConfigItemList[1].byteCount = 6;
  ASSERT_TRUE(ConfigInfoToBin(L"T:\\config.bin"));
  // The 13th byte lies outside the item and must still hold the preset zero.
  EXPECT_EQ(Image().substr(0x100, 13), "\x11\x22\x33\x44\x55\x66\x77\x88\0\0\0\0\0"s);
  EXPECT_EQ(Image().substr(0x120, 7), "\x11\x22\x33\x44\0\0\0"s);
}

TEST_F(ConfigImageTest, ANumberItemThatIsNoNumberWritesNoFile) {
  for (const char* value : {"abc", "-1", "1 2", "0x"}) {
    SCOPED_TRACE(value);
    LoadItems({"0x100_4_A=0x01", std::string("0x200_4_B=") + value, "0x300_4_C=0x03"});
    EXPECT_FALSE(ConfigInfoToBin(L"T:\\none.bin"));
    EXPECT_FALSE(Exists("none.bin"));
    // Low byte of 0x01 at 0x100. The item C after the bad value never reaches the image.
    EXPECT_EQ(ConfigImage[0x100], 0x01);  // the items before it are in the image
    EXPECT_EQ(ConfigImage[0x300], 0x00);
    // LoadItems cleared the captured lines, so this refusal is expected to print nothing.
    EXPECT_TRUE(Lines().empty());
  }
}

struct RefusalCase {
  std::string item;
  std::string line;
};

// An item that would write outside the image, or copy more than its value
// field holds, stops the build before anything is written.
TEST_F(ConfigImageTest, ItemsOutsideTheImageOrTheirFieldAreRefused) {
  const std::string prefix = "NandFlashConfig::ConfigInfoToBin -> ";
  // 0xffd plus 4 ends at 0x1001, and 0xff0 plus 24 ends at 0x1008. 0xfffffffc plus 8 is
  // 0x100000004, which does not fit in 32 bits and must still count as outside. Names are logged
  // lower-cased, while the offset and size keep their text.
  const std::vector<RefusalCase> cases = {
      {"0xffd_4_Tail=1", "Item tail (0xffd_4) lies outside the 4096-byte image\n"},
      {"0x1000_1_Past=1", "Item past (0x1000_1) lies outside the 4096-byte image\n"},
      {"0xfffffffc_8_Wrap=1", "Item wrap (0xfffffffc_8) lies outside the 4096-byte image\n"},
      {"0x100_-1_Neg=1", "Item neg (0x100_-1) lies outside the 4096-byte image\n"},
      {"0xff0_24_Text=\"abc\"", "Item text (0xff0_24) lies outside the 4096-byte image\n"},
      {"0x100_65_Long=\"abc\"", "Text item long (0x100_65) is longer than its 64-byte value\n"},
  };
  // Each case must leave this content untouched, proving that the refusal comes before the file is
  // opened.
  WriteFile("config.bin", "previous");
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.item);
    LoadItems({"0x100_4_A=0x01", c.item});
    EXPECT_FALSE(ConfigInfoToBin(L"T:\\config.bin"));
    // Exactly one line: item A, which is valid, produces none.
    EXPECT_EQ(Lines(), std::vector<std::string>{prefix + c.line});
    EXPECT_EQ(ReadFile("config.bin"), "previous");
  }
}

// No folder "missing" exists on T:, and the build is expected to fail rather than create it.
TEST_F(ConfigImageTest, AFileThatCannotBeCreatedFails) {
  LoadItems({"0x100_4_A=1"});
  EXPECT_FALSE(ConfigInfoToBin(L"T:\\missing\\config.bin"));
}

// A device that takes no byte (a full disk) leaves no partial image behind.
TEST_F(ConfigImageTest, AShortWriteRemovesThePartialFile) {
  LoadItems({"0x100_4_A=1"});
  // Opening /dev/full through the link succeeds, but every write to it fails, so ConfigInfoToBin
  // reaches its short-write path.
  ASSERT_EQ(::symlink("/dev/full", (Folder() / "full.bin").c_str()), 0);
  EXPECT_FALSE(ConfigInfoToBin(L"T:\\full.bin"));
  // The removal must delete the link entry itself; is_symlink looks at the link, not at /dev/full.
  EXPECT_FALSE(std::filesystem::is_symlink(Folder() / "full.bin"));
  // The message is matched in two parts because the number of bytes written is not pinned.
  EXPECT_TRUE(LoggedContaining("NandFlashConfig::ConfigInfoToBin -> Wrote "));
  EXPECT_TRUE(LoggedContaining(" of 4096 bytes to T:\\full.bin, file removed\n"));
}

}  // namespace
