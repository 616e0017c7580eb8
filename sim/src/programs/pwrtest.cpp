// pwrtest /sleep: sleep cycles on the machine clock. Each cycle waits the
// delay (/d, seconds), sleeps in the state (/s: 1, 3, 4, hibernate, standby;
// default 3) for the duration (/p, seconds) and resumes; /c gives the number
// of cycles. The machine's trace shows each sleep.
#include <string>

#include "common/names.h"
#include "sim/machine.h"
#include "sim/trace.h"
#include "tool_table.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/time.h"

namespace sim {
namespace {

std::optional<int> SleepState(std::wstring value) {
  value = FoldedName(value);
  if (value == L"1" || value == L"3" || value == L"4") return value[0] - L'0';
  if (value == L"STANDBY") return 3;
  if (value == L"HIBERNATE") return 4;
  return std::nullopt;
}

}  // namespace

DWORD RunPwrtest(const ProgramContext& context) {
  const auto& arguments = context.Arguments();
  if (arguments.empty() || FoldedName(arguments[0]) != L"/SLEEP") {
    context.Err("Invalid command line. Use /? for usage.\r\n");
    return 1;
  }
  DWORD cycles = 1;
  DWORD delaySeconds = 90;
  DWORD sleepSeconds = 60;
  int state = 3;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring option = FoldedName(arguments[i].substr(0, 3));
    const std::wstring value = arguments[i].size() > 3 ? arguments[i].substr(3) : L"";
    if (option == L"/C:") {
      cycles = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
    } else if (option == L"/D:") {
      delaySeconds = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
    } else if (option == L"/P:") {
      sleepSeconds = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
    } else if (const auto parsed = option == L"/S:" ? SleepState(value) : std::nullopt) {
      state = *parsed;
    } else {
      context.Err("Invalid command line. Use /? for usage.\r\n");
      return 1;
    }
  }
  Trace& trace = context.GetMachine().GetTrace();
  for (DWORD cycle = 1; cycle <= cycles; ++cycle) {
    Sleep(delaySeconds * 1000);
    context.Out("Sleep cycle " + std::to_string(cycle) + " of " + std::to_string(cycles) +
                ": entering S" + std::to_string(state) + "\r\n");
    trace.Event("sleep", {{"state", state}, {"seconds", sleepSeconds}, {"cycle", cycle}});
    Sleep(sleepSeconds * 1000);
    context.Out("Resumed from S" + std::to_string(state) + "\r\n");
  }
  context.Out("PwrTest completed.\r\n");
  return 0;
}

}  // namespace sim
