// The firmware sub-folder of a flash type and the drive's firmware variant.
#include <filesystem>
#include <string>

#include "FwSubPath.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

TEST_F(EngineTest, TheVariantSuffixIsTakenWhenThePackageHasItsFolder) {
  std::filesystem::create_directories(Folder() / "fw" / "B47R_C");
  std::filesystem::create_directories(Folder() / "fw" / "B47R_S");
  const struct {
    const wchar_t* name;
    const wchar_t* revision;
    const wchar_t* path;
  } cases[] = {
      {L"B47R", L"Q1T0C1A0", L"T:\\fw\\B47R_C\\"},    // "c" before the last two
      {L"B47R", L" q1t0s1a0 ", L"T:\\fw\\B47R_S\\"},  // trimmed, any case
      {L"B47R", L"Q1C0S1A0", L"T:\\fw\\B47R_C\\"},    // both: "_C"
      {L"B47R", L"Q1T0A1AC", L"T:\\fw\\B47R\\"},      // its only "c" among the last two
      {L"B47R", L"Q1T0A1A0", L"T:\\fw\\B47R\\"},
      {L"N28A", L"Q1T0C1A0", L"T:\\fw\\N28A\\"},  // no "_C" folder in the package
      {L"..", L"Q1T0C1A0", L""},
      {L"a\\b", L"Q1T0C1A0", L""},
      {L"", L"Q1T0C1A0", L""},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(std::wstring(FwSubFolderPath(L"T:\\fw\\", each.name, each.revision).GetString()),
              each.path)
        << std::wstring(each.revision).size();
  }
}

}  // namespace
}  // namespace engine_test
