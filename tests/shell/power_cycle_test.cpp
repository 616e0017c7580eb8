// The power-cycle state in the simulated registry, the command lines of the
// scheduled task run through the machine's cmd.exe and schtasks, and how a
// command is judged by its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "AutorunCommand.h"
#include "CommandOutput.h"
#include "DebugPrint.h"
#include "FlashwrightApp.h"
#include "General.h"
#include "RegistryOp.h"
#include "platform/debug_sink.h"
#include "shell_test_support.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "trace_records.h"

namespace shell_test {
namespace {

// DriveC is ProgramFolder's grandparent, so files made under it back the C:\Tools\... paths used
// by the tests.
std::filesystem::path DriveC() { return ProgramFolder().parent_path().parent_path(); }

class PowerCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDebugPrintLock();
    ClearKey();
    std::filesystem::create_directories(DriveC() / "Tools");
    // A real file at C:\Tools\Flashwright.exe lets registration accept that path, since a missing
    // file falls back to the test program itself.
    std::ofstream(DriveC() / "Tools" / "Flashwright.exe") << "program";
  }
  void TearDown() override {
    (void)dialog_.UnRegisterAutoRun();
    ClearKey();
    std::filesystem::remove_all(DriveC() / "Tools");
    DeleteDebugPrintLock();
  }
  static void ClearKey() { (void)RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright"); }
  // An ASSERT failure here only returns from this helper, and the calling test goes on running.
  static void SetText(const wchar_t* name, const wchar_t* text) {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(L"SOFTWARE\\Flashwright"));
    ASSERT_TRUE(registry.Write(name, text));
  }
  // Yields an empty text both when the key or value is missing and when it is empty, so tests
  // check RegistryValueType to tell REG_SZ apart.
  static CString Text(const wchar_t* name) {
    CString text;
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(L"SOFTWARE\\Flashwright")) (void)registry.Read(name, &text);
    return text;
  }
  static std::vector<sim::ScheduledTask> Tasks() {
    return sim::RegisteredTasks(sim::Machine::Current().Folder());
  }
  // The running test executable's path (up to 500 wide characters) is what a refused package path
  // is replaced with.
  static CString OwnProgram() {
    wchar_t path[500] = {};
    (void)GetModuleFileNameW(nullptr, path, 500);
    return CString(path);
  }

  // app_ is declared first, so it is built before dialog_ and destroyed after it.
  CFlashwrightApp app_;
  CFlashwrightDlg dialog_;
};

TEST(CommandOutput, SuccessWinsErrorLosesSilenceFails) {
  const struct {
    const char* output;
    bool success;
  } cases[] = {
      {"", false},
      {"SUCCESS: created", true},
      {"ERROR: The system cannot find the file specified.", false},
      {"Error and also SuCcEsS", true},
      {"TaskName  Next Run Time  Status\r\nflashwright_autorun  N/A  Ready", true},
      {"\r\n", true},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(CommandOutputCountsAsSuccess(each.output), each.success) << each.output;
  }
}

TEST_F(PowerCycle, ExecCmdLineJudgesTheWholeOutputOfTheInterpreter) {
  EXPECT_EQ(dialog_.ExecCmdLine(L"echo all fine"), 1);
  EXPECT_EQ(dialog_.ExecCmdLine(L"echo an ERROR happened"), 0);
  // Exit code 0 with nothing printed still yields 0, because only the output is judged.
  EXPECT_EQ(dialog_.ExecCmdLine(L"exit 0"), 0);  // nothing printed
  // An output far beyond a pipe's buffer is read whole while the command
  // runs: the word that decides comes last.
  CString longOutput;
  // Five echoes of 50000 characters each put over 250000 characters ahead of the final echo error,
  // which decides the result.
  for (int i = 0; i < 5; ++i)
    longOutput += L"echo " + CString(std::wstring(50000, L'e').c_str()) + L" & ";
  EXPECT_EQ(dialog_.ExecCmdLine(longOutput + L"echo error"), 0);
  // Querying a missing task prints ERROR, so the result is 0.
  EXPECT_EQ(dialog_.ExecCmdLine(L"schtasks /query /tn no_such_task"), 0);
}

TEST_F(PowerCycle, RegisterAutoRunCreatesOrReplacesTheLogonTask) {
  dialog_.m_strPackagePath = L"C:\\Tools\\Flashwright.exe";
  ASSERT_EQ(dialog_.RegisterAutoRun(), 1);
  auto tasks = Tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].name, L"flashwright_autorun");
  EXPECT_EQ(tasks[0].command, L"C:\\Tools\\Flashwright.exe");
  EXPECT_EQ(tasks[0].schedule, L"ONLOGON");
  EXPECT_EQ(tasks[0].runLevel, L"HIGHEST");
  // A second registration replaces the task.
  ASSERT_EQ(dialog_.RegisterAutoRun(), 1);
  EXPECT_EQ(Tasks().size(), 1u);
  EXPECT_EQ(dialog_.UnRegisterAutoRun(), 1);
  EXPECT_TRUE(Tasks().empty());
  // Deleting when no task exists still returns 1.
  EXPECT_EQ(dialog_.UnRegisterAutoRun(), 1);  // nothing to delete
}

TEST_F(PowerCycle, ThePackagePathStartsAtLogonOnlyWhenItIsAPlainProgramFile) {
  std::filesystem::create_directories(DriveC() / "Tools" / "Folder.exe");
  std::ofstream(DriveC() / "Tools" / "notes.txt") << "x";
  // Each path is refused for one reason: a quote that would end the /tr argument, a percent sign,
  // a tab, a relative path, a missing file, a folder named .exe, or a non-.exe file. Registration
  // still succeeds, with the test program as the command.
  const wchar_t* refused[] = {
      L"C:\\Tools\\Flashwright.exe\" /sc once /tr \"calc.exe",
      L"C:\\Tools\\%COMSPEC%.exe",
      L"C:\\Tools\\Flash\twright.exe",
      L"Tools\\Flashwright.exe",
      L"Flashwright.exe",
      L"C:\\Tools\\Missing.exe",
      L"C:\\Tools\\Folder.exe",
      L"C:\\Tools\\notes.txt",
      L"",
  };
  for (const wchar_t* path : refused) {
    SCOPED_TRACE(CGeneral::CStringToString(path));
    dialog_.m_strPackagePath = path;
    ASSERT_EQ(dialog_.RegisterAutoRun(), 1);
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(CString(tasks[0].command.c_str()), OwnProgram());
  }
}

TEST(AutorunCommand, ATaskNameThatWouldLeaveItsPlaceGivesNoCommand) {
  const CString program = L"C:\\Windows\\System32\\cmd.exe";
  // A task name holding a quote, an ampersand or a space, or an empty name, yields no command, and
  // so does a program holding a quote or percent sign, or an empty one. Only the create command
  // quotes the name and the program.
  EXPECT_TRUE(SchtasksCreateCommand(L"a\" /tr \"evil.exe", program).IsEmpty());
  EXPECT_TRUE(SchtasksQueryCommand(L"a & calc").IsEmpty());
  EXPECT_TRUE(SchtasksDeleteCommand(L"a /tn b").IsEmpty());
  EXPECT_TRUE(SchtasksQueryCommand(L"").IsEmpty());
  EXPECT_TRUE(SchtasksCreateCommand(L"flashwright_autorun", L"C:\\a.exe\" /tr \"b.exe").IsEmpty());
  EXPECT_TRUE(SchtasksCreateCommand(L"flashwright_autorun", L"C:\\%PATH%.exe").IsEmpty());
  EXPECT_TRUE(SchtasksCreateCommand(L"flashwright_autorun", L"").IsEmpty());
  EXPECT_EQ(SchtasksCreateCommand(L"flashwright_autorun", program),
            CString(L"schtasks /create /tn \"flashwright_autorun\" /tr "
                    L"\"C:\\Windows\\System32\\cmd.exe\" /sc onlogon /rl highest /f"));
  EXPECT_EQ(SchtasksQueryCommand(L"flashwright_autorun"),
            CString(L"schtasks /query /tn flashwright_autorun"));
  EXPECT_EQ(SchtasksDeleteCommand(L"flashwright_autorun"),
            CString(L"schtasks /delete /tn flashwright_autorun /f"));
}

TEST_F(PowerCycle, ReadDeviceStateCreatesTheStateOnFirstStart) {
  // With no key yet, the state reads as 0, no work is pending, and DeviceState is written as a
  // DWORD 0.
  dialog_.ReadDeviceState();
  EXPECT_EQ(dialog_.m_nDeviceState, 0u);
  EXPECT_EQ(dialog_.m_bPendingWork, 0);
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(L"SOFTWARE\\Flashwright"));
  EXPECT_EQ(RegistryDword(L"DeviceState"), std::optional<DWORD>(0));
  ASSERT_TRUE(registry.Write(L"DeviceState", static_cast<DWORD>(11)));
  // After state 11 is stored, a reread gives state 11 with pending work set.
  dialog_.ReadDeviceState();
  EXPECT_EQ(dialog_.m_nDeviceState, 11u);
  EXPECT_EQ(dialog_.m_bPendingWork, 1);
}

TEST_F(PowerCycle, SavePackagePathKeepsAStoredPathAndDefaultsAnEmptyOne) {
  const struct {
    const wchar_t* toolDir;
    const wchar_t* stored;  // nullptr: no value
    const wchar_t* path;
  } cases[] = {
      {L"C:\\A\\B\\", nullptr, L"C:\\A\\Flashwright.exe"},
      {L"C:\\A\\B\\", L"", L"C:\\A\\Flashwright.exe"},
      {L"C:\\A\\B\\", L"D:\\Kept.exe", L"D:\\Kept.exe"},
      {L"C:\\", nullptr, L"Flashwright.exe"},
  };
  for (const auto& each : cases) {
    // Each row clears the key and the capture, so no earlier row's value or log line counts for
    // it.
    ClearKey();
    platform::debug::ClearCaptured();
    if (each.stored != nullptr) SetText(L"PackagePath", each.stored);
    dialog_.m_strToolDir = each.toolDir;
    EXPECT_EQ(dialog_.SavePackagePath(), 1);
    EXPECT_EQ(dialog_.m_strPackagePath, CString(each.path));
    EXPECT_EQ(Text(L"PackagePath"), CString(each.path));
    EXPECT_EQ(RegistryValueType(L"PackagePath"), static_cast<DWORD>(REG_SZ));
    const auto lines = test_support::DebugLines();
    const std::string logged = "CFlashwrightDlg::SavePackagePath -> PackagePath : " +
                               CGeneral::CStringToString(each.path) + "\n";
    EXPECT_NE(std::find(lines.begin(), lines.end(), logged), lines.end());
  }
}

TEST_F(PowerCycle, ClearRegeditInfoEmptiesThePendingValues) {
  const wchar_t* names[] = {
      L"SerialNum",        L"DriverName",  L"PackagePath",      L"nandType",           L"config",
      L"FwVerFile",        L"FwVerDevice", L"RebootTimes",      L"ModeName",           L"SmartInfo",
      L"FWFeatureSetting", L"SmartInfo1",  L"NormalCapacityOP", L"RemapProPerBankSize"};
  for (const wchar_t* name : names) SetText(name, L"value");
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(L"SOFTWARE\\Flashwright"));
    ASSERT_TRUE(registry.Write(L"DeviceState", static_cast<DWORD>(11)));
    ASSERT_TRUE(registry.Write(L"OtpUpdatePadding", static_cast<DWORD>(1)));
  }
  SetText(L"OtpUpdatePaddingFlashId", L"2c c3 08 32 ea 30 00 00");
  // The listed texts are emptied but stay REG_SZ values, while DeviceState and OtpUpdatePadding
  // become DWORD 0.
  EXPECT_EQ(dialog_.ClearRegeditInfo(), 1);
  // The padding flag goes with its flash ID: no later drive of the part
  // takes it.
  EXPECT_EQ(RegistryDword(L"OtpUpdatePadding"), std::optional<DWORD>(0));
  EXPECT_TRUE(Text(L"OtpUpdatePaddingFlashId").IsEmpty());
  for (const wchar_t* name : names) {
    EXPECT_TRUE(Text(name).IsEmpty());
    EXPECT_EQ(RegistryValueType(name), static_cast<DWORD>(REG_SZ))
        << CGeneral::CStringToString(name);
  }
  EXPECT_EQ(RegistryDword(L"DeviceState"), std::optional<DWORD>(0));
  // A reread after the clear sees state 0.
  dialog_.ReadDeviceState();
  EXPECT_EQ(dialog_.m_nDeviceState, 0u);
}

// A logon whose pending check did not confirm the update counts one more
// restart as a DWORD; the one past REBOOT_RETRY says so and ends the check.
TEST_F(PowerCycle, AnUnconfirmedCheckCountsUpToRebootRetryThenEnds) {
  // Every box is answered OK, and the log starts empty, so only boxes from this test are counted.
  platform::gui::SetMessageBoxAnswerer(
      [](const platform::gui::MessageBoxRequest&) { return IDOK; });
  platform::gui::ClearMessageBoxLog();
  dialog_.m_nRebootRetry = 2;
  dialog_.m_strPackagePath = L"C:\\Tools\\Flashwright.exe";
  ASSERT_EQ(dialog_.RegisterAutoRun(), 1);
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(L"SOFTWARE\\Flashwright"));
    ASSERT_TRUE(registry.Write(L"DeviceState", static_cast<DWORD>(11)));
  }
  // With the limit at 2, calls one and two return 1 and store counts 1 and 2 as DWORDs. State 11
  // and the task stay, and no box is shown.
  SetText(L"RebootTimes", L"");  // as the clear leaves it: counts as 0
  for (DWORD counted = 1; counted <= 2; ++counted) {
    dialog_.m_nDeviceState = 11;
    dialog_.m_bPendingWork = 1;
    EXPECT_EQ(dialog_.CountRetry(), 1);
    EXPECT_EQ(RegistryDword(L"RebootTimes"), std::optional<DWORD>(counted));
    EXPECT_EQ(RegistryDword(L"DeviceState"), std::optional<DWORD>(11));
    EXPECT_EQ(Tasks().size(), 1u);
    EXPECT_TRUE(platform::gui::MessageBoxLog().empty());
  }
  // The third call returns 0 and leaves the count at 2. Only FailUnconfirmedCheck then shows the
  // box, resets the state to 0, empties RebootTimes as REG_SZ, removes the task and clears both
  // members.
  EXPECT_EQ(dialog_.CountRetry(), 0);
  EXPECT_EQ(RegistryDword(L"RebootTimes"), std::optional<DWORD>(2));
  EXPECT_TRUE(platform::gui::MessageBoxLog().empty());
  dialog_.FailUnconfirmedCheck();
  const auto boxes = platform::gui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, L"Fw Update Fail\n");
  EXPECT_EQ(RegistryDword(L"DeviceState"), std::optional<DWORD>(0));
  EXPECT_TRUE(Text(L"RebootTimes").IsEmpty());
  EXPECT_EQ(RegistryValueType(L"RebootTimes"), static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(Tasks().empty());
  EXPECT_EQ(dialog_.m_nDeviceState, 0u);
  EXPECT_EQ(dialog_.m_bPendingWork, 0);
  // An empty answerer ends the IDOK answers, so they do not reach later tests.
  platform::gui::SetMessageBoxAnswerer({});
}

}  // namespace
}  // namespace shell_test
