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

}  // namespace
