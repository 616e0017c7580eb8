// A debug line longer than the program's print buffer: a mapping value of
// 70,000 characters in the package. The line is cut, says so and keeps its
// end of line, so the window's answer that follows it ("Label 1004: ...")
// starts a line of its own, where the main job reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "road_fixture.h"

namespace road_test {
namespace {

constexpr char kUpToDate[] = "Label 1004: \"FW on device is already up to date!\"";

TEST(LongDebugLine, IsCutWithItsEndOfLineAndTheNextLineStandsAlone) {
  const std::string folder(70000, 'x');
  Road road({.settings = Lazy(), .package = [&folder](const std::filesystem::path& program) {
               if (InstallPackage(program, PackageFirmware{kPackageVersion}) == 0) return false;
               std::ofstream mapping(program / "Res" / "fwversion_mapping.ini", std::ios::binary);
               mapping << "[FWVERSION_MAPPING]\r\n"
                       << kFactoryRevision << "\\R74B=" << folder << "\r\n";
               return mapping.good();
             }});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, kUpToDate));
  ASSERT_TRUE(run.reached) << run.output;
  const std::string debug = road.Debug();
  const std::string mapped = "CTestThread::OnSelectDevice -> FW Version C1200R10\\R74B -> xxx";
  const std::size_t line = debug.find(mapped);
  ASSERT_NE(line, std::string::npos);
  const std::size_t end = debug.find('\n', line);
  ASSERT_NE(end, std::string::npos);
  // 4094 characters: the text's start, the mark of the cut (the whole text
  // held 70,061) and the line feed.
  const std::string cut = debug.substr(line, end + 1 - line);
  EXPECT_EQ(cut.size(), 4094u);
  EXPECT_TRUE(cut.ends_with("xxx [cut from 70061 characters]\n")) << cut.substr(4000);
  EXPECT_NE(debug.find(std::string("\n") + kUpToDate + "\n"), std::string::npos);
}

}  // namespace
}  // namespace road_test
