// The checks around a flow: whether the LLF flow may format the selected
// drive (never the disk the program or the system runs from, nor one whose
// system disk is unknown), the drive's capacity class and the LLF request's
// refusal on an unsafe drive.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/gui_testing.h"
#include "platform/path_map.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

constexpr int kUiTextAppOnTargetDisk = 14;

class Checks : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    wchar_t path[MAX_PATH] = {};
    (void)GetModuleFileNameW(nullptr, path, MAX_PATH);
    programPath_ = path;
    // The configuration image goes beside the program.
    std::filesystem::create_directories(sim::Machine::Current().Folder() / "drive_c" /
                                        "Program Files" / "Flashwright");
  }
  void TearDown() override {
    platform::SetModuleFileName(programPath_);
    sim::OverrideOsFacts(nullptr);
    platform::gui::SetMessageBoxAnswerer({});
    WorkerTest::TearDown();
  }
  // The program as if it ran from `folder`; null: where it runs.
  void RunProgramFrom(const wchar_t* folder) const {
    platform::SetModuleFileName(folder != nullptr ? std::wstring(folder) + L"Flashwright.exe"
                                                  : programPath_);
  }
  std::wstring programPath_;
};

TEST_F(Checks, TheDiskOfTheProgramOrTheSystemIsNotSafeToFormat) {
  const struct {
    const char* row;
    int index;  // -1: no drive selected
    const wchar_t* programFolder;
    const wchar_t* windowsDirectory;
    BOOL safe;
  } cases[] = {
      {"a data drive (D:)", kFirstNvme, nullptr, nullptr, TRUE},
      {"a drive without volumes", kSecondNvme, nullptr, nullptr, TRUE},
      {"the program's drive", kFirstNvme, L"D:\\Tools\\", nullptr, FALSE},
      {"the program's drive in lower case", kFirstNvme, L"d:\\Tools\\", nullptr, FALSE},
      {"the system disk unknown", kFirstNvme, nullptr, L"Q:\\Windows", FALSE},
      {"the system's drive", kFirstNvme, nullptr, L"D:\\Windows", FALSE},
      {"no drive", -1, nullptr, nullptr, FALSE},
  };
  for (const auto& each : cases) {
    RunProgramFrom(each.programFolder);
    platform::machine::OsFacts facts = sim::CurrentOsFacts();
    if (each.windowsDirectory != nullptr) {
      facts.windowsDirectory = each.windowsDirectory;
      facts.systemDirectory = std::wstring(each.windowsDirectory) + L"\\system32";
    }
    sim::OverrideOsFacts(&facts);
    worker_.m_pCurDevice = each.index >= 0 ? worker_.DeviceAt(each.index) : nullptr;
    if (worker_.m_pCurDevice != nullptr) worker_.m_pCurDevice->m_strDriveLetters.Empty();
    EXPECT_EQ(worker_.IsSafeToFormat(), each.safe) << each.row;
    sim::OverrideOsFacts(nullptr);
  }
}

// The package's firmware against the drive's in the release log, oldest
// first: 0 when the package's is not listed, 2 when it is older than the
// drive's, else 1. The drive's version is its LLF version, or its revision.
TEST_F(Checks, ThePackagesFirmwareIsPlacedAgainstTheDrivesInTheReleaseLog) {
  const std::string log = "[FE_BE]\r\nQRX10A01\r\nQRX10A02\r\nQRX11A00\r\n\r\n";
  const struct {
    const char* row;
    bool logPresent;
    const wchar_t* package;
    const char* llfVersion;
    const char* revision;
    int expected;
  } cases[] = {
      {"newer", true, L"QRX11A00", "QRX10A02", "", 1},
      {"the same", true, L"QRX10A02", "QRX10A02", "", 1},
      {"older", true, L"QRX10A01", "QRX10A02", "", 2},
      {"older than the revision", true, L"QRX10A01", "", "QRX10A02", 2},
      {"the LLF version before the revision", true, L"QRX10A02", "QRX10A01", "QRX11A00", 1},
      {"the drive's not listed", true, L"QRX10A01", "C1200R10", "", 1},
      {"the package's not listed", true, L"QRX99A00", "QRX10A01", "", 0},
      {"no release log", false, L"QRX11A00", "QRX10A01", "", 0},
  };
  worker_.m_pCurDevice = worker_.DeviceAt(kFirstNvme);
  QrxSSD& drive = *worker_.m_pCurDevice;
  for (const auto& each : cases) {
    const auto path = std::filesystem::path("Res") / "release_log.ini";
    if (each.logPresent) {
      WriteFile(path.string(), log);
    } else {
      std::filesystem::remove(Folder() / path);
    }
    worker_.m_strPackageFwVersion = each.package;
    std::snprintf(drive.m_szLlfFwVersion, sizeof(drive.m_szLlfFwVersion), "%s", each.llfVersion);
    std::snprintf(drive.m_szFwRevision, sizeof(drive.m_szFwRevision), "%s", each.revision);
    EXPECT_EQ(worker_.CheckFwVersion(), each.expected) << each.row;
  }
}

TEST_F(Checks, TheCapacityClassOfTheWholeSystem) {
  worker_.m_pCurDevice = worker_.DeviceAt(kFirstNvme);
  int wholeSystem = -1;
  ASSERT_TRUE(worker_.IsDeviceWholeSystem(&wholeSystem));
  EXPECT_EQ(wholeSystem, 1);
  EXPECT_TRUE(Logged("CTestThread::IsDeviceWholeSystem -> Get device capacity: 512110190592\n"));
}

// The LLF request on the drive the program runs from stops at the safety
// check, with the request resumed from a pending state too.
TEST_F(Checks, TheLlfRequestNeverFormatsTheProgramsDrive) {
  std::vector<std::wstring> boxes;
  platform::gui::SetMessageBoxAnswerer([&boxes](const platform::gui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    return IDOK;
  });
  RunProgramFrom(L"D:\\Tools\\");
  worker_.m_pCurDevice = worker_.DeviceAt(kFirstNvme);
  worker_.m_pCurDevice->m_bLlfInfoValid = FALSE;
  dialog_.m_strDriverName = L"storahci";  // the switch leaves the drive alone
  dialog_.m_bFwFound = 0;
  dialog_.m_bPendingWork = 1;
  worker_.OnLlfUpdate(0, DEVICE_STATE_LLF_MODE_SET);
  EXPECT_EQ(boxes, std::vector<std::wstring>{UiText(kUiTextAppOnTargetDisk)});
  // Nothing started: the pending work stays for the next request.
  EXPECT_EQ(dialog_.m_bPendingWork, 1);
  EXPECT_TRUE(Only(TakePosts(), WM_SELECT_DEVICE_RESULT).empty());
}

// A fresh LLF request on a safe drive asks first; a No ends it there.
TEST_F(Checks, TheLlfRequestAsksBeforeItFormats) {
  std::vector<std::wstring> boxes;
  platform::gui::SetMessageBoxAnswerer([&boxes](const platform::gui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    return IDNO;
  });
  worker_.m_pCurDevice = worker_.DeviceAt(kSecondNvme);
  worker_.m_pCurDevice->m_bLlfInfoValid = FALSE;
  dialog_.m_strDriverName = L"storahci";
  dialog_.m_bFwFound = 0;
  dialog_.m_bPendingWork = 1;
  dialog_.m_bHibernateEnabled = 0;
  worker_.OnLlfUpdate(0, DEVICE_STATE_LLF_MODE_SET);
  // Resumed: no question; the QC1200 line's flow starts by reading the
  // drive's mode.
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(dialog_.m_bPendingWork, 0);
  EXPECT_TRUE(LoggedStart("MPTestOperation::IsDeviceWholeSystem -> [DUT 0] Get device capacity: "));
  // A package of the drive's firmware, found by its image.
  std::string image(0x100000, '\0');
  for (const size_t at : {size_t{0x33FC0}, size_t{0xFFFC0}}) image.replace(at, 8, "C1200R99");
  WriteFile("Res/bank_imem.ram", image);
  dialog_.m_strFwPath = L"T:\\Res\\";
  dialog_.m_bPendingWork = 0;
  for (const int hibernate : {0, 1}) {
    boxes.clear();
    dialog_.m_bHibernateEnabled = hibernate;
    // The driver restore after the last request marked the drive as one
    // to switch whatever its driver; this drive's driver is left alone.
    worker_.m_bTroubleWithOS = 0;
    worker_.OnLlfUpdate(0, DEVICE_STATE_IDLE);
    ASSERT_EQ(boxes.size(), 1u) << hibernate;
    EXPECT_EQ(boxes.front(), UiText(hibernate ? 13 : 12)) << hibernate;
  }
}

}  // namespace
}  // namespace worker_test
