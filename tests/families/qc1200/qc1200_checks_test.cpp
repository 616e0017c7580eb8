// The QC1200 line's checks of an image against the drive, its piece plan,
// and the update record's bounded fields.
#include <cstring>
#include <string>

#include "Qc1200/Qc1200FirmwareChecks.h"
#include "Qc1200/Qc1200UpdateRecord.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

// The expected short forms are the first three characters plus the two just before the last two,
// after trimming spaces and upper-casing. For "ABCDEF" that is "ABC", then indexes 2 and 3 ("CD"),
// giving "ABCCD". A text too short for that, like "AB", gives an empty string.
TEST(Qc1200Checks, VersionsAreComparedByTheirShortForm) {
  const struct {
    const wchar_t* version;
    const wchar_t* shortForm;
  } cases[] = {
      {L"ABCDEFGH", L"ABCEF"},
      {L"  abcdefgh ", L"ABCEF"},
      {L"Q1T0C1A0", L"Q1TC1"},
      {L"Q1T9C1B7", L"Q1TC1"},  // the 4th and the last two characters do not count
      {L"ABCDEF", L"ABCCD"},
      {L"AB", L""},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(std::wstring(ShortFwVersion(each.version).GetString()), each.shortForm)
        << std::wstring(each.version).size();
  }
}

// Only the first word's low nibble must be A and the second word's bits 4 to 7 must be 5.
// 0xFFFFFF1A with 0xFFFFFF5F passes, so every other bit is ignored.
TEST(Qc1200Checks, FeatureWordsAreValidOnlyWithTheirMarks) {
  EXPECT_TRUE(FeatureWordsValid(0x0000000A, 0x00000050));
  EXPECT_TRUE(FeatureWordsValid(0xFFFFFF1A, 0xFFFFFF5F));
  EXPECT_FALSE(FeatureWordsValid(0x0000000B, 0x00000050));
  EXPECT_FALSE(FeatureWordsValid(0x000000A0, 0x00000050));
  EXPECT_FALSE(FeatureWordsValid(0x0000000A, 0x00000005));
}

// Nibbles count upward from bits 4 to 7. In the first word nibbles one to six give bits 0 to 5 and
// the seventh gives none. In a marked second word nibble n gives bit 6 + n, so 0x1000000A, whose
// top nibble is the seventh, gives bit 13, and bit 6 is never set.
TEST(Qc1200Checks, FileFeatureBitsFollowTheNibblesOfBothWords) {
  const struct {
    DWORD feature;
    DWORD second;
    DWORD bits;
  } cases[] = {
      {0x0000000A, 0, 0},
      {0x0000001A, 0, 1u << 0},         // byte 0 high nibble
      {0x00000100 | 0x0A, 0, 1u << 1},  // byte 1 low nibble
      {0x00001000 | 0x0A, 0, 1u << 2},  // byte 1 high nibble
      {0x00010000 | 0x0A, 0, 1u << 3},  // byte 2 low nibble
      {0x00100000 | 0x0A, 0, 1u << 4},  // byte 2 high nibble
      {0x01000000 | 0x0A, 0, 1u << 5},  // byte 3 low nibble
      {0x10000000 | 0x0A, 0, 0},        // byte 3 high nibble: no bit
      {0x0000000A, 0x0000001A, 1u << 7},
      {0x0000000A, 0x0000010A, 1u << 8},
      {0x0000000A, 0x1000000A, 1u << 13},
      {0x0000000A, 0x01000000 | 0x0A, 1u << 12},
      {0x0000000A, 0x0000001B, 0},  // second word without its mark
      {0x0000002A, 0, 0},           // nibbles other than 1 set nothing
  };
  for (const auto& each : cases) {
    EXPECT_EQ(FileFeatureBits(each.feature, each.second), each.bits)
        << std::hex << each.feature << " " << each.second;
  }
}

// Only the fourth character counts: "ABC0" is enough, while "AB0", empty text and a null pointer
// have no fourth character and give false.
TEST(Qc1200Checks, AFourthRevisionCharacterZeroAsksForASeparateSpiUpdate) {
  EXPECT_TRUE(RevisionNeedsSeparateSpiUpdate("ABC0"));
  EXPECT_TRUE(RevisionNeedsSeparateSpiUpdate("Q1T0C1A0"));
  EXPECT_FALSE(RevisionNeedsSeparateSpiUpdate("ABC1XXXX"));
  EXPECT_FALSE(RevisionNeedsSeparateSpiUpdate("AB0"));
  EXPECT_FALSE(RevisionNeedsSeparateSpiUpdate(""));
  EXPECT_FALSE(RevisionNeedsSeparateSpiUpdate(nullptr));
}

// USB routes take 4 KiB pieces whatever the controller. Otherwise DRAM-less drives take 64 KiB and
// the others 128 KiB. The attempt count follows the DRAM kind alone: one or three.
TEST(Qc1200Checks, ThePiecePlanFollowsTheControllerAndTheScan) {
  const struct {
    bool dramLess;
    bool usb;
    DWORD piece;
    int attempts;
  } cases[] = {
      {true, false, 0x10000, 1},
      {false, false, 0x20000, 3},
      {true, true, 0x1000, 1},
      {false, true, 0x1000, 3},
  };
  for (const auto& each : cases) {
    const UpdatePiecePlan plan = Qc1200PiecePlan(each.dramLess, each.usb);
    EXPECT_EQ(plan.pieceBytes, each.piece);
    EXPECT_EQ(plan.attempts, each.attempts);
  }
}

// The bytes are copied by length, so trailing zero padding takes part in each comparison.
std::string Field(const BYTE* record, size_t offset, size_t length) {
  return std::string(reinterpret_cast<const char*>(record) + offset, length);
}

// Five 64-byte narrow text fields start at 0, then a 192-byte config field at 320 and a 512-byte
// path field at 512. The path field holds UTF-16LE: each ASCII character is followed by a zero
// byte.
TEST_F(EngineTest, TheUpdateRecordPutsEachTextInItsField) {
  UpdateRecordTexts texts;
  texts.serialNum = L"SN01";
  texts.driverName = L"stornvme";
  texts.fwVerFile = L"Q1T0C1A0";
  texts.fwVerDevice = L"Q1T0C0A0";
  texts.nandType = L"B47R";
  texts.config = L"config.ini";
  texts.packagePath = L"C:\\Flashwright.exe";
  BYTE record[kUpdateRecordBytes];
  // Filling with 0xEE first shows that the padding after each text is written as zeros, not left
  // as it was.
  std::memset(record, 0xEE, sizeof(record));
  BuildUpdateRecord(texts, record);
  EXPECT_EQ(Field(record, 0, 64), "SN01" + std::string(60, '\0'));
  EXPECT_EQ(Field(record, 64, 64), "stornvme" + std::string(56, '\0'));
  EXPECT_EQ(Field(record, 128, 64), "Q1T0C1A0" + std::string(56, '\0'));
  EXPECT_EQ(Field(record, 192, 64), "Q1T0C0A0" + std::string(56, '\0'));
  EXPECT_EQ(Field(record, 256, 64), "B47R" + std::string(60, '\0'));
  EXPECT_EQ(Field(record, 320, 192), "config.ini" + std::string(182, '\0'));
  std::string path;
  for (char ch : std::string("C:\\Flashwright.exe")) path += std::string{ch, '\0'};
  EXPECT_EQ(Field(record, 512, 512), path + std::string(512 - path.size(), '\0'));
}

TEST_F(EngineTest, TheUpdateRecordCutsLongTextsAtTheirFields) {
  UpdateRecordTexts texts;
  texts.serialNum = CString(std::wstring(100, L'S').c_str());
  texts.driverName = CString(std::wstring(100, L'D').c_str());
  texts.nandType = CString(std::wstring(100, L'N').c_str());
  texts.config = CString(std::wstring(300, L'C').c_str());
  texts.packagePath = CString(std::wstring(300, L'P').c_str());
  BYTE record[kUpdateRecordBytes];
  BuildUpdateRecord(texts, record);
  EXPECT_EQ(Field(record, 0, 64), std::string(64, 'S'));
  EXPECT_EQ(Field(record, 64, 64), std::string(64, 'D'));
  // The version texts are unset, so both of their fields stay zero. The 300-character config keeps
  // only 128 characters, leaving zeros from 448 to the end of its 192-byte field.
  EXPECT_EQ(Field(record, 128, 128), std::string(128, '\0'));
  EXPECT_EQ(Field(record, 256, 64), std::string(64, 'N'));
  EXPECT_EQ(Field(record, 320, 128), std::string(128, 'C'));
  EXPECT_EQ(Field(record, 448, 64), std::string(64, '\0'));
  std::string path;
  // 256 UTF-16 units of two bytes fill the 512-byte path field with no terminator.
  for (int i = 0; i < 256; ++i) path += std::string{'P', '\0'};
  EXPECT_EQ(Field(record, 512, 512), path);
}

// A registry without the pending values (a path never stored, or emptied by
// the clear) gives a record of zero bytes.
TEST_F(EngineTest, TheUpdateRecordOfEmptyTextsIsZero) {
  BYTE record[kUpdateRecordBytes];
  std::memset(record, 0xEE, sizeof(record));
  BuildUpdateRecord(UpdateRecordTexts{}, record);
  EXPECT_EQ(Field(record, 0, kUpdateRecordBytes), std::string(kUpdateRecordBytes, '\0'));
}

TEST_F(EngineTest, TheUpdateRecordNeverSplitsACharacterOfThePath) {
  UpdateRecordTexts texts;
  // 255 plain characters, then one that takes a surrogate pair in UTF-16.
  texts.packagePath = CString((std::wstring(255, L'P') + L"\U0001F600").c_str());
  BYTE record[kUpdateRecordBytes];
  BuildUpdateRecord(texts, record);
  // The 255 P units take 510 bytes, 512 to 1021, so the last P's low byte sits at 1020. The
  // surrogate pair needs four bytes where two remain, so neither half is written and bytes 1022
  // and 1023 stay zero.
  EXPECT_EQ(record[1020], 'P');
  EXPECT_EQ(record[1022], 0);
  EXPECT_EQ(record[1023], 0);
}

}  // namespace
}  // namespace engine_test
