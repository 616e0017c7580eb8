// A mutex's name belongs to the machine: another process of the same machine
// that creates a mutex of that name is told that it exists, as long as a live
// process holds it, and a process that crashed holds nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "fwsim_runner.h"
#include "named_mutex_holder.h"
#include "platform/text.h"

namespace {

constexpr char kFound[] = "handle=1 error=183\n";  // ERROR_ALREADY_EXISTS
constexpr char kNew[] = "handle=1 error=0\n";

std::string NameOf(const wchar_t* name) { return platform::ToUtf8(name); }

// Another process of the machine creates the mutex `name`, closes it and
// ends; what CreateMutexW told it.
std::string OtherProcessCreates(const wchar_t* name) {
  return sim_test::RunProgram(sim_test::TestProgramPath("named_mutex_probe"), {NameOf(name)})
      .output;
}

// Another process of the machine that creates a mutex and holds it until it
// is ended, or killed.
using Holder = sim_test::NamedMutexHolder;

TEST(MachineMutexNames, AnotherProcessFindsTheNameWhileThisOneHoldsIt) {
  const wchar_t* name = L"Global\\Flashwright.Test.OneProgram";
  SetLastError(0xDEADBEEF);
  HANDLE mine = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(OtherProcessCreates(name), kFound);
  // The other process's end left the name to this one.
  SetLastError(0xDEADBEEF);
  HANDLE again = CreateMutexW(nullptr, FALSE, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(CloseHandle(again));
  EXPECT_EQ(OtherProcessCreates(name), kFound);
  // The last handle closed, the name is free.
  ASSERT_TRUE(CloseHandle(mine));
  EXPECT_EQ(OtherProcessCreates(name), kNew);
}

// A name another process holds opens as an existing mutex, not owned by
// this process; the holder's end frees its claim, whether it ends as a
// program does or crashes.
TEST(MachineMutexNames, AHolderKeepsTheNameUntilItEndsOrCrashes) {
  const struct {
    const char* row;
    const wchar_t* name;
    void (Holder::*end)();
  } cases[] = {{"ends", L"Flashwright.Test.Ends", &Holder::End},
               {"crashes", L"Flashwright.Test.Crashes", &Holder::Kill}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    Holder other(NameOf(each.name));
    ASSERT_EQ(other.Answer(), kNew);
    SetLastError(0xDEADBEEF);
    HANDLE held = CreateMutexW(nullptr, TRUE, each.name);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(ReleaseMutex(held));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    ASSERT_TRUE(CloseHandle(held));
    (other.*each.end)();
    SetLastError(0xDEADBEEF);
    HANDLE mine = CreateMutexW(nullptr, FALSE, each.name);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    ASSERT_TRUE(CloseHandle(mine));
  }
}

// A process that opened a name another one created holds it as much: once
// the creator is gone, the name is still held until the opener closes it.
TEST(MachineMutexNames, AnOpenerHoldsTheNameAfterItsCreatorEnds) {
  const wchar_t* name = L"Flashwright.Test.Opener";
  Holder creator(NameOf(name));
  ASSERT_EQ(creator.Answer(), kNew);
  SetLastError(0xDEADBEEF);
  HANDLE opened = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  creator.End();
  EXPECT_EQ(OtherProcessCreates(name), kFound);
  ASSERT_TRUE(CloseHandle(opened));
  EXPECT_EQ(OtherProcessCreates(name), kNew);
}

// Names compare case-sensitively and take any character but the empty text;
// a name past MAX_PATH characters is refused.
TEST(MachineMutexNames, NamesAreWholeCaseSensitiveTexts) {
  const std::wstring longest = L"Local\\" + std::wstring(MAX_PATH - 6, L'\x540d');
  const struct {
    const char* row;
    std::wstring held;
    std::wstring asked;
    const char* answer;
  } cases[] = {
      {"same name", L"Local\\Fw Test%1", L"Local\\Fw Test%1", kFound},
      {"other case", L"Local\\Fw.Test", L"local\\fw.test", kNew},
      {"other prefix", L"Global\\Fw.Test", L"Local\\Fw.Test", kNew},
      {"escape look-alike", L"Fw%25", L"Fw%", kNew},
      // A name that holds the text of another's escaped character.
      {"escaped character", L"Fw!", L"Fw%21", kNew},
      {"escape text", L"Fw%21", L"Fw!", kNew},
      {"MAX_PATH characters", longest, longest, kFound},
      {"one character less", longest, longest.substr(0, MAX_PATH - 1), kNew},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    HANDLE mine = CreateMutexW(nullptr, FALSE, each.held.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(OtherProcessCreates(each.asked.c_str()), each.answer);
    ASSERT_TRUE(CloseHandle(mine));
  }
  const std::wstring tooLong = longest + L"x";
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
