// cmd.exe /c as the command interpreter reads a line: quoting, the
// metacharacters & | > < ^ %, and attempts to slip in a second command.
#include <gtest/gtest.h>

#include "process_machine.h"

namespace {

// One table row: name becomes the test's suffix, output is all the run printed with its CR LF
// endings, and exitCode is what the interpreter returned.
struct CmdCase {
  const char* name;
  const wchar_t* line;
  const char* output;
  DWORD exitCode;
};

class CmdLine : public testing::TestWithParam<CmdCase> {};

TEST_P(CmdLine, PrintsAndEndsAsTheInterpreterWould) {
  const CmdCase& c = GetParam();
  // RunCommand starts the line and gathers what it printed and its exit code. The other checks
  // need started to hold.
  const auto outcome = process_test::RunCommand(c.line);
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.output, c.output);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
}

// Points to note in the rows: the blank before & stays in echo's output, even inside outer quotes.
// Percent expansion ignores quotes, and an unknown variable stays as written. The || runs after
// the failed &&, so that line ends with 0. Text after exit /b 3 never runs. A leading & is a
// syntax error with exit code 255.
INSTANTIATE_TEST_SUITE_P(
    Table, CmdLine,
    testing::Values(
        CmdCase{"Echo", L"cmd.exe /c echo hello", "hello\r\n", 0},
        CmdCase{"AmpersandRunsASecondCommand", L"cmd.exe /c echo a& echo b", "a\r\nb\r\n", 0},
        CmdCase{"QuotedAmpersandStaysText", L"cmd.exe /c echo \"a & echo INJECTED\"",
                "\"a & echo INJECTED\"\r\n", 0},
        CmdCase{"CaretEscapesTheAmpersand", L"cmd.exe /c echo a ^& echo INJECTED",
                "a & echo INJECTED\r\n", 0},
        CmdCase{"CaretInsideQuotesIsText", L"cmd.exe /c echo \"a ^& b\"", "\"a ^& b\"\r\n", 0},
        CmdCase{"PercentExpandsEvenInsideQuotes", L"cmd.exe /c echo \"%SystemRoot%\"",
                "\"C:\\Windows\"\r\n", 0},
        CmdCase{"UnknownVariableStaysAsWritten", L"cmd.exe /c echo %NO_SUCH%x%", "%NO_SUCH%x%\r\n",
                0},
        CmdCase{"OuterQuotesOfTheLineGo", L"cmd.exe /c \"echo one & echo two\"", "one \r\ntwo\r\n",
                0},
        CmdCase{"AndAndStopsAfterAFailure", L"cmd.exe /c nosuch && echo yes || echo no",
                "'nosuch' is not recognized as an internal or external command,\r\n"
                "operable program or batch file.\r\nno\r\n",
                0},
        CmdCase{"UnknownCommand", L"cmd.exe /c nosuch",
                "'nosuch' is not recognized as an internal or external command,\r\n"
                "operable program or batch file.\r\n",
                9009},
        CmdCase{"ExitCode", L"cmd.exe /c exit /b 3 & echo never", "", 3},
        CmdCase{"PipeFeedsTheNextProgram", L"cmd.exe /c echo n| schtasks /delete /tn NoSuchTask",
                "ERROR: The system cannot find the file specified.\r\n", 1},
        CmdCase{"LeadingAmpersandIsASyntaxError", L"cmd.exe /c & echo x",
                "& was unexpected at this time.\r\n", 255}),
    [](const testing::TestParamInfo<CmdCase>& param) { return param.param.name; });

// The blank before & lands in the file, so it holds "one" and a blank, then CR LF. Both echoes are
// redirected, so nothing reaches the captured output. 2> sends the unknown-command message to
// err.txt while the exit code stays 9009.
TEST(Cmd, RedirectionWritesAndAppendsToAFile) {
  const auto first =
      process_test::RunCommand(L"cmd.exe /c echo one> C:\\out.txt & echo two>>C:\\out.txt");
  EXPECT_EQ(first.output, "");
  EXPECT_EQ(process_test::ReadFileOnC("out.txt"), "one \r\ntwo\r\n");
  const auto errors = process_test::RunCommand(L"cmd.exe /c nosuch 2> C:\\err.txt");
  EXPECT_EQ(errors.output, "");
  EXPECT_EQ(errors.exitCode, 9009u);
  EXPECT_NE(process_test::ReadFileOnC("err.txt").find("'nosuch' is not recognized"),
            std::string::npos);
}

// The shell's schtasks line puts a task name in quotes: a name that brings
// its own quote closes them and its & starts a command of its own, while a
// name without a quote keeps every metacharacter inside the quotes.
TEST(Cmd, QuoteInATaskNameLetsASecondCommandIn) {
  // The task name here brings its own quote, which closes the pair that opened before it. echo
  // INJECTED then runs as its own command, and the trailing "" pairs off the last quote.
  const auto injected =
      process_test::RunCommand(L"cmd.exe /c schtasks /query /tn \"x\" & echo INJECTED & \"\"");
  EXPECT_NE(injected.output.find("INJECTED \r\n"), std::string::npos);
  // Without a quote in the name, the whole text stays one argument, and schtasks only reports a
  // missing task.
  const auto contained =
      process_test::RunCommand(L"cmd.exe /c schtasks /query /tn \"x & echo INJECTED\"");
  EXPECT_EQ(contained.output, "ERROR: The system cannot find the file specified.\r\n");
}

}  // namespace
