// A new device state reaching the dialog: the registry, the logon task (its
// schtasks command lines as the machine ran them), the power-off question
// and the power-off itself on the machine, and the text of a power-off the
// user's rights do not allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DebugPrint.h"
#include "Messages.h"
#include "OwnedText.h"
#include "RegistryOp.h"
#include "TestThread.h"
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/session.h"
#include "shell_test_support.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "sim/programs.h"
#include "trace_records.h"

namespace shell_test {
namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\Flashwright";

// The UI texts the program shows, read while it runs (its tables live as
// long as the program).
std::map<int, std::wstring> UiTexts(CFlashwrightDlg& dialog) {
  std::map<int, std::wstring> texts;
  for (int id : {4, 7, 8, 9, 10}) texts[id] = dialog.GetUiText(id).GetString();
  return texts;
}

struct Box {
  std::wstring caption;
  std::wstring text;
};

class PowerOff : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    platform::session::SetEndHandler([this](UINT flags) { sessionEnds_.push_back(flags); });
  }
  void TearDown() override {
    platform::session::SetEndHandler({});
    platform::gui::SetMessageBoxAnswerer({});
    sim::OverrideOsFacts(nullptr);
    if (sim::Machine::Current().PoweredOff()) sim::Machine::Current().PowerCycle();
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  }
  // Boxes are answered with `answer`, and kept.
  void AnswerBoxes(int answer) {
    platform::gui::SetMessageBoxAnswerer(
        [this, answer](const platform::gui::MessageBoxRequest& box) {
          boxes_.push_back({box.caption, box.text});
          return answer;
        });
  }
  static void Write(const wchar_t* name, const wchar_t* text) {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kKey));
    ASSERT_TRUE(registry.Write(name, text));
  }
  // The state only as a REG_DWORD: the program's own read takes any 4 bytes.
  static std::optional<DWORD> State() { return RegistryDword(L"DeviceState"); }
  static CString Text(const wchar_t* name) {
    CString text;
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kKey)) (void)registry.Read(name, &text);
    return text;
  }
  static std::vector<sim::ScheduledTask> Tasks() {
    return sim::RegisteredTasks(sim::Machine::Current().Folder());
  }
  // The command lines the program ran through cmd.exe since `trace` opened.
  static std::vector<std::string> Commands(const test_support::TraceWindow& trace) {
    std::vector<std::string> lines;
    for (const auto& record : trace.Records()) {
      const std::string line = record.value("command_line", std::string());
      if (record.value("type", std::string()) == "process-start" && line.rfind("cmd.exe", 0) == 0)
        lines.push_back(line);
    }
    return lines;
  }

  std::map<int, std::wstring> text_;
  std::vector<UINT> sessionEnds_;
  std::vector<Box> boxes_;
};

TEST_F(PowerOff, ANewStateIsStoredTheTaskRegisteredAndThePowerOffAskedFor) {
  struct Case {
    const char* name;
    int answer;
    bool lazy;
    bool asked;
    bool poweredOff;
  };
  const Case cases[] = {
      {"yes powers off", IDYES, false, true, true},
      {"no leaves it for a power cycle by hand", IDNO, false, true, false},
      {"lazy mode powers off without a question", IDNO, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stored state 11 would make the start ask by itself (no drive here).
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    boxes_.clear();
    sessionEnds_.clear();
    AnswerBoxes(c.answer);
    std::vector<std::string> started;
    RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
      text_ = UiTexts(dialog);
      dialog.m_bLazyMode = c.lazy ? 1 : 0;
      test_support::TraceWindow trace;
      ::SendMessageW(window, WM_SET_DEVICE_STATE, 11, 0);
      started = Commands(trace);
      dialog.m_bLazyMode = 0;
      (void)dialog.UnRegisterAutoRun();
      ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(State(), std::optional<DWORD>(11));
    // The task was there (removed again by the script above).
    ASSERT_GE(started.size(), 2u);
    EXPECT_EQ(started[0], "cmd.exe /c schtasks /query /tn flashwright_autorun");
    const std::string create = "cmd.exe /c schtasks /create /tn \"flashwright_autorun\" /tr \"";
    EXPECT_EQ(started[1].rfind(create, 0), 0u) << started[1];
    EXPECT_NE(started[1].find("\" /sc onlogon /rl highest /f"), std::string::npos) << started[1];
    if (c.asked) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].caption, text_[9]);
      EXPECT_EQ(boxes_[0].text, text_[7]);
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
    EXPECT_EQ(sim::Machine::Current().PoweredOff(), c.poweredOff);
    EXPECT_EQ(sessionEnds_,
              c.poweredOff ? std::vector<UINT>{EWX_POWEROFF | EWX_FORCE} : std::vector<UINT>{});
    if (sim::Machine::Current().PoweredOff()) sim::Machine::Current().PowerCycle();
  }
}

TEST_F(PowerOff, StateZeroClearsEverythingAndStillAsksEvenInLazyMode) {
  Write(L"FwVerFile", L"C1200R11");
  Write(L"DriverName", L"stornvme");
  AnswerBoxes(IDYES);
  std::vector<sim::ScheduledTask> tasksBefore;
  RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
    text_ = UiTexts(dialog);
    dialog.m_bLazyMode = 1;
    ASSERT_EQ(dialog.RegisterAutoRun(), 1);
    tasksBefore = Tasks();
    ::SendMessageW(window, WM_SET_DEVICE_STATE, 0, 0);
    dialog.m_bLazyMode = 0;
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(tasksBefore.size(), 1u);
  EXPECT_TRUE(Tasks().empty());
  EXPECT_EQ(State(), std::optional<DWORD>(0));
  EXPECT_TRUE(Text(L"FwVerFile").IsEmpty());
  EXPECT_TRUE(Text(L"DriverName").IsEmpty());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, text_[9]);
  EXPECT_EQ(boxes_[0].text, text_[4]);
  EXPECT_TRUE(sim::Machine::Current().PoweredOff());
}

TEST_F(PowerOff, APowerOffTheUserMayNotDoIsShownAndTheStateStays) {
  sim::OsFacts facts = sim::Machine::Current().Os();
  facts.deniedPrivileges = {L"SeShutdownPrivilege"};
  sim::OverrideOsFacts(&facts);
  AnswerBoxes(IDYES);
  int direct = -1;
  RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
    text_ = UiTexts(dialog);
    direct = dialog.SystemPoweroff();
    ::SendMessageW(window, WM_SET_DEVICE_STATE, 11, 0);
    (void)dialog.UnRegisterAutoRun();
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(direct, 0);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, text_[7]);
  EXPECT_EQ(boxes_[1].caption, text_[10]);
  EXPECT_EQ(boxes_[1].text, text_[8]);
  EXPECT_FALSE(sim::Machine::Current().PoweredOff());
  EXPECT_TRUE(sessionEnds_.empty());
  EXPECT_EQ(State(), std::optional<DWORD>(11));
  const auto lines = test_support::DebugLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "CFlashwrightDlg::SystemPoweroff -> AdjustTokenPrivileges enable failed!\n"),
            lines.end());
}

bool LoggedStart(const std::string& start) {
  const auto lines = test_support::DebugLines();
  return std::any_of(lines.begin(), lines.end(),
                     [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// The worker's wait before the power-off: REBOOT_WAIT seconds of the
// machine, then the dialog takes state 11 as from any other sender.
TEST_F(PowerOff, TheWorkersPowerOffWaitEndsInTheCheckAfterTheRestart) {
  AnswerBoxes(IDNO);
  ULONGLONG waited = 0;
  size_t tasks = 0;
  RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
    text_ = UiTexts(dialog);
    dialog.m_nRebootWait = 3;
    platform::debug::ClearCaptured();
    const ULONGLONG start = platform::clock::MillisecondsSinceBoot();
    ASSERT_TRUE(::PostThreadMessageW(dialog.m_pTestThread->m_nThreadID, WM_WAIT_POWER_OFF, 0, 0));
    ASSERT_TRUE(WaitFor([] { return State() == std::optional<DWORD>(11); }, 60000));
    waited = platform::clock::MillisecondsSinceBoot() - start;
    // The question is the state's last step.
    ASSERT_TRUE(WaitFor([] { return LoggedStart("MessageBox \""); }));
    tasks = Tasks().size();
    (void)dialog.UnRegisterAutoRun();
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
  EXPECT_GE(waited, 3000u);
  EXPECT_EQ(tasks, 1u);
  EXPECT_TRUE(LoggedStart("CTestThread::OnWaitPowerOff -> Enter......\n"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, text_[9]);
  EXPECT_EQ(boxes_[0].text, text_[7]);
  EXPECT_FALSE(sim::Machine::Current().PoweredOff());
}

// Back from sleep with nothing pending, the logon task goes and the program
// says that all is done and closes by itself; the other power events are
// only logged.
TEST_F(PowerOff, AResumeWithNothingPendingSaysAllIsDoneAndCloses) {
  AnswerBoxes(IDOK);
  std::wstring allDone;
  size_t tasksBefore = 0;
  bool openAfterSuspend = false;
  bool closedByItself = false;
  RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
    allDone = dialog.GetUiText(16).GetString();
    ASSERT_EQ(dialog.RegisterAutoRun(), 1);
    tasksBefore = Tasks().size();
    platform::debug::ClearCaptured();
    ::SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    openAfterSuspend = ::IsWindow(window) && boxes_.empty();
    ::SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    closedByItself = WaitFor([window] { return !::IsWindow(window); });
    if (!closedByItself) ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(tasksBefore, 1u);
  EXPECT_TRUE(openAfterSuspend);
  EXPECT_TRUE(closedByItself);
  EXPECT_TRUE(Tasks().empty());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, allDone);
  EXPECT_TRUE(LoggedStart("CFlashwrightDlg::WindowProc -> PBT_APMSUSPEND Event\n"));
  EXPECT_TRUE(LoggedStart("CFlashwrightDlg::WindowProc -> PBT_APMRESUMEAUTOMATIC Event\n"));
}

// The work a run starts by itself, pending from the last run or by
// LAZY_MODE, starts once: a later selection of the same run (the rescan
// after a driver switch) starts nothing again.
TEST_F(PowerOff, WorkThatStartsByItselfStartsOnce) {
  std::vector<std::vector<std::string>> commands;
  int pendingAfter = -1;
  size_t tasksKept = 0;
  RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
    wchar_t names[kDeviceNameChars] = L"QRX QC1200 512GB";
    ASSERT_TRUE(PostOwnedString(window, WM_UPDATE_DEVICE_LIST, 1, names));
    // The list's handler has ended (it selects last) before the test
    // changes the dialog's state under it.
    ASSERT_TRUE(WaitFor([&] { return ListSelected(window, 1); }));
    ASSERT_EQ(dialog.RegisterAutoRun(), 1);
    // Pending work of a resumable flow: the request keeps the logon task.
    dialog.m_nDeviceState = 3;
    dialog.m_bPendingWork = 1;
    test_support::TraceWindow trace;
    ::SendMessageW(window, WM_SELECT_DEVICE_RESULT, 1, 0);
    pendingAfter = dialog.m_bPendingWork;
    tasksKept = Tasks().size();
    // LAZY_MODE: the first selection starts the update (a fresh start
    // removes the task), the next starts nothing.
    dialog.m_nDeviceState = 0;
    dialog.m_bLazyMode = 1;
    for (int selection = 0; selection < 2; ++selection) {
      trace.MoveToEnd();
      ::SendMessageW(window, WM_SELECT_DEVICE_RESULT, 1, 0);
      commands.push_back(Commands(trace));
    }
    dialog.m_bLazyMode = 0;
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(pendingAfter, 0);
  EXPECT_EQ(tasksKept, 1u);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0],
            (std::vector<std::string>{"cmd.exe /c schtasks /query /tn flashwright_autorun",
                                      "cmd.exe /c schtasks /delete /tn flashwright_autorun /f"}));
  EXPECT_TRUE(commands[1].empty());
  EXPECT_TRUE(Tasks().empty());
}

}  // namespace
}  // namespace shell_test
