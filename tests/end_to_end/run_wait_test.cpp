// A test that waits for a run of the program fails soon, on the machine's
// clock, when the run cannot come to what the test awaits, and its failure
// says what the test waited for and what the program shows: a program that
// waits for the person while the test awaits its end, a run that passes the
// machine time its test gives it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "road_clock.h"
#include "road_fixture.h"
#include "run_report.h"

namespace road_test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

constexpr char kUpToDateLabel[] = "1004: \"FW on device is already up to date!\"";

// The drive runs the package's version already: the unattended run says so
// in its status line, then waits for the person.
RoadSetup UpToDateDrive() {
  return {.edit =
              [](nlohmann::json& machine) {
                for (nlohmann::json& controller : machine["pci"]) {
                  if (controller.value("key", "") == "nvme1") {
                    controller["model"]["firmwareRevision"] = kPackageVersion;
                  }
                }
              },
          .settings = Lazy()};
}

// The failures `run` reported, intercepted.
std::vector<std::string> FailuresOf(const std::function<void()>& run) {
  ::testing::TestPartResultArray results;
  {
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    run();
  }
  std::vector<std::string> failures;
  failures.reserve(static_cast<std::size_t>(results.size()));
  for (int i = 0; i < results.size(); ++i)
    failures.push_back(results.GetTestPartResult(i).message());
  return failures;
}

bool Says(const std::string& failure, const std::string& part) {
  return failure.find(part) != std::string::npos;
}

struct WaitRow {
  std::string name;
  // How the test runs the program: to its end, or to a text it never shows.
  std::function<ProgramEnd(const RoadMachine&, const RunWait&)> run;
  RunWait wait;
  std::string awaited;  // as the failure names it
  friend void PrintTo(const WaitRow& row, std::ostream* out) { *out << row.name; }
};

ProgramEnd ToItsEnd(const RoadMachine& machine, const RunWait& wait) {
  return RunProgram(machine, wait);
}

ProgramEnd ToATextThatNeverComes(const RoadMachine& machine, const RunWait& wait) {
  return RunProgramUntil(machine, DebugGains(machine, "Fw Update Done"), wait);
}

class WaitForThePerson : public ::testing::TestWithParam<WaitRow> {};

// The program has said all it will and waits for the person; the run is
// stopped once it showed no sign of life for the wait's quiet stretch of
// machine time, never before, and the failure names the wait and shows the
// status line the program waits with.
TEST_P(WaitForThePerson, StopsTheRunAndSaysWhatItWaitedForAndWhatTheProgramShows) {
  const WaitRow& row = GetParam();
  Road road(UpToDateDrive());
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());

  ProgramEnd end;
  std::chrono::milliseconds before{0};
  std::chrono::milliseconds after{0};
  const std::vector<std::string> failures = FailuresOf([&] {
    before = MachineTimeNow(machine.Folder()).value_or(before);
    end = row.run(machine, row.wait);
    after = MachineTimeNow(machine.Folder()).value_or(after);
  });
  ASSERT_EQ(failures.size(), 1u);
  const std::string& failure = failures[0];
  EXPECT_TRUE(Says(failure, "Waited for " + row.awaited +
                                ", and stopped the run: it showed no "
                                "sign of life for "))
      << failure;
  EXPECT_TRUE(Says(failure, "\n  " + std::string(kUpToDateLabel) + "\n")) << failure;
  EXPECT_TRUE(Says(failure, "It asked no message box.\n")) << failure;
  EXPECT_FALSE(end.ended);
  EXPECT_FALSE(end.reached);
  EXPECT_TRUE(Says(end.stoppedShort, "no sign of life")) << end.stoppedShort;
  EXPECT_GE(after - before, row.wait.quiet);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WaitForThePerson,
    ::testing::Values(WaitRow{"ItsEnd", ToItsEnd, {}, "the program's end"},
                      WaitRow{"ItsEndNamed",
                              ToItsEnd,
                              {.awaited = "the update's power-off", .quiet = minutes(2)},
                              "the update's power-off"},
                      WaitRow{"AText",
                              ToATextThatNeverComes,
                              {.quiet = minutes(2)},
                              "the debugger output to gain \"Fw Update Done\""}),
    RowName());

// The logon's task starts the program for the check after the restart; the
// drive kept its old firmware, so the check counts one restart and the
// program stays open for the person. The logon awaited to its end fails:
// fwsim and the program below it showed no sign of life.
TEST(WaitForThePersonAtLogon, StopsTheLogonAndItsProgram) {
  Road road({.settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(road.DriveRevision(), kFactoryRevision);
  ASSERT_TRUE(machine.KeepDriveState("nvme1"));
  ASSERT_TRUE(RunProgram(machine).ended);
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  ASSERT_TRUE(machine.RestoreDriveState("nvme1"));

  road.Mark();
  ToolEnd logon;
  const std::vector<std::string> failures =
      FailuresOf([&] { logon = Logon(machine, {}, {.quiet = minutes(2)}); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(Says(failures[0],
                   "Waited for the end of the logon's programs, and stopped the run: "
                   "it showed no sign of life for "))
      << failures[0];
  EXPECT_EQ(logon.exitCode, -1);
  EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), 1);
}

// A run that keeps going past the machine time its test gives it: the lazy
// run pauses a machine second before it starts the update, so a bound of a
// second cannot hold however fast the host is.
TEST(RunBound, StopsTheRunPastTheMachineTimeItsTestGaveIt) {
  Road road({.settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ProgramEnd end;
  const std::vector<std::string> failures = FailuresOf([&] {
    end = RunProgram(machine, {.awaited = "the update's power-off", .within = seconds(1)});
  });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(Says(failures[0],
                   "Waited for the update's power-off, and stopped the run: its "
                   "machine time passed the 1 s the test gave it.\n"))
      << failures[0];
  EXPECT_FALSE(end.ended);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
}

// What the failure repeats of a run's debugger output.
TEST(WhatTheProgramShows, BoxesTheLastTextOfEachLabelAndTheLastLines) {
  std::string debug =
      "Label 1004: \"Scanning\"\n"
      "MessageBox \"Flashwright\": \"Fw Update Fail\n\" -> IDOK (default button, no answer "
      "given)\n"
      "Label 1003: \"C1200R10\"\n"
      "Label 1004: \"Device operation fail\"\n";
  for (int i = 1; i <= 12; ++i) debug += "line " + std::to_string(i) + "\n";
  debug += std::string(300, 'x') + "\n";
  const std::string shown = WhatTheProgramShows(debug);
  EXPECT_EQ(shown,
            "Its message boxes:\n"
            "  \"Flashwright\": \"Fw Update Fail\\n\" -> IDOK\n"
            "Its labels show:\n"
            "  1003: \"C1200R10\"\n"
            "  1004: \"Device operation fail\"\n"
            "The last lines of its debugger output:\n"
            "  line 2\n  line 3\n  line 4\n  line 5\n  line 6\n  line 7\n  line 8\n  line 9\n"
            "  line 10\n  line 11\n  line 12\n  " +
                std::string(240, 'x') + " ...\n");
  EXPECT_EQ(WhatTheProgramShows(""),
            "It asked no message box.\nIts labels show nothing.\nIt wrote no debugger output.\n");
}

}  // namespace
}  // namespace road_test
