// A machine that cannot be loaded is an error in every process, never a
// fallback: the tools exit 1 and a program stops with exit code 1, each with
// a message that names machine.json and the field. The table of breakages
// checks what the description's reader finds (fwsim show's command run in
// this process); each kind of process is then checked on one of them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "fwsim_in_process.h"
#include "fwsim_runner.h"
#include "machine_breakages.h"
#include "test_machine.h"

namespace {

using test_support::MachineBreakage;
using test_support::MachineBreakages;

class BrokenMachine : public ::testing::TestWithParam<MachineBreakage> {};

TEST_P(BrokenMachine, FwsimShowExitsOneNamingTheFileAndField) {
  test_support::TempFolder temp("fw-broken");
  const std::filesystem::path folder = temp.Path() / "m";
  ASSERT_TRUE(test_support::WriteBrokenMachine(folder, GetParam()));
  const sim_test::ToolRun run = sim_test::FwsimInProcess({"show", folder.string()});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string expected = (folder / "machine.json").string() + ": " + GetParam().message;
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Breakages, BrokenMachine, ::testing::ValuesIn(MachineBreakages()),
                         [](const auto& breakage) { return std::string(breakage.param.name); });

// 64 levels of objects and lists, the document the first, are a machine;
// one more is refused (the breakages above).
TEST(MachineNesting, SixtyFourLevelsAreTaken) {
  test_support::TempFolder temp("fw-nested");
  const std::filesystem::path folder = temp.Path() / "m";
  const MachineBreakage deepest{"Deepest",
                                [](nlohmann::json& j) {
                                  nlohmann::json value = 0;
                                  for (int level = 0; level < 62; ++level) value = {{"a", value}};
                                  j["deep"] = {value};  // a list, then 62 objects
                                },
                                ""};
  ASSERT_TRUE(test_support::WriteBrokenMachine(folder, deepest));
  const sim_test::ToolRun run = sim_test::FwsimInProcess({"show", folder.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

// One breakage, for the kinds of process.
const MachineBreakage& WrongVendorId() { return MachineBreakages().at(2); }

TEST(BrokenMachineProcesses, EveryToolExitsOne) {
  test_support::TempFolder temp("fw-broken");
  const std::filesystem::path folder = temp.Path() / "m";
  ASSERT_TRUE(test_support::WriteBrokenMachine(folder, WrongVendorId()));
  const std::string expected = (folder / "machine.json").string() + ": " + WrongVendorId().message;
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"power-cycle", folder.string()},
           std::vector<std::string>{"trace", folder.string()},
           std::vector<std::string>{"inject", folder.string(), "--drop", "nvme1"},
           std::vector<std::string>{"exec", folder.string(), "--", "true"},
       }) {
    SCOPED_TRACE(args.front());
    const sim_test::ToolRun run = sim_test::Fwsim(args);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
  }
}

TEST(BrokenMachineProcesses, AProgramStopsWithExitCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process that has loaded nothing
  test_support::TempFolder temp("fw-broken");
  const std::filesystem::path folder = temp.Path() / "m";
  ASSERT_TRUE(test_support::WriteBrokenMachine(folder, WrongVendorId()));
  // The child runs this test again, in a folder of its own.
  EXPECT_EXIT(
      {
        ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
        (void)GetTickCount64();  // the first platform call loads the machine
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "flashwright: cannot load the machine: /.*/m/machine\\.json: pci\\[1\\]\\.vendor_id: "
      "\"0xZZZZ\" is not a number");
}

}  // namespace
