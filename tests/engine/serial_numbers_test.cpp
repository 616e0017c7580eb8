// Serial numbers for the drives of a run - the range with its written-back
// next number, the time-made, fixed and own numbers - and the world wide
// name.
#include <cstring>
#include <string>
#include <vector>

#include "QrxSSD.h"
#include "SerialNumRange.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

// The serial number state lives in globals shared by every operation object, so each case must
// restore it.
class SerialNumbers : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Every case starts as a new process does.
    SerialNumCurrent = "";
    SerialNumEnd = "";
    SerialNumEndIndex = 1000000;
    SerialNumFixed = 0;
    SerialNumByTime = 0;
    SerialNumReadStart = "";
    SerialNumFromConfig = 0;
    // Clearing the reached numbers keeps a range used in an earlier case from continuing here.
    SerialNumReached.clear();
  }
  // The whole fixed-size field is returned, padding included, not just the text up to a
  // terminator.
  static std::string Field(const MPTestOperation& operation) {
    return std::string(operation.m_szSerialNum, sizeof(operation.m_szSerialNum));
  }
  // The text must be at most 24 characters long, the size of the field.
  static std::string Padded(const std::string& text) {
    return text + std::string(24 - text.size(), ' ');
  }
  // Loads a configuration with these TEST_PARAMETER lines and reads its range.
  int LoadRange(const std::vector<std::string>& parameters) {
    std::vector<std::string> lines{"[TEST_PARAMETER]"};
    lines.insert(lines.end(), parameters.begin(), parameters.end());
    // A known serial number item is added so that the tests can see whether the close overwrites
    // it.
    lines.insert(lines.end(), {"[FW_SECTION]", "0x040_24_Serial_Number=\"KEEPME\""});
    LoadConfig(lines);
    // The result, as the cases below show, is 0 for a usable range, 1 when an index check fails
    // and 2 when the start is already past the end.
    return MPTestOperation::InitSerialNum(&NandFlashConfig::ConfigIni);
  }
  static std::string IniValue(const char* section, const char* key) {
    return NandFlashConfig::ConfigIni.GetValue(section, key, "<absent>");
  }
};

TEST_F(SerialNumbers, TheRangeGivesItsNumbersThenRepeatsThePastOneWithResultTwo) {
  ASSERT_EQ(LoadRange({"SERIAL_NUM_START=SN000010", "SERIAL_NUM_END=SN000012"}), 0);
  EXPECT_TRUE(
      Logged("MPTestOperation::InitSerialNum -> Get serial num: \"SN000010\", serial num "
             "end: SN000012\n"));
  EXPECT_TRUE(Logged("MPTestOperation::InitSerialNum -> Get serial number end index: 12\n"));
  const struct {
    const char* serial;
    int result;
  } drives[] = {
      {"SN000010", 0}, {"SN000011", 0}, {"SN000012", 0}, {"SN000013", 2}, {"SN000013", 2}};
  const auto operation = NewOperation();
  for (const auto& drive : drives) {
    EXPECT_EQ(operation->GenSerialNum(), drive.result) << drive.serial;
    EXPECT_EQ(Field(*operation), Padded(drive.serial));
  }
  EXPECT_TRUE(Logged("MPTestOperation::GenSerialNumSpecified -> [DUT 0] Serial num: SN000010\n"));
  EXPECT_TRUE(
      Logged("MPTestOperation::GenSerialNumSpecified -> [DUT 0] Next valid serial num: "
             "SN000011\n"));
  EXPECT_TRUE(
      Logged("MPTestOperation::GenSerialNumSpecified -> [DUT 0] -> 13 12 No more serial "
             "number valid\n"));

  // What the close writes back, and the file it saves.
  EXPECT_EQ(MPTestOperation::SaveSerialNumToIni(&NandFlashConfig::ConfigIni), 1);
  ASSERT_TRUE(NandFlashConfig::ConfigIni.SaveFile());
  CIniFile saved(L"T:\\pkg\\config.ini");
  ASSERT_TRUE(saved.LoadFile());
  EXPECT_EQ(saved.GetValue("TEST_PARAMETER", "SERIAL_NUM_START", ""), "SN000013");
  EXPECT_EQ(saved.GetValue("FW_SECTION", "0x040_24_Serial_Number", ""), "\"SN000013\"");
}

TEST_F(SerialNumbers, RangeBoundsAreCheckedByTheirLastSixCharacters) {
  // What the range reads, and what the next drive gets from it: a range that
  // failed its check gives no number as valid, whatever was read before.
  const struct {
    std::vector<std::string> lines;
    int result;
    const char* logged;
    int driveResult;
    const char* serial;
  } cases[] = {
      {{"SERIAL_NUM_START=AB12X456", "SERIAL_NUM_END=AB999999"},
       1,
       "MPTestOperation::InitSerialNum -> Get serial number index fail, 12X456, 999999\n",
       1,
       "AB12X456"},
      {{"SERIAL_NUM_START=AB000001", "SERIAL_NUM_END=AB00000Z"},
       1,
       "MPTestOperation::InitSerialNum -> Get serial number index fail, 000001, 00000Z\n",
       2,
       "AB000001"},
      {{"SERIAL_NUM_START=AB000020", "SERIAL_NUM_END=AB000019"},
       2,
       "MPTestOperation::InitSerialNum -> 20 19 No more serial number valid\n",
       2,
       "AB000020"},
      {{"SERIAL_NUM_START=AB000020", "SERIAL_NUM_END=AB000020"},
       0,
       "MPTestOperation::InitSerialNum -> Get serial number end index: 20\n",
       0,
       "AB000020"},
  };
  // Worked cases: "12X456" is not a number, so the range fails with 1, yet the drive still gets
  // the start with result 1. A bad end fails the read with 1, and the drive gets the start with 2.
  // A start of 20 past an end of 19 gives 2 at once. Equal bounds leave exactly one valid number.
  const auto operation = NewOperation();
  for (const auto& each : cases) {
    platform::debug::ClearCaptured();
    // A wide range read first must not widen the next one.
    ASSERT_EQ(LoadRange({"SERIAL_NUM_START=ZZ000001", "SERIAL_NUM_END=ZZ999999"}), 0);
    EXPECT_EQ(LoadRange(each.lines), each.result) << each.logged;
    EXPECT_TRUE(Logged(each.logged)) << each.logged;
    EXPECT_EQ(operation->GenSerialNum(), each.driveResult) << each.logged;
    EXPECT_EQ(Field(*operation), Padded(each.serial)) << each.logged;
  }
}

// A missing start is logged as "999999" and switches to time-based numbers. An explicit 999999
// does the same, while 999998 does not.
TEST_F(SerialNumbers, WithoutAStartTheRangeIsTheTimes) {
  EXPECT_EQ(LoadRange({"SERIAL_NUM_END=AB000019"}), 0);
  EXPECT_TRUE(
      Logged("MPTestOperation::InitSerialNum -> Get serial num: \"999999\", serial num "
             "end: AB000019\n"));
  EXPECT_EQ(SerialNumByTime, 1);
  EXPECT_EQ(LoadRange({"SERIAL_NUM_START=999999"}), 0);
  EXPECT_EQ(SerialNumByTime, 1);
  EXPECT_EQ(LoadRange({"SERIAL_NUM_START=999998"}), 0);
  EXPECT_EQ(SerialNumByTime, 0);
}

// The start is given exactly as written, "12". The next number is 13 printed in six digits, with
// no prefix taken from the short start.
TEST_F(SerialNumbers, AShortStartHasNoPrefixAndGoesOnInSixDigits) {
  ASSERT_EQ(LoadRange({"SERIAL_NUM_START=12", "SERIAL_NUM_END=20"}), 0);
  const auto operation = NewOperation();
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("12"));
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("000013"));
}

// The expected number is the 8-character tag, then month, day, hour, minute and second in two
// digits each, then the DUT digit: 8 + 10 + 1 = 19 characters, so padding starts at index 19. It
// is computed both before and after the call so that a second ticking over between them still
// matches.
TEST_F(SerialNumbers, WithoutARangeTheNumberIsTheMachineTagAndTheTime) {
  ASSERT_EQ(LoadRange({}), 0);
  EXPECT_EQ(SerialNumByTime, 1);
  Dialog().m_strMacTail = L"A1B2C3D4";
  const auto operation = NewOperation();
  operation->m_nDut = 7;
  auto expected = [] {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[64];
    std::snprintf(text, sizeof text, "A1B2C3D4%02d%02d%02d%02d%02d7", now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return Padded(text);
  };
  const std::string before = expected();
  EXPECT_EQ(operation->GenSerialNum(), 0);
  const std::string after = expected();
  const std::string field = Field(*operation);
  EXPECT_TRUE(field == before || field == after) << field;
  EXPECT_EQ(field.find(' '), 19u);
}

// Here the range read returns 1, yet every drive gets the start with its quotes removed, and the
// result is 0.
TEST_F(SerialNumbers, AFixedNumberIsTheConfigurationsStartForEveryDrive) {
  ASSERT_EQ(
      LoadRange({"SERIAL_NUM_START=\"FIX0001\"", "SERIAL_NUM_END=FIX0009", "SERIAL_NUM_FIX=1"}), 1);
  const auto operation = NewOperation();
  for (int drive = 0; drive < 2; ++drive) {
    EXPECT_EQ(operation->GenSerialNum(), 0);
    EXPECT_EQ(Field(*operation), Padded("FIX0001"));
  }
}

// In full firmware, the drive's own serial number is used instead of the range. Only its first 20
// of 21 characters reach the field, and the range's current value stays at its quoted start.
TEST_F(SerialNumbers, ADriveInFullFirmwareKeepsItsOwnNumber) {
  ASSERT_EQ(LoadRange({"SERIAL_NUM_START=SN000010", "SERIAL_NUM_END=SN000012"}), 0);
  QrxSSD drive;
  std::memcpy(drive.m_szSerialNumber, "OWN-SERIAL-0123456789", 21);
  const auto operation = NewOperation();
  operation->m_pSsd = &drive;
  operation->m_bWholeSystem = 1;
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("OWN-SERIAL-012345678"));
  EXPECT_EQ(SerialNumCurrent, "\"SN000010\"");  // the range did not move
}

// Short texts are space-padded to 24 characters; the 30-character text is cut to its first 24.
TEST_F(SerialNumbers, AGivenNumberIsPaddedAndCutAtTheField) {
  const auto operation = NewOperation();
  operation->SetSerialNum("QRX-1");
  EXPECT_EQ(Field(*operation), Padded("QRX-1"));
  operation->SetSerialNum("0123456789ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(Field(*operation), "0123456789ABCDEFGHIJKLMN");
  EXPECT_TRUE(Logged("MPTestOperation::SetSerialNum -> [DUT 0] Serial num: QRX-1\n"));
}

// Each pair of hex digits fills one byte in order. A non-hex character stops the reading: in
// "12345x78" the lone '5' gives 0x50, and in "1234x678" the third byte is 0. The 0xEE prefill
// shows that every remaining byte is zeroed.
TEST_F(SerialNumbers, TheWorldWideNameFillsItsEightBytesInOrder) {
  const struct {
    const char* text;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"5000C5001A2B3C4D", {0x50, 0x00, 0xC5, 0x00, 0x1A, 0x2B, 0x3C, 0x4D}},
      {"0123456789abcdef", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {"12345x78", {0x12, 0x34, 0x50, 0, 0, 0, 0, 0}},
      {"1234x678", {0x12, 0x34, 0, 0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},
      // Digits past the sixteenth do not fit the field and are not read.
      {"5000C5001A2B3C4DFFFF", {0x50, 0x00, 0xC5, 0x00, 0x1A, 0x2B, 0x3C, 0x4D}},
  };
  const auto operation = NewOperation();
  for (const auto& each : cases) {
    std::memset(operation->m_worldWideName, 0xEE, 8);
    operation->SetWorldWideName(each.text);
    EXPECT_EQ(std::vector<BYTE>(operation->m_worldWideName, operation->m_worldWideName + 8),
              each.bytes)
        << each.text;
  }
}

// A reload of the same range resumes after the last number given, while a different range starts
// at its own start. The end index follows whichever range was loaded last: 199, then 19.
TEST_F(SerialNumbers, AConfigurationLoadedAgainWithTheSameRangeGoesOnFromTheNumberReached) {
  const std::vector<std::string> range{"SERIAL_NUM_START=SN000010", "SERIAL_NUM_END=SN000019"};
  ASSERT_EQ(LoadRange(range), 0);
  const auto operation = NewOperation();
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("SN000010"));
  ASSERT_EQ(LoadRange(range), 0);
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("SN000011"));
  // Another range starts where it says.
  ASSERT_EQ(LoadRange({"SERIAL_NUM_START=XY000100", "SERIAL_NUM_END=XY000199"}), 0);
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("XY000100"));
  EXPECT_EQ(SerialNumEndIndex, 199);
  // Back to the first: it goes on where it stopped, whatever came between.
  ASSERT_EQ(LoadRange(range), 0);
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("SN000012"));
  EXPECT_EQ(SerialNumEndIndex, 19);
}

// Saving returns 0 and changes nothing unless the passed configuration is the one whose start was
// read.
TEST_F(SerialNumbers, TheCloseWritesTheRangeOnlyIntoTheConfigurationItCameFrom) {
  // A configuration without a range keeps its own serial number item.
  ASSERT_EQ(LoadRange({}), 0);
  EXPECT_EQ(MPTestOperation::SaveSerialNumToIni(&NandFlashConfig::ConfigIni), 0);
  EXPECT_EQ(IniValue("FW_SECTION", "0x040_24_Serial_Number"), "\"KEEPME\"");
  EXPECT_EQ(IniValue("TEST_PARAMETER", "SERIAL_NUM_START"), "<absent>");
  EXPECT_TRUE(
      Logged("MPTestOperation::SaveSerialNumToIni -> Serial number range not read from "
             "this configuration, not saved\n"));

  // Nor does one that names only the range's end.
  ASSERT_EQ(LoadRange({"SERIAL_NUM_END=SN000012"}), 0);
  EXPECT_EQ(MPTestOperation::SaveSerialNumToIni(&NandFlashConfig::ConfigIni), 0);
  EXPECT_EQ(IniValue("FW_SECTION", "0x040_24_Serial_Number"), "\"KEEPME\"");
  EXPECT_EQ(IniValue("TEST_PARAMETER", "SERIAL_NUM_START"), "<absent>");

  // A range read from one configuration is not written into another.
  ASSERT_EQ(LoadRange({"SERIAL_NUM_START=SN000010", "SERIAL_NUM_END=SN000012"}), 0);
  // This second configuration holds its own range. Saving into it must leave its start as it was
  // and add no firmware item.
  CIniFile other;
  (void)other.SetValue("TEST_PARAMETER", "SERIAL_NUM_START", "ZZ000500", true);
  (void)other.SetValue("TEST_PARAMETER", "SERIAL_NUM_END", "ZZ000600", true);
  EXPECT_EQ(MPTestOperation::SaveSerialNumToIni(&other), 0);
  EXPECT_EQ(other.GetValue("TEST_PARAMETER", "SERIAL_NUM_START", ""), "ZZ000500");
  EXPECT_EQ(other.GetValue("FW_SECTION", "0x040_24_Serial_Number", "<absent>"), "<absent>");

  // Its own configuration gets it, and the range goes on from there when
  // the saved configuration is read again.
  const auto operation = NewOperation();
  // After one drive takes SN000010, the save writes SN000011. Reading the saved file again gives
  // that number to the next drive.
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(MPTestOperation::SaveSerialNumToIni(&NandFlashConfig::ConfigIni), 1);
  EXPECT_EQ(IniValue("TEST_PARAMETER", "SERIAL_NUM_START"), "SN000011");
  EXPECT_EQ(IniValue("FW_SECTION", "0x040_24_Serial_Number"), "\"SN000011\"");
  ASSERT_TRUE(NandFlashConfig::ConfigIni.SaveFile());
  ASSERT_TRUE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
  EXPECT_EQ(MPTestOperation::InitSerialNum(&NandFlashConfig::ConfigIni), 0);
  EXPECT_EQ(operation->GenSerialNum(), 0);
  EXPECT_EQ(Field(*operation), Padded("SN000011"));
}

// When the firmware section lacks the serial number item, the save creates it with the quoted next
// number.
TEST_F(SerialNumbers, TheCloseAddsTheSerialNumberItemWhereTheConfigurationLacksIt) {
  LoadConfig({"[TEST_PARAMETER]", "SERIAL_NUM_START=SN000010", "SERIAL_NUM_END=SN000012",
              "[FW_SECTION]", "0x00a_2_PID=0x4C21"});
  ASSERT_EQ(MPTestOperation::InitSerialNum(&NandFlashConfig::ConfigIni), 0);
  EXPECT_EQ(NewOperation()->GenSerialNum(), 0);
  EXPECT_EQ(MPTestOperation::SaveSerialNumToIni(&NandFlashConfig::ConfigIni), 1);
  EXPECT_EQ(IniValue("FW_SECTION", "0x040_24_Serial_Number"), "\"SN000011\"");
  EXPECT_EQ(IniValue("TEST_PARAMETER", "SERIAL_NUM_START"), "SN000011");
}

}  // namespace
}  // namespace engine_test
