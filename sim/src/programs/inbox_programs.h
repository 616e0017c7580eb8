#pragma once

#include "platform/machine/os_facts.h"

namespace sim {

// A machine's first start puts Windows' own tools in its system folder
// (cmd.exe, schtasks.exe, certutil.exe, pwrtest.exe) and the inbox NVMe
// driver's information file in its INF folder. A machine whose system folder
// exists is left as it is, so a tool removed from it stays missing.
void InstallInboxPrograms(const platform::machine::OsFacts& os);

}  // namespace sim
