// The LLF request's serial number: a large drive keeps its own, a small one
// gets the next of the configuration's range, and a drive the range cannot
// number gets no configuration at all.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SerialNumRange.h"
#include "UiTextIds.h"
#include "platform/gui_testing.h"
#include "sim/machine.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

// Drives above this many LBAs keep their own serial number.
constexpr UINT64 kOwnIdentityLbas = 1048576;

class LlfSerial : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    platform::gui::SetMessageBoxAnswerer(
        [](const platform::gui::MessageBoxRequest&) { return IDYES; });
    SerialNumReached.clear();
    // A resumed flow on a drive whose driver stays: no question, no switch.
    worker_.m_pCurDevice = worker_.DeviceAt(kSecondNvme);
    worker_.m_pCurDevice->m_bLlfInfoValid = FALSE;
    dialog_.m_strDriverName = L"storahci";
    dialog_.m_bFwFound = 0;
    dialog_.m_bPendingWork = 1;
    // The configuration image goes beside the program: a flow that starts
    // writes it there, whatever test ran before on the machine.
    std::filesystem::create_directories(sim::Machine::Current().Folder() / "drive_c" /
                                        "Program Files" / "Flashwright");
  }
  void TearDown() override {
    platform::gui::SetMessageBoxAnswerer({});
    WorkerTest::TearDown();
  }
  // The package's configuration with the range (start, end), as the
  // worker loads it.
  void LoadRange(const std::string& start, const std::string& end) {
    WriteFile("pkg/config.ini", "[TEST_PARAMETER]\r\nSERIAL_NUM_START=" + start +
                                    "\r\nSERIAL_NUM_END=" + end + "\r\n");
    ASSERT_TRUE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
    (void)MPTestOperation::InitSerialNum(&NandFlashConfig::ConfigIni);
  }
  // The configuration file as stored.
  std::string StoredConfig() const {
    std::ifstream file(folder_.Path() / "pkg/config.ini", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  std::string SerialField() const {
    return std::string(worker_.m_pMpTestOperation->m_szSerialNum, 24);
  }
};

struct UnnumberedRow {
  const char* start;
  const char* end;
  const char* logged;
};

class UnnumberedDrive : public LlfSerial, public ::testing::WithParamInterface<UnnumberedRow> {};

TEST_P(UnnumberedDrive, GetsNoConfiguration) {
  const UnnumberedRow& row = GetParam();
  LoadRange(row.start, row.end);
  worker_.m_pCurDevice->m_lbaCount = kOwnIdentityLbas;
  worker_.OnLlfUpdate(0, DEVICE_STATE_SPI_DONE);
  const auto answers = Only(TakePosts(), WM_SELECT_DEVICE_RESULT);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].text, UiText(kUiTextNoSerialNumber));
  EXPECT_TRUE(Logged(row.logged));
  // The flow did not start: the pending work stays for the next request.
  EXPECT_EQ(dialog_.m_bPendingWork, 1);
  EXPECT_EQ(SerialField(), row.start + std::string(16, ' '));
}

// The range used up, and a range whose number is not one.
INSTANTIATE_TEST_SUITE_P(
    Ranges, UnnumberedDrive,
    ::testing::Values(
        UnnumberedRow{"SN000011", "SN000010",
                      "MPTestOperation::GenSerialNumSpecified -> [DUT 0] -> 11 10 No more serial "
                      "number valid\n"},
        UnnumberedRow{"SN00001X", "SN000020",
                      "MPTestOperation::GenSerialNumSpecified -> [DUT 0] Get current serial "
                      "number index fail\n"}));

TEST_F(LlfSerial, ALargeDriveKeepsItsOwnSerialNumberAndWorldWideName) {
  LoadRange("SN000011", "SN000010");
  QrxSSD& drive = *worker_.m_pCurDevice;
  drive.m_lbaCount = kOwnIdentityLbas + 1;
  std::memcpy(drive.m_szSerialNumber, "QRX-OWN-0001        ", 21);
  drive.m_strWwn = L"5000C5001A2B3C4D";
  worker_.OnLlfUpdate(0, DEVICE_STATE_SPI_DONE);
  EXPECT_TRUE(Only(TakePosts(), WM_SELECT_DEVICE_RESULT).empty());
  EXPECT_EQ(dialog_.m_bPendingWork, 0);
  EXPECT_EQ(SerialField(), "QRX-OWN-0001" + std::string(12, ' '));
  const BYTE wwn[8] = {0x50, 0x00, 0xC5, 0x00, 0x1A, 0x2B, 0x3C, 0x4D};
  EXPECT_EQ(std::memcmp(worker_.m_pMpTestOperation->m_worldWideName, wwn, 8), 0);
}

// A power cycle ends the program without closing it: each number handed
// out is in the stored configuration at once, with nothing else of it
// changed, so a later run (stage or drive) goes on from the next one.
TEST_F(LlfSerial, TheStoredRangeGoesOnFromEachNumberHandedOut) {
  WriteFile("pkg/config.ini",
            "[TEST_PARAMETER]\r\nSERIAL_NUM_START=SN000011\r\n"
            "SERIAL_NUM_END=SN000012\r\nLLF_INIT_TIMEOUT=60\r\n[FW_SECTION]\r\n"
            "0x010_48_Model_Name=\"PACKAGE\"\r\n");
  worker_.m_pCurDevice->m_lbaCount = kOwnIdentityLbas;
  const struct {
    const char* given;
    bool configured;
    const char* storedStart;
  } runs[] = {{"SN000011", true, "SN000012"},
              {"SN000012", true, "SN000013"},
              {"SN000013", false, "SN000013"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.given);
    // A new run of the program: the range is read from the stored file.
    SerialNumReached.clear();
    ASSERT_TRUE(NandFlashConfig::ReadConfigInfoFromIni(L"T:\\pkg\\config.ini"));
    (void)MPTestOperation::InitSerialNum(&NandFlashConfig::ConfigIni);
    // What a request changes in the configuration in use stays out of the
    // file.
    (void)NandFlashConfig::ConfigIni.SetValue("FW_SECTION", "0x010_48_Model_Name",
                                              "\"DRIVE MODEL\"", true);
    dialog_.m_bPendingWork = 1;
    dialog_.m_strDriverName = L"storahci";
    worker_.OnLlfUpdate(0, DEVICE_STATE_SPI_DONE);
    EXPECT_EQ(Only(TakePosts(), WM_SELECT_DEVICE_RESULT).empty(), run.configured);
    EXPECT_EQ(SerialField(), run.given + std::string(16, ' '));
    const std::string stored = StoredConfig();
    EXPECT_NE(stored.find(std::string("SERIAL_NUM_START=") + run.storedStart), std::string::npos)
        << stored;
    EXPECT_NE(stored.find(std::string("0x040_24_Serial_Number=\"") + run.storedStart + "\""),
              std::string::npos)
        << stored;
    for (const char* kept : {"SERIAL_NUM_END=SN000012", "LLF_INIT_TIMEOUT=60", "\"PACKAGE\""}) {
      EXPECT_NE(stored.find(kept), std::string::npos) << kept << "\n" << stored;
    }
    EXPECT_EQ(stored.find("DRIVE MODEL"), std::string::npos) << stored;
  }
}

}  // namespace
}  // namespace worker_test
