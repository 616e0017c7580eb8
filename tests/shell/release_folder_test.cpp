// The copy of the program's folder under the Windows system folder: kept
// when the program runs from it (in whatever letter case), otherwise moved
// to the machine's recycle bin at start, and a missing one only logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DebugPrint.h"
#include "FlashwrightApp.h"
#include "General.h"
#include "platform/debug_sink.h"
#include "platform/machine/services.h"
#include "shell_test_support.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "trace_records.h"

namespace shell_test {
namespace {

// ProgramFolder() is drive_c/Program Files/Flashwright, so two parent_path steps lead to the
// machine's drive_c folder.
std::filesystem::path DriveC() { return ProgramFolder().parent_path().parent_path(); }

// Returns the recycle bin's index.txt as one string. Tests read it before and after a call and
// keep only the tail the call added.
std::string RecycleBinIndex() {
  std::ifstream in(platform::machine::Current().RecycleBinFolder() / "index.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Matches a whole captured debug line, trailing newline included, not a part of one.
bool Logged(const std::string& line) {
  const auto lines = test_support::DebugLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each test gets a fresh app and dialog. SetUp makes the debug print lock before any logging, and
// TearDown removes every release copy so the next test starts without one.
class ReleaseFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDebugPrintLock();
    // The system folders any Windows has, whether or not an earlier test
    // made a release folder in them: a missing copy is then a missing
    // file, not a missing path.
    std::filesystem::create_directories(DriveC() / "Windows" / "SysWOW64");
    std::filesystem::create_directories(DriveC() / "Windows" / "System32");
  }
  void TearDown() override {
    RemoveReleaseFolders();
    DeleteDebugPrintLock();
  }
  // Drops the OS facts override first, so the bitness a case forced does not carry into the next
  // case or test.
  static void RemoveReleaseFolders() {
    sim::OverrideOsFacts(nullptr);
    std::filesystem::remove_all(DriveC() / "Windows" / "SysWOW64" / "Flashwright");
    std::filesystem::remove_all(DriveC() / "Windows" / "System32" / "Flashwright");
  }
  // A release copy holds Res/config.ini, so a test can tell a kept copy from a moved one by that
  // file.
  static std::filesystem::path MakeRelease(const char* systemFolder) {
    auto folder = DriveC() / "Windows" / systemFolder / "Flashwright";
    std::filesystem::create_directories(folder / "Res");
    std::ofstream(folder / "Res" / "config.ini") << "[FW_SECTION]\n";
    return folder;
  }

  CFlashwrightApp app_;
  CFlashwrightDlg dialog_;
};

// Both the release folder itself and its Res subfolder count as running from it, in upper or lower
// case.
TEST_F(ReleaseFolder, ARunFromTheReleaseFolderOrBelowItInAnyCaseKeepsIt) {
  const auto folder = MakeRelease("SysWOW64");
  for (const wchar_t* toolDir :
       {L"C:\\Windows\\SysWOW64\\Flashwright\\", L"c:\\windows\\syswow64\\FLASHWRIGHT\\",
        L"C:\\Windows\\SysWOW64\\Flashwright\\Res\\",
        L"c:\\windows\\syswow64\\flashwright\\res\\"}) {
    platform::debug::ClearCaptured();
    dialog_.m_strToolDir = toolDir;
    // A kept copy returns 1 and logs the tool folder as it was given, with its own letter case.
    EXPECT_EQ(dialog_.ManageReleaseFolder(), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "Res" / "config.ini"));
    EXPECT_TRUE(Logged("CFlashwrightDlg::ManageReleaseFolder -> In this folder : " +
                       CGeneral::CStringToString(toolDir) + "\n"));
  }
}

// Each case makes both copies and forces the process bitness. Only the copy in the folder of that
// bitness (SysWOW64 under WOW64, else System32) goes, and the other stays.
TEST_F(ReleaseFolder, ARunFromElsewhereMovesTheFolderOfItsBitnessToTheRecycleBin) {
  struct Case {
    const char* name;
    bool wow64;
    const char* systemFolder;
    const char* windowsPath;
  };
  const Case cases[] = {
      {"32-bit on 64-bit Windows", true, "SysWOW64", "C:\\Windows\\SysWOW64\\Flashwright\\"},
      {"native", false, "System32", "C:\\Windows\\System32\\Flashwright\\"},
  };
  // A folder beside the release folder whose name begins like it does not
  // hold the program's folder.
  for (const wchar_t* toolDir :
       {L"C:\\Program Files\\Flashwright\\", L"C:\\Windows\\System32\\FlashwrightOld\\",
        L"C:\\Windows\\SysWOW64\\FlashwrightOld\\"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + CGeneral::CStringToString(toolDir));
      sim::OsFacts facts = sim::Machine::Current().Os();
      facts.wow64Process = c.wow64;
      sim::OverrideOsFacts(&facts);
      const auto wow64Copy = MakeRelease("SysWOW64");
      const auto nativeCopy = MakeRelease("System32");
      const std::string before = RecycleBinIndex();
      platform::debug::ClearCaptured();
      dialog_.m_strToolDir = toolDir;
      EXPECT_EQ(dialog_.ManageReleaseFolder(), 1);
      // With wow64 true the SysWOW64 copy must be gone, so its existence differs from c.wow64.
      EXPECT_NE(std::filesystem::exists(wow64Copy), c.wow64);
      EXPECT_EQ(std::filesystem::exists(nativeCopy), c.wow64);
      // This relies on moves only appending to the index, so the added entries are the text past
      // the earlier length.
      const std::string added = RecycleBinIndex().substr(before.size());
      // Each entry ends with a tab, the folder's Windows path with its trailing backslash, and a
      // newline.
      EXPECT_NE(added.find(std::string("\t") + c.windowsPath + "\n"), std::string::npos) << added;
      EXPECT_TRUE(Logged(std::string("CFlashwrightDlg::ManageReleaseFolder -> del this folder : ") +
                         c.windowsPath + "\n"));
      EXPECT_TRUE(Logged("CFlashwrightDlg::ManageReleaseFolder -> Delete log succeed\n"));
      sim::OverrideOsFacts(nullptr);
      RemoveReleaseFolders();
    }
  }
}

// SetUp made the system folders, so with no copy the move fails with error 2 (file not found), not
// 3 (path not found). The call returns 0 and only logs it.
TEST_F(ReleaseFolder, AMissingFolderIsOnlyLogged) {
  platform::debug::ClearCaptured();
  dialog_.m_strToolDir = L"C:\\Program Files\\Flashwright\\";
  EXPECT_EQ(dialog_.ManageReleaseFolder(), 0);
  EXPECT_TRUE(Logged("CFlashwrightDlg::ManageReleaseFolder -> Delete log fail,GetLastError: 2\n"));
}

}  // namespace
}  // namespace shell_test
