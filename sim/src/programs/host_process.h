// An executable of the host run as a program of the machine.
#pragma once

#include <filesystem>

#include "platform/machine/programs.h"

namespace sim {

// Runs it to its end with the machine in FLASHWRIGHT_MACHINE and the Windows
// command line in FLASHWRIGHT_COMMAND_LINE; standard handles that are host
// descriptors (pipes) are passed, the others are /dev/null. Returns its exit
// code (ERROR_BAD_EXE_FORMAT when it cannot be started).
[[nodiscard]] DWORD RunHostProcess(const platform::machine::ProgramStart& start,
                                   const std::filesystem::path& machineFolder);

}  // namespace sim
