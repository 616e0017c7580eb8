// Machines the main job cannot use though fwsim shows them: the job refuses
// each in one line before it powers the PC on, installs or starts anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "job_fixtures.h"
#include "sim/trace.h"

namespace {

using namespace main_job_test;

// A registry.json the job cannot read, or none while the PC is off for the
// program's check after a restart (it once powered the PC on and logged on:
// the program, with no state of its check, said the drive was up to date,
// and the job waited its whole limit and left the logon task behind). The
// machine is left as it was: no power-on, no logon, the file untouched.
TEST(MainJob, ARegistryItCannotReadOrLostIsRefusedInOneLine) {
  const struct {
    const char* row;
    bool checkWaits;                      // a first run stopped at the power-off
    std::optional<std::string> registry;  // none: no registry.json
    const char* says;                     // after "the machine cannot be used: ", FILE the file
  } cases[] = {
      {"cut short, the check waiting", true, std::string("{\"HKEY_CURRENT_USER\": {"),
       "cannot read FILE: "},
      {"no object, the check waiting", true, std::string("[]"),
       "FILE is not a registry: it holds no JSON object"},
      {"missing, the check waiting", true, std::nullopt,
       "FILE is missing while the PC is off for the program's check after a restart: the check "
       "would run without its state"},
      {"not JSON, the PC on", false, std::string("garbage"), "cannot read FILE: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    JobMachine machine;
    ASSERT_TRUE(machine.Ready());
    if (c.checkWaits) {
      ASSERT_EQ(machine.Job({"--until-power-off"}).exitCode, 0);
    }
    const fs::path file = machine.Dir() / "registry.json";
    if (c.registry) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << *c.registry;
    } else {
      fs::remove(file);
    }
    const std::size_t records = sim::Trace::ReadFile(machine.Dir() / "trace.jsonl").size();
    std::string says = std::string("main job: the machine cannot be used: ") + c.says;
    says.replace(says.find("FILE"), 4, file.string());
    ExpectRefusedInOneLine(machine.Job(), says);
    EXPECT_EQ(fs::exists(file), c.registry.has_value());
    if (c.registry) {
      EXPECT_EQ(machine.File("registry.json"), *c.registry);
    }
    const auto after = sim::Trace::ReadFile(machine.Dir() / "trace.jsonl");
    for (std::size_t i = records; i < after.size(); ++i) {
      EXPECT_NE(after[i].value("type", ""), "power-cycle") << after[i].dump();
      EXPECT_NE(after[i].value("type", ""), "logon-task") << after[i].dump();
    }
    EXPECT_EQ(fs::exists(machine.ProgramFolder()), c.checkWaits);
  }
}

// A clock faster than the job can follow: its limits on the machine's clock
// (a result's 10 s of quiet, a stage's 10 minutes) pass within its own
// pauses between looks at the program, and it would stop every program part
// way (at a scale of 1200 within a second, once in the middle of the send).
// Set for the run or in machine.json, the job refuses it in one line that
// gives the scales it takes.
TEST(MainJob, AClockTooFastForTheJobIsRefusedInOneLine) {
  const struct {
    const char* row;
    std::optional<std::string> setting;  // FLASHWRIGHT_CLOCK_SCALE
    double scale;                        // machine.json's
    const char* named;                   // FILE: the machine's machine.json
  } cases[] = {
      {"the run's 1200", std::string("1200"), 10.0, "FLASHWRIGHT_CLOCK_SCALE=1200"},
      {"the run's, just past the fastest", std::string("25.5"), 10.0,
       "FLASHWRIGHT_CLOCK_SCALE=25.5"},
      {"machine.json's 1200", std::nullopt, 1200.0, "the clock scale 1200 of FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    JobMachine machine({}, [&](json& description) { description["clock"]["scale"] = c.scale; });
    ASSERT_TRUE(machine.Ready());
    std::string named = c.named;
    if (const std::size_t at = named.find("FILE"); at != std::string::npos) {
      named.replace(at, 4, (machine.Dir() / "machine.json").string());
    }
    const ToolRun run =
        machine.JobWith(BUILD_FOLDER, {"FLASHWRIGHT_CLOCK_SCALE=" + c.setting.value_or("")});
    ExpectRefusedInOneLine(run, "main job: " + named +
                                    ": a clock faster than the job can follow (it takes a scale "
                                    "up to 25, at which 10 s of the machine's clock still last "
                                    "as long as its pause of 0.4 s between two looks at the "
                                    "program)");
    EXPECT_FALSE(fs::exists(machine.ProgramFolder()));
  }
}

}  // namespace
