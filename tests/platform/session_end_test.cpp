// Ending the session: the shutdown privilege, ExitWindowsEx on the machine
// (its power-off record, the trace, the power-on that follows) and the end
// of the calling process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/session.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "trace_records.h"
#include "windows.h"

namespace {

// Set as the last error before each call, so an error the call did not set shows up as this value.
constexpr DWORD kSentinel = 0xDEADBEEF;

// Fixture for the session-end tests. SetUp replaces ending the process with a handler that records
// the flags, and opens the token with every privilege disabled. TearDown undoes both and powers
// the machine back on if this process, or the folder, shows it off.
class SessionEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures this. TearDown clears the handler before the fixture, and with it
    // endedWith_, goes away.
    platform::session::SetEndHandler([this](UINT flags) { endedWith_.push_back(flags); });
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token_));
    // TRUE disables all privileges, so shutdown is off unless a test enables it.
    ASSERT_TRUE(AdjustTokenPrivileges(token_, TRUE, nullptr, 0, nullptr, nullptr));
  }
  void TearDown() override {
    CloseHandle(token_);
    // With no handler, ExitWindowsEx ends the calling process, as the death test relies on.
    platform::session::SetEndHandler({});
    sim::OverrideOsFacts(nullptr);
    // The death test's child powers the machine off in a process of its own:
    // its folder says so before this process's machine does. The tests that
    // follow in this program run on a machine that is on.
    sim::Machine& machine = sim::Machine::Current();
    std::string error;
    // The on-disk state is read separately because the death test's child writes it. Open may
    // return null, and that is checked before use.
    const auto onDisk = sim::Machine::Open(machine.Folder(), &error);
    if (machine.PoweredOff() || (onDisk != nullptr && onDisk->PoweredOff())) machine.PowerCycle();
  }
  // Asks for the shutdown privilege; the last error it left.
  DWORD EnableShutdown() {
    // One privilege, marked enabled. Its LUID is filled in by the lookup below.
    TOKEN_PRIVILEGES privileges{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
    SetLastError(kSentinel);
    // AdjustTokenPrivileges returns TRUE even when a privilege is not granted. Only the last
    // error, ERROR_NOT_ALL_ASSIGNED, tells the two apart, which is why the helper returns it.
    EXPECT_TRUE(AdjustTokenPrivileges(token_, FALSE, &privileges, 0, nullptr, nullptr));
    return GetLastError();
  }

  HANDLE token_ = nullptr;
  std::vector<UINT> endedWith_;
};

TEST_F(SessionEnd, RefusedWithoutTheShutdownPrivilegeOrWithAFlagItCannotTake) {
  struct Case {
    const char* name;
    bool enable;
    UINT flags;
    DWORD error;
  };
  // Without the privilege, shutting down is refused as ERROR_PRIVILEGE_NOT_HELD. With it, a
  // restart or an unknown bit is refused as ERROR_INVALID_PARAMETER. Every refusal leaves the
  // power on, adds no trace record and never calls the handler.
  const Case cases[] = {
      {"privilege not enabled", false, EWX_POWEROFF | EWX_FORCE, ERROR_PRIVILEGE_NOT_HELD},
      {"shut-down without it", false, EWX_SHUTDOWN, ERROR_PRIVILEGE_NOT_HELD},
      {"a restart keeps the drives powered", true, EWX_REBOOT, ERROR_INVALID_PARAMETER},
      {"unknown flag", true, EWX_POWEROFF | 0x100, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Disables everything again, since an earlier case may have enabled shutdown on the same
    // token.
    ASSERT_TRUE(AdjustTokenPrivileges(token_, TRUE, nullptr, 0, nullptr, nullptr));
    if (c.enable) {
      EXPECT_EQ(EnableShutdown(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    // Made per case, so only this case's call can add records.
    test_support::TraceWindow trace;
    SetLastError(kSentinel);
    EXPECT_FALSE(ExitWindowsEx(c.flags, 0));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(sim::Machine::Current().PoweredOff());
    EXPECT_TRUE(trace.Records().empty());
    EXPECT_TRUE(endedWith_.empty());
  }
}

TEST_F(SessionEnd, APrivilegeTheUserLacksIsNotAssignedAndThePowerStaysOn) {
  sim::OsFacts facts = sim::Machine::Current().Os();
  // The lowercase name still blocks SE_SHUTDOWN_NAME, so the denied list matches regardless of
  // case.
  facts.deniedPrivileges = {L"seshutdownprivilege"};
  sim::OverrideOsFacts(&facts);
  EXPECT_EQ(EnableShutdown(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
  SetLastError(kSentinel);
  EXPECT_FALSE(ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_FALSE(sim::Machine::Current().PoweredOff());
  // Another privilege of the same user is still granted.
  TOKEN_PRIVILEGES other{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &other.Privileges[0].Luid));
  SetLastError(kSentinel);
  EXPECT_TRUE(AdjustTokenPrivileges(token_, FALSE, &other, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(SessionEnd, PowerOffIsRecordedUntilThePowerCycleAndEndsTheSession) {
  sim::Machine& machine = sim::Machine::Current();
  std::string error;
  // The count is read from the folder before the power-off, to check that PowerCycle adds exactly
  // one.
  const DWORD cycles = sim::Machine::Open(machine.Folder(), &error)->PowerCycleCount();
  ASSERT_EQ(EnableShutdown(), static_cast<DWORD>(ERROR_SUCCESS));
  test_support::TraceWindow trace;
  SetLastError(kSentinel);
  // Success writes ERROR_SUCCESS itself, which replaces the sentinel.
  ASSERT_TRUE(ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(endedWith_, std::vector<UINT>{EWX_POWEROFF | EWX_FORCE});
  EXPECT_TRUE(machine.PoweredOff());
  // Every process of the machine sees it off.
  auto reopened = sim::Machine::Open(machine.Folder(), &error);
  ASSERT_NE(reopened, nullptr) << error;
  EXPECT_TRUE(reopened->PoweredOff());
  const auto records = trace.Records();
  // Exactly one trace record, of type "power-off", for the whole call.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value("type", std::string()), "power-off");

  // PowerCycle turns the machine back on both in this process and in its folder, and adds one to
  // the count.
  machine.PowerCycle();
  EXPECT_FALSE(machine.PoweredOff());
  EXPECT_EQ(machine.PowerCycleCount(), cycles + 1);
  EXPECT_FALSE(sim::Machine::Open(machine.Folder(), &error)->PoweredOff());
}

TEST_F(SessionEnd, ALogOffEndsTheSessionWithoutThePrivilegeAndKeepsThePower) {
  // No EnableShutdown here, and SetUp left every privilege disabled, so logging off needs no
  // privilege.
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_EQ(endedWith_, std::vector<UINT>{EWX_LOGOFF});
  EXPECT_FALSE(sim::Machine::Current().PoweredOff());
}

using SessionEndDeathTest = SessionEnd;

// Without a handler the process must end with code 0 inside ExitWindowsEx. If the call returned,
// _Exit(3) would fail the exit-code match. The "threadsafe" style runs the child as a fresh run of
// the test program, and TearDown then powers the machine back on after the child turned it off.
TEST_F(SessionEndDeathTest, WithoutAHandlerTheProcessEndsBeforeTheCallReturns) {
  platform::session::SetEndHandler({});
  ASSERT_EQ(EnableShutdown(), static_cast<DWORD>(ERROR_SUCCESS));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        (void)ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
