// CreateProcessW as Windows finds and starts programs: the search rules, the
// errors, pipes, exit codes and what a child inherits.
#include <gtest/gtest.h>

#include "process_machine.h"
#include "sim/trace.h"

namespace {

using process_test::RunCommand;

struct StartCase {
  const char* name;
  const wchar_t* applicationName;
  const wchar_t* commandLine;
  BOOL started;
  DWORD error;
};

class CreateProcessStart : public testing::TestWithParam<StartCase> {};

TEST_P(CreateProcessStart, FindsTheProgramOrFailsAsWindowsDoes) {
  process_test::WriteFileOnC("Tools/notes.txt", "not a program");
  const StartCase& c = GetParam();
  SetLastError(0xDEADBEEF);
  const auto outcome = RunCommand(c.commandLine, c.applicationName);
  EXPECT_EQ(outcome.started, c.started);
  EXPECT_EQ(outcome.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateProcessStart,
    testing::Values(StartCase{"ByNameInTheSystemFolder", nullptr, L"cmd /c exit 0", TRUE, 0},
                    StartCase{"QuotedFullPath", nullptr,
                              L"\"C:\\Windows\\system32\\cmd.exe\" /c exit 0", TRUE, 0},
                    StartCase{"ProgramTheMachineLacks", nullptr, L"nosuchtool.exe /x", FALSE,
                              ERROR_FILE_NOT_FOUND},
                    StartCase{"MissingFolder", nullptr, L"\"C:\\No Such\\tool.exe\"", FALSE,
                              ERROR_PATH_NOT_FOUND},
                    StartCase{"FileThatIsNoProgram", nullptr, L"C:\\Tools\\notes.txt", FALSE,
                              ERROR_BAD_EXE_FORMAT},
                    // An application name is taken as it stands: no ".exe" is added.
                    StartCase{"ApplicationNameWithoutExtension", L"C:\\Windows\\system32\\cmd",
                              L"cmd /c exit 0", FALSE, ERROR_FILE_NOT_FOUND},
                    StartCase{"ApplicationNameAsItStands", L"C:\\Windows\\system32\\cmd.exe",
                              L"cmd /c exit 0", TRUE, 0}),
    [](const testing::TestParamInfo<StartCase>& param) { return param.param.name; });

TEST(CreateProcess, RefusesMissingArguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &started));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Unquoted, a path with blanks is tried prefix by prefix: a program planted
// at the first blank wins over the one meant.
TEST(CreateProcess, UnquotedPathWithBlanksRunsTheFirstPrefixThatExists) {
  ASSERT_TRUE(
      sim::InstallProgram(process_test::DriveC() / "Program Files" / "Maker" / "tool.exe", "cmd"));
  ASSERT_TRUE(sim::InstallProgram(process_test::DriveC() / "Program.exe", "pwrtest"));
  const auto unquoted = RunCommand(L"C:\\Program Files\\Maker\\tool.exe /c echo meant");
  EXPECT_EQ(unquoted.output, "Invalid command line. Use /? for usage.\r\n");  // pwrtest ran
  const auto quoted = RunCommand(L"\"C:\\Program Files\\Maker\\tool.exe\" /c echo meant");
  EXPECT_EQ(quoted.output, "meant\r\n");
  std::filesystem::remove(process_test::DriveC() / "Program.exe");
}

TEST(CreateProcess, ExitCodeIsStillActiveUntilTheProgramEnds) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  std::wstring line = L"pwrtest /sleep /c:1 /d:5 /p:5 /s:3";
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &started));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(started.hThread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(CloseHandle(started.hProcess));
  EXPECT_TRUE(CloseHandle(started.hThread));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A child started with inheritance on holds every inheritable handle of the
// parent: a pipe whose write end it got reports its end only once the child
// is gone. Without inheritance the pipe ends as soon as the parent closes it,
// while the child still sleeps: that child sleeps long enough in machine time
// (1000 s, one real second on this clock) that a loaded host cannot start it
// and close the pipe after its sleep ended.
TEST(CreateProcess, InheritedPipeEndStaysOpenWhileTheChildRuns) {
  constexpr DWORD kInheritingChildMs = 10000;
  constexpr DWORD kOtherChildMs = 1000000;
  for (const BOOL inherit : {TRUE, FALSE}) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    std::wstring line =
        inherit ? L"pwrtest /sleep /c:1 /d:5 /p:5" : L"pwrtest /sleep /c:1 /d:500 /p:500";
    // Counted from before the start: on a fast machine clock the child's
    // sleep can run on while CreateProcessW returns.
    const DWORD before = GetTickCount();
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &started));
    CloseHandle(write);
    char byte = 0;
    DWORD got = 0;
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(ReadFile(read, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    // The read ends with the child only when it holds the write end.
    const DWORD waited = GetTickCount() - before;
    if (inherit) {
      EXPECT_GE(waited, kInheritingChildMs) << "with inheritance";
    } else {
      EXPECT_LT(waited, kOtherChildMs) << "without inheritance";
      EXPECT_EQ(WaitForSingleObject(started.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(read);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
  }
}

TEST(CreateProcess, TraceShowsTheStartAsGiven) {
  sim::Trace& trace = sim::Machine::Current().GetTrace();
  const auto position = trace.Position();
  const auto outcome = RunCommand(L"cmd.exe /c exit 7");
  EXPECT_EQ(outcome.exitCode, 7u);
  bool seen = false;
  for (const auto& record : trace.Since(position)) {
    if (record.value("type", "") != "process-start") continue;
    seen = true;
    EXPECT_EQ(record["image"], "C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(record["command_line"], "cmd.exe /c exit 7");
    EXPECT_EQ(record["inherit_handles"], true);
    EXPECT_EQ(record["std_handles"], "-oe");
    EXPECT_EQ(record["parent_pid"], GetCurrentProcessId());  // the process that started it
  }
  EXPECT_TRUE(seen);
}

TEST(Pipe, WriteAfterTheReaderIsGoneFailsWithNoData) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  DWORD flags = 7;
  ASSERT_TRUE(GetHandleInformation(read, &flags));
  EXPECT_EQ(flags, 0u);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(write, "abc", 3, &done, nullptr));
  char text[8] = {};
  ASSERT_TRUE(ReadFile(read, text, sizeof text, &done, nullptr));
  EXPECT_EQ(std::string(text, done), "abc");
  CloseHandle(read);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(WriteFile(write, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
  CloseHandle(write);
}

}  // namespace
