// The QC1400 edition B on a QC1600 drive (efuse of 128 units): the SPI
// probe by SPI_AUTO_DETECTION and the mode, and the low-power tag walked
// into efuse a 16-bit half at a time from word 12 (efuse index 24), never
// past the efuse's last word.
#include <utility>
#include <vector>

#include "DriveSession.h"
#include "Messages.h"
#include "qc1400_fixture.h"

namespace qc1300_test {
namespace {

constexpr int kLastWord = 63;

class Qc1400EditionB : public Qc1400Test {
 protected:
  // Binds an edition-B object to QC1600 drive `disk` with the efuse words
  // `burnt` (word number, value) programmed first.
  void Prepare(DWORD disk, const std::vector<std::pair<int, DWORD>>& burnt) {
    BindEditionB(disk);
    {
      const DriveSession session(&Drive());
      ASSERT_TRUE(session.IsOpen());
      for (const auto& [word, value] : burnt) ASSERT_TRUE(Drive().WriteEfuse(word * 2, value));
    }
    platform::debug::ClearCaptured();
    Mark();
  }
  DWORD Word(int word) {
    const DriveSession session(&Drive());
    DWORD value = 0xDEADBEEF;
    EXPECT_TRUE(Drive().ReadEfuse(word * 2, &value));
    return value;
  }
};

// The cases run in order; efuse only ever gains bits, so a drive's later
// case starts from what its earlier one left.
TEST_F(Qc1400EditionB, LowPowerTagHalves) {
  struct Case {
    const char* name;
    DWORD disk;
    std::vector<std::pair<int, DWORD>> burnt;
    std::vector<std::pair<int, DWORD>> after;  // the words as left
    const char* line;
    const char* verified;  // the read-back of a half written here; null: none
  };
  const Case cases[] = {
      {"word 12 blank: nothing to do",
       kQc1600Disk,
       {},
       {{12, 0}, {13, 0}},
       "Skip low power setting\n",
       nullptr},
      {"low half free",
       kQc1600Disk + 1,
       {{12, 0xFFFF0000}},
       {{12, 0xFFFFFFFF}, {13, 0}},
       "Write efuse data0: 12 0x0000ffff\n",
       "LowPower Tag -> addr: 12,value: 0xffffffff\n"},
      {"low half used: the high half",
       kQc1600Disk + 2,
       {{12, 0x00001234}},
       {{12, 0xFFFFFFFF}, {13, 0}},
       "Write efuse data1: 12 0xffffffff\n",
       "LowPower Tag -> addr: 12,value: 0xffffffff\n"},
      {"high half holds the tag",
       kQc1600Disk + 2,
       {},
       {{12, 0xFFFFFFFF}, {13, 0}},
       "Skip low power setting1, 0x0000ffff 0x0000ffff\n",
       nullptr},
      {"low half holds the tag",
       kQc1600Disk + 3,
       {{12, 0x0000FFFF}},
       {{12, 0x0000FFFF}, {13, 0}},
       "Skip low power setting0, 0x0000ffff 0x0000ffff\n",
       nullptr},
      {"both used: closed, on to word 13",
       kQc1600Disk + 3,
       {{12, 0x12340000}},
       {{12, 0xFFFFFFFF}, {13, 0x0000FFFF}},
       "Write efuse data2: 12 0xffffffff\n",
       "LowPower Tag -> addr: 13,value: 0xffff\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.disk, c.burnt);
    EXPECT_EQ(Vb().SetLpInEfuse(), 1);
    EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Pass");
    const std::string prefix = "MPTestOperationQC1400SataVb::SetLpInEfuse -> [DUT 0] ";
    EXPECT_TRUE(Logged(prefix + c.line));
    // A half found holding the tag is not read back.
    int verifies = 0;
    for (const std::string& line : Lines())
      verifies += line.find("LowPower Tag") != std::string::npos ? 1 : 0;
    EXPECT_EQ(verifies, c.verified != nullptr ? 1 : 0);
    if (c.verified != nullptr) {
      EXPECT_TRUE(Logged(prefix + c.verified));
    }
    for (const auto& [word, value] : c.after) EXPECT_EQ(Word(word), value) << word;
  }
}

// Every word from 12 to the last has both halves used and neither holds the
// tag: the walk stops at the last word without closing it or wrapping onto
// word 0, and the step fails.
TEST_F(Qc1400EditionB, StopsAtTheEfusesLastWord) {
  std::vector<std::pair<int, DWORD>> burnt;
  for (int word = 12; word <= kLastWord; ++word) burnt.emplace_back(word, 0x00010001);
  Prepare(kQc1600Disk + 4, burnt);
  EXPECT_EQ(Vb().SetLpInEfuse(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Open device fail");
  EXPECT_EQ(Word(kLastWord), 0x00010001u);
  EXPECT_EQ(Word(kLastWord - 1), 0xFFFFFFFFu);
  EXPECT_EQ(Word(0), 0u);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1400SataVb::SetLpInEfuse -> [DUT 0] No efuse word left "
             "for the low power tag\n"));
}

// A fault at each efuse access: text 31, no pass. Word 12's low half is
// free; only the verify's fault comes after the program.
TEST_F(Qc1400EditionB, EfuseFaultsFailWithText31) {
  struct Case {
    const char* name;
    DWORD opcode;
    int nth;
    DWORD after;
  };
  // A read: select write and data read, twice; a program: data write and
  // select write.
  const Case cases[] = {{"first read", kAtaVendorWrite, 1, 0xFFFF0000},
                        {"second read", kAtaVendorRead, 3, 0xFFFF0000},
                        {"program", kAtaVendorWrite, 5, 0xFFFF0000},
                        {"verify", kAtaVendorWrite, 7, 0xFFFFFFFF}};
  Prepare(kQc1600Disk + 5, {{12, 0xFFFF0000}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(kQc1600Disk + 5, {});
    Vb().m_bPostProgress = 1;
    (void)TakePosts();
    AddFault(RefusedVendor(c.opcode, c.nth));
    EXPECT_EQ(Vb().SetLpInEfuse(), 0);
    EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Open device fail");
    // The step is closed on the failure too.
    int ends = 0;
    for (const auto& post : TakePosts()) ends += post.message == WM_STEP_END ? 1 : 0;
    EXPECT_EQ(ends, 1);
    ClearFaults();
    EXPECT_EQ(Word(12), c.after);
  }
}

TEST_F(Qc1400EditionB, SpiProbe) {
  struct Case {
    const char* name;
    const char* setting;  // nullptr: none
    bool eaMode;
    DWORD probe;  // written at 0xBFC7FF44 first; all ones: left blank
    int detected;
    const char* line;
  };
  const Case cases[] = {
      {"no setting", nullptr, false, 0x12345678, 1, "spiAutoDetection = 0 bSpiExist = 1\n"},
      {"off", "SPI_AUTO_DETECTION=0", false, 0x12345678, 1, "spiAutoDetection = 0 bSpiExist = 1\n"},
      {"EA mode", "SPI_AUTO_DETECTION=1", true, 0x12345678, 1, "EaMode bSpiExist = 1\n"},
      {"ROM, blank probe", "SPI_AUTO_DETECTION=1", false, 0xFFFFFFFF, 1, "RomMode bSpiExist = 1\n"},
      {"ROM, probe set", "SPI_AUTO_DETECTION=1", false, 0xFFFFFF7F, 0, "RomMode bSpiExist = 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> config = {"[FW_SECTION]", "0x000_4_FLASHTYPE=0"};
    if (c.setting != nullptr) config.insert(config.begin(), {"[TEST_PARAMETER]", c.setting});
    LoadConfig(config);
    Prepare(kQc1600Disk, {});
    {
      const DriveSession session(&Drive());
      ASSERT_TRUE(Drive().DeviceEraseNor(0));
      if (c.probe != 0xFFFFFFFF) {
        ASSERT_TRUE(Drive().DeviceWriteReg(0xBFC7FF44, 4, &c.probe));
      }
    }
    Vb().m_bEaMode = c.eaMode ? 1 : 0;
    Vb().m_bSpiDetected = 7;
    Vb().CheckSpiExist();
    EXPECT_EQ(Vb().m_bSpiDetected, c.detected);
    EXPECT_TRUE(
        Logged(std::string("MPTestOperationQC1400SataVb::CheckSpiExist -> [DUT 0] ") + c.line));
  }
}

}  // namespace
}  // namespace qc1300_test
