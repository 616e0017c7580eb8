// The machine's tools by name, each a function of its context that returns
// the exit code.
#pragma once

#include <string_view>

#include "program_context.h"
#include "win/types.h"

namespace sim {

using Tool = DWORD (*)(const ProgramContext& context);

DWORD RunCmd(const ProgramContext& context);
DWORD RunSchtasks(const ProgramContext& context);
DWORD RunCertutil(const ProgramContext& context);
DWORD RunDevcon(const ProgramContext& context);
DWORD RunPwrtest(const ProgramContext& context);

// nullptr for a name that is no tool of the machine.
[[nodiscard]] Tool FindTool(std::string_view name);

}  // namespace sim
