// The parts of `fwsim show` that read what the machine's processes left:
// the drives' firmware, the program's registry values and the tasks.
#pragma once

namespace sim {
class Machine;
}

namespace fwsim {

// Each NVMe drive: the revision it runs and from which slot, the firmware
// in its slots and what the next reset activates.
void ShowDriveFirmware(sim::Machine& machine);

// The values the program keeps in HKEY_CURRENT_USER\SOFTWARE\Flashwright and
// the tasks registered on the machine with their command lines.
void ShowProgramState(const sim::Machine& machine);

}  // namespace fwsim
