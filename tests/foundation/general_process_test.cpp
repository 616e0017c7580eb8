// CGeneral's hidden command, the program's own arguments and folder trees.
#include <gtest/gtest.h>
#include <win/process.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "General.h"
#include "platform/debug_sink.h"
#include "platform/gui_testing.h"
#include "platform/process_command_line.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "sim/trace.h"
#include "trace_records.h"

namespace {

// The simulated machine's drive C: is a host folder, so the tests check its files directly with
// std::filesystem.
std::filesystem::path DriveC() { return sim::Machine::Current().Folder() / "drive_c"; }

// The process-start record of the one command ExecCmd started, once it ended.
nlohmann::json StartedCommand(std::uint64_t position) {
  // Polls the trace up to 500 times, 10 ms apart (about five seconds), rescanning every record
  // since position on each pass.
  sim::Trace& trace = sim::Machine::Current().GetTrace();
  nlohmann::json start;
  for (int attempt = 0; attempt < 500; ++attempt) {
    int starts = 0;
    bool ended = false;
    for (const auto& record : trace.Since(position)) {
      // The last start seen is kept. More than one start fails the check below, since ExecCmd must
      // launch exactly one program.
      if (record.value("type", "") == "process-start") {
        start = record;
        ++starts;
      }
      if (record.value("type", "") == "process-exit") ended = true;
    }
    EXPECT_LE(starts, 1) << "ExecCmd started more than one program";
    // The start record is returned only after an exit record appears, so the caller's later file
    // checks see everything the command did.
    if (ended) return start;
    Sleep(10);
  }
  ADD_FAILURE() << "the command did not end";
  return start;
}

class ExecCmdTest : public ::testing::Test {
 protected:
  // Captured debug output is cleared first, because the tests read the lines ExecCmd logs by
  // position.
  void SetUp() override {
    platform::debug::ClearCaptured();
    const std::filesystem::path pkg = DriveC() / "Program Files" / "Maker";
    ASSERT_TRUE(sim::InstallProgram(pkg / "devcon.exe", "devcon"));
    // Planted where a search or an unquoted path would find them first.
    ASSERT_TRUE(sim::InstallProgram(DriveC() / "Program.exe", "cmd"));
    ASSERT_TRUE(
        sim::InstallProgram(DriveC() / "Program Files" / "Flashwright" / "certutil.exe", "cmd"));
    // The certificate file named by the certutil command lines.
    std::ofstream(DriveC() / "q.cer") << "CN=Quenrix\r\n";
  }
};

struct ExecCase {
  const char* name;
  const wchar_t* line;
  const char* image;
  const char* commandLine;
};

class ExecCmdStarts : public ExecCmdTest, public testing::WithParamInterface<ExecCase> {};

TEST_P(ExecCmdStarts, NamesTheProgramQuotesItAndPassesNoHandles) {
  const ExecCase& c = GetParam();
  const auto position = sim::Machine::Current().GetTrace().Position();
  EXPECT_TRUE(CGeneral::ExecCmd(c.line));
  const nlohmann::json start = StartedCommand(position);
  // The image must be the resolved full path. The command line must be that path in quotes,
  // followed by the caller's arguments unchanged.
  EXPECT_EQ(start["image"], c.image);
  EXPECT_EQ(start["command_line"], c.commandLine);
  // No handles are inherited, the standard handles are not set ("---"), and the process gets no
  // console window.
  EXPECT_EQ(start["inherit_handles"], false);
  EXPECT_EQ(start["inherited_handles"], 0);
  EXPECT_EQ(start["std_handles"], "---");
  EXPECT_EQ(start["creation_flags"], CREATE_NO_WINDOW);
  const auto lines = test_support::DebugLines();
  ASSERT_FALSE(lines.empty());
  // The first debug line echoes the caller's line as given, before it is resolved or quoted.
  EXPECT_EQ(lines.front(), "CGeneral::ExecCmd -> CommandLine: " + platform::ToUtf8(c.line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExecCmdStarts,
    testing::Values(
        // A bare name is the system folder's tool, not the program folder's copy.
        ExecCase{
            "BareNameFromTheSystemFolder", L"certutil -addstore TrustedPublisher \"C:\\q.cer\"",
            "C:\\Windows\\system32\\certutil.exe",
            "\"C:\\Windows\\system32\\certutil.exe\" -addstore TrustedPublisher \"C:\\q.cer\""},
        // Unquoted with blanks: the whole path, never C:\Program.exe.
        ExecCase{"UnquotedPathWithBlanks",
                 L"C:\\Program Files\\Maker\\devcon.exe disable PCI\\VEN_1FAB&DEV_4C21",
                 "C:\\Program Files\\Maker\\devcon.exe",
                 "\"C:\\Program Files\\Maker\\devcon.exe\" disable PCI\\VEN_1FAB&DEV_4C21"},
        ExecCase{"QuotedPath",
                 L"\"C:\\Program Files\\Maker\\devcon.exe\" update \"C:\\x.inf\" "
                 L"PCI\\VEN_1FAB\"&\"DEV_4C21",
                 "C:\\Program Files\\Maker\\devcon.exe",
                 "\"C:\\Program Files\\Maker\\devcon.exe\" update \"C:\\x.inf\" "
                 "PCI\\VEN_1FAB\"&\"DEV_4C21"},
        // No interpreter reads the line: & and a second command are arguments.
        ExecCase{
            "AmpersandIsNoSecondCommand",
            L"certutil -addstore TrustedPublisher C:\\q.cer & cmd /c echo INJECTED> C:\\inj.txt",
            "C:\\Windows\\system32\\certutil.exe",
            "\"C:\\Windows\\system32\\certutil.exe\" -addstore TrustedPublisher C:\\q.cer & cmd /c "
            "echo INJECTED> C:\\inj.txt"}),
    [](const testing::TestParamInfo<ExecCase>& param) { return param.param.name; });

TEST_F(ExecCmdTest, InjectedCommandNeverRuns) {
  const auto position = sim::Machine::Current().GetTrace().Position();
  EXPECT_TRUE(CGeneral::ExecCmd(
      L"certutil -addstore TrustedPublisher C:\\q.cer & cmd /c echo x> C:\\inj.txt"));
  (void)StartedCommand(position);
  // The & would split commands only if a shell read the line, so the missing inj.txt shows the
  // second command never ran.
  EXPECT_FALSE(std::filesystem::exists(DriveC() / "inj.txt"));
}

TEST_F(ExecCmdTest, MissingProgramIsLoggedAndFails) {
  // A bare name found nowhere and a quoted path to a missing file both fail.
  EXPECT_FALSE(CGeneral::ExecCmd(L"nosuchtool /x"));
  EXPECT_FALSE(CGeneral::ExecCmd(L"\"C:\\Program Files\\Maker\\gone.exe\" update"));
  const auto lines = test_support::DebugLines();
  // Each failed call logs two lines: its command line, then the failure. Code 2 is the Windows
  // file-not-found error.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "CreateProcess failed (2).\n");
  EXPECT_EQ(lines[3], "CreateProcess failed (2).\n");
}

struct ArgsCase {
  const char* name;
  const wchar_t* line;
  std::vector<std::string> arguments;
};

class CommandLineArgs : public testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineArgs, SplitsAsTheCRuntime) {
  // Sets the text the process reports as its command line, which GetCommandLineArgs then splits.
  platform::SetProcessCommandLine(GetParam().line);
  // argc and argv start at values the call must overwrite.
  int argc = -1;
  char** argv = nullptr;
  CGeneral::GetCommandLineArgs(&argc, &argv);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> got(argv, argv + argc);
  EXPECT_EQ(got, GetParam().arguments);
  // The array ends with a null entry after the last argument, as C's argv does.
  EXPECT_EQ(argv[argc], nullptr);
  // The test releases the whole result with a single std::free.
  std::free(argv);
}

// The rows show the splitting rules. 2n backslashes before a quote give n, and the quote toggles
// quoting. 2n+1 backslashes give n and a literal quote. Backslashes not followed by a quote stay
// as they are. "" inside quotes gives a literal quote, "" standing alone is an empty argument, and
// an empty line gives no arguments.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineArgs,
    testing::Values(
        ArgsCase{"Blanks", L"\"C:\\A B\\x.exe\"  one\ttwo ", {"C:\\A B\\x.exe", "one", "two"}},
        ArgsCase{"EvenBackslashesBeforeQuote", L"x a\\\\\"b c\"", {"x", "a\\b c"}},
        ArgsCase{"OddBackslashesBeforeQuote", L"x a\\\"b", {"x", "a\"b"}},
        ArgsCase{"BackslashesAlone", L"x C:\\dir\\\\ end", {"x", "C:\\dir\\\\", "end"}},
        ArgsCase{"DoubledQuoteInsideQuotes", L"x \"a\"\"b\" c", {"x", "a\"b", "c"}},
        ArgsCase{"EmptyQuoted", L"x \"\" y", {"x", "", "y"}}, ArgsCase{"Nothing", L"", {}}),
    [](const testing::TestParamInfo<ArgsCase>& param) { return param.param.name; });

TEST(CreateDirTree, MakesEachFolderUpToTheLastBackslash) {
  // With a trailing backslash every named folder is made. Without one, the last part is taken as a
  // file name and not created.
  EXPECT_TRUE(CGeneral::CreateDirTree(L"C:\\tree\\a\\b\\"));
  EXPECT_TRUE(std::filesystem::is_directory(DriveC() / "tree" / "a" / "b"));
  EXPECT_TRUE(CGeneral::CreateDirTree(L"C:\\tree\\c\\file.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(DriveC() / "tree" / "c"));
  EXPECT_FALSE(std::filesystem::exists(DriveC() / "tree" / "c" / "file.txt"));
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\tree"));
  // A relative path is resolved from the current directory, which is set to C:\tree just above.
  EXPECT_TRUE(CGeneral::CreateDirTree(L"rel\\x\\"));
  EXPECT_TRUE(std::filesystem::is_directory(DriveC() / "tree" / "rel" / "x"));
}

TEST(CreateDirTree, FolderThatCannotBeMadeIsShownAndFails) {
  std::filesystem::create_directories(DriveC() / "blocked");
  std::ofstream(DriveC() / "blocked" / "file") << "x";
  platform::gui::ClearMessageBoxLog();
  // The answerer returns IDOK at once so the message box does not wait. It is cleared afterwards
  // so later tests get the default behaviour.
  platform::gui::SetMessageBoxAnswerer(
      [](const platform::gui::MessageBoxRequest&) { return IDOK; });
  EXPECT_FALSE(CGeneral::CreateDirTree(L"C:\\blocked\\file\\sub\\"));
  platform::gui::SetMessageBoxAnswerer({});
  const auto boxes = platform::gui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  // Exactly one box names the folder that could not be made, trailing backslash included, and
  // nothing below it is created.
  EXPECT_EQ(boxes[0].request.text, L"Create Directory (C:\\blocked\\file\\): Failed !");
  EXPECT_FALSE(std::filesystem::exists(DriveC() / "blocked" / "file" / "sub"));
}

}  // namespace
