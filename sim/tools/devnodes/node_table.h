// The adapter's view of the machine: which paths are device nodes, and what
// each file descriptor the tool opened on one of them stands for. Node fds are
// real descriptors (of /dev/null), so the tool's close, fcntl and poll work.
#pragma once

#include <memory>
#include <optional>

#include "sim/linux_nodes.h"
#include "win/types.h"

namespace sim {
class Machine;
}

namespace devnodes {

// One open of a node.
struct OpenNode {
  sim::LinuxNode node;
  HANDLE disk = nullptr;          // SCSI generic nodes: the disk's Windows handle
  int timeoutJiffies = 60 * 100;  // SG_GET_TIMEOUT / SG_SET_TIMEOUT
  int reservedSize = 32768;       // SG_GET_RESERVED_SIZE / SG_SET_RESERVED_SIZE
  ~OpenNode();
};

// The machine the nodes belong to (FLASHWRIGHT_MACHINE, as for every process).
[[nodiscard]] sim::Machine& TheMachine();

// The node at an absolute path, or nullptr. Paths outside /dev/nvme* and
// /dev/sg* are never nodes, so other paths do not load the machine.
[[nodiscard]] const sim::LinuxNode* NodeAt(const char* path);

// Opens a node: the fd, or -1 with errno set. `flags` are open(2)'s.
[[nodiscard]] int OpenNodeFd(const sim::LinuxNode& node, int flags);

// The open node behind fd, or nullptr for every other descriptor.
[[nodiscard]] std::shared_ptr<OpenNode> NodeOfFd(int fd);

// Forgets fd when it is a node (before the real close). The drive's state
// needs nothing here: every request left its changes in the state folder.
void ForgetFd(int fd);

// Whether FWSIM_DEVNODES_DEBUG asks for a line per unserved request.
[[nodiscard]] bool Debugging();

}  // namespace devnodes
