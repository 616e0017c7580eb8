// The program's first start on a machine that never ran it: the power-cycle
// state and the package path are created in the registry, nothing is
// pending and no task is registered.
#include <gtest/gtest.h>

#include "road_fixture.h"

namespace road_test {
namespace {

TEST(FirstStart, CreatesTheIdleStateAndTheDefaultPackagePath) {
  Road road({});
  ASSERT_TRUE(road.Ready());
  ASSERT_FALSE(road.Machine().RegistryKeyExists());

  const RoadMachine& machine = road.Machine();
  const ProgramEnd end = RunProgramUntil(
      machine, [&machine] { return machine.RegistryText(L"PackagePath") != "<absent>"; });
  ASSERT_TRUE(end.reached) << end.output;

  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  // "Flashwright.exe" in the parent of the program's folder.
  EXPECT_EQ(machine.RegistryText(L"PackagePath"), "C:\\Program Files\\Flashwright.exe");
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_FALSE(Holds(road.Commands("cmd"), TaskCreateCommand()));
}

}  // namespace
}  // namespace road_test
