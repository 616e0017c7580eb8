// One request of an NVMe node (/dev/nvmeN, /dev/nvmeNn1) on a machine's
// controller model, as the Linux nvme driver sends it: through the machine's
// one choke point (faults, trace) under the node's path. The preload adapter
// of `fwsim exec` serves the nodes' ioctls with it; a test that wants what a
// tool would read runs the same request in its own process.
#pragma once

#include "sim/api.h"

#include <functional>
#include <optional>
#include <span>

#include "sim/endpoint.h"
#include "sim/linux_nodes.h"
#include "sim/nvme/command.h"
#include "win/types.h"

namespace sim {

class Machine;

// Serves `request` on the node's device through the choke point: `serve`
// does the device's work.
[[nodiscard]] SIM_API IoResult DispatchLinuxNode(Machine& machine, const LinuxNode& node,
                                                 const IoRequest& request,
                                                 std::function<IoResult()> serve);

struct LinuxNvmeRun {
  // Empty when the request never completed (device gone, injected failure,
  // a transfer beyond the controller's limit).
  std::optional<nvme::NvmeCompletion> completion;
  DWORD error = 0;  // the request's Windows error when it did not complete
};

// Runs `command` for the ioctl `code` on the node's controller; `data` is the
// command's buffer (in or out by its opcode).
[[nodiscard]] SIM_API LinuxNvmeRun RunLinuxNvmeCommand(Machine& machine, const LinuxNode& node,
                                                       unsigned long code, nvme::Queue queue,
                                                       const nvme::NvmeCommand& command,
                                                       std::span<BYTE> data);

}  // namespace sim
