// The device nodes under which a machine's drives appear to unmodified Linux
// tools (`fwsim exec`): a character node per NVMe controller with its
// namespace's block node beside it, and a SCSI generic node per disk (NVMe
// disks through the disk's SCSI translation, USB-bridged disks through their
// bridge). One naming rule, shared by the preload adapter and `fwsim show`.
#pragma once

#include "sim/api.h"

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace sim {

class Machine;

struct LinuxNode {
  enum class Kind { NvmeController, NvmeNamespace, ScsiGeneric };
  Kind kind = Kind::ScsiGeneric;
  std::string path;       // "/dev/nvme0", "/dev/nvme0n1", "/dev/sg2"
  std::string deviceKey;  // controller key (NVMe nodes) or disk key (SCSI generic)
  DWORD diskNumber = 0;   // the disk behind the node (\\.\PhysicalDriveN)
  unsigned minor = 0;     // device minor number, unique per kind
};

// Controllers: the NVMe controllers that carry an NVMe drive model, in PCI
// order, as /dev/nvme<i> and /dev/nvme<i>n1. Disks: every disk in disk-number
// order as /dev/sg<i>.
[[nodiscard]] SIM_API std::vector<LinuxNode> LinuxDeviceNodes(Machine& machine);

// The node of that path in `nodes`, or nullptr.
[[nodiscard]] SIM_API const LinuxNode* FindLinuxNode(const std::vector<LinuxNode>& nodes,
                                                     std::string_view path);

}  // namespace sim
