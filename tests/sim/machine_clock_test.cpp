// One clock per machine: every process of a machine reads the time the one
// before it left, scaled as machine.json says; the tick count runs from the
// machine's boot and starts again at a power cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "fwsim_in_process.h"
#include "fwsim_runner.h"
#include "platform/clock.h"
#include "platform/machine_hooks.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using sim_test::FwsimInProcess;

constexpr unsigned long long kTicksPerMs = 10'000;

struct Reading {
  unsigned long long ticks = 0;  // GetTickCount64
  unsigned long long utc = 0;    // GetSystemTimeAsFileTime
};

class MachineClock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FwsimInProcess({"new", dir_.string()}).exitCode, 0);
    SetScale(1000);
  }

  void SetScale(double scale) {
    ASSERT_TRUE(sim::Machine::EditDescription(
        dir_, [scale](nlohmann::json& machine) { machine["clock"]["scale"] = scale; }));
  }

  // The clock as the next process of the machine reads it.
  Reading Read(const std::vector<std::string>& args = {},
               const std::vector<std::string>& environment = {}) {
    std::vector<std::string> settings = {"FLASHWRIGHT_MACHINE=" + dir_.string()};
    settings.insert(settings.end(), environment.begin(), environment.end());
    const sim_test::ToolRun run =
        sim_test::RunProgram(sim_test::TestProgramPath("clock_probe"), args, settings);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::map<std::string, unsigned long long> values;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      const auto equals = line.find('=');
      if (equals != std::string::npos)
        values[line.substr(0, equals)] = std::stoull(line.substr(equals + 1));
    }
    return {values["ticks"], values["utc"]};
  }

  static void RealPause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  test_support::TempFolder temp_{"fw-clock"};
  fs::path dir_ = temp_.Path() / "m";
};

TEST_F(MachineClock, EachProcessCarriesOnWhereTheLastOneLeftOff) {
  const Reading first = Read();
  RealPause();
  const Reading second = Read();
  // 20 real ms at scale 1000 are 20 machine seconds at least, on both timelines.
  EXPECT_GE(second.ticks, first.ticks + 20'000);
  EXPECT_GE(second.utc, first.utc + 20'000 * kTicksPerMs);
}

TEST_F(MachineClock, APowerCycleRestartsTheTickCountButNotTheWallClock) {
  (void)Read();  // the machine's clock starts with its first process
  RealPause();
  const Reading before = Read();
  ASSERT_GE(before.ticks, 20'000u);
  ASSERT_EQ(FwsimInProcess({"power-cycle", dir_.string()}).exitCode, 0);
  const Reading after = Read();
  EXPECT_GT(after.utc, before.utc);
  // The machine powered on after `before` was read: its ticks count no more
  // than the machine time since then.
  EXPECT_LE(after.ticks, (after.utc - before.utc) / kTicksPerMs);
}

TEST_F(MachineClock, AFasterProcessLeavesNoEarlierTimeToTheNext) {
  // A run at a far higher scale moves the machine's time on; a process at
  // the machine's own scale afterwards starts from there.
  const Reading slow = Read();
  RealPause();
  const Reading fast = Read({}, {"FLASHWRIGHT_CLOCK_SCALE=10000000"});
  const Reading next = Read();
  EXPECT_GT(fast.utc, slow.utc);
  EXPECT_GE(next.utc, fast.utc);
  EXPECT_GE(next.ticks, fast.ticks);
}

// A run's FLASHWRIGHT_CLOCK_SCALE that is no scale the clock takes (not a
// number, a number with a blank before or after it, or out of its range)
// stops the process in one line naming the variable and its value, fwsim
// too, rather than running at a speed nobody asked for; the next process
// reads the machine's clock on. Empty is unset.
TEST_F(MachineClock, ARunsScaleTheClockCannotTakeIsRefused) {
  const Reading first = Read();
  for (const char* value : {"abc", "10x", " 2", "2 ", "\t2", "0", "-1", "1e308", "nan"}) {
    SCOPED_TRACE(value);
    const std::string setting = std::string("FLASHWRIGHT_CLOCK_SCALE=") + value;
    // What both say after their own prefix.
    const std::string refusal = setting + ": not a clock scale (a number from 1e-06 to 1e+09)\n";
    const sim_test::ToolRun program =
        sim_test::RunProgram(sim_test::TestProgramPath("clock_probe"), {},
                             {"FLASHWRIGHT_MACHINE=" + dir_.string(), setting});
    EXPECT_EQ(program.exitCode, 1);
    EXPECT_EQ(program.output, "flashwright: cannot load the machine: " + refusal);
    const sim_test::ToolRun shown =
        sim_test::RunProgram(sim_test::FwsimPath(), {"show", dir_.string()}, {setting});
    EXPECT_EQ(shown.exitCode, 1);
    // Its first line (a sanitizer's report at its end may follow).
    EXPECT_EQ(shown.output.substr(0, shown.output.find('\n') + 1), "fwsim show: " + refusal);
  }
  const Reading unset = Read({}, {"FLASHWRIGHT_CLOCK_SCALE="});
  EXPECT_GE(unset.utc, first.utc);
  EXPECT_LT(unset.utc, first.utc + 86'400ULL * 1000 * kTicksPerMs);  // a day at most
}

TEST_F(MachineClock, TheWallClockASetTimeLeavesHoldsForTheNextProcess) {
  constexpr unsigned long long kMarch2023 = 133238871020000000ULL;
  const Reading set = Read({"--set-utc", std::to_string(kMarch2023)});
  EXPECT_GE(set.utc, kMarch2023);
  const Reading next = Read();
  EXPECT_GE(next.utc, set.utc);
  EXPECT_LT(next.utc, kMarch2023 + 86'400ULL * 1000 * kTicksPerMs);  // a day at most
  EXPECT_GE(next.ticks, set.ticks);
}

// This process runs on its own machine once loaded: a power cycle of another
// machine, which fwsim names as the process's machine while it works, leaves
// this process's clock as it was.
TEST_F(MachineClock, AnotherMachinesPowerCycleLeavesThisProcesssClock) {
  platform::EnsureMachineLoaded();
  const double scale = platform::clock::Scale();
  (void)Read();  // the fixture's machine keeps a clock at its scale of 1000
  ASSERT_NE(scale, 1000.0);
  ASSERT_EQ(FwsimInProcess({"power-cycle", dir_.string()}).exitCode, 0);
  EXPECT_EQ(platform::clock::Scale(), scale);
}

}  // namespace
