// The ioctls of an NVMe controller node (/dev/nvmeN) and its namespace node
// (/dev/nvmeNn1), served as the Linux nvme driver serves them: admin and I/O
// pass-through (the NVMe status as the return value, DW0 in `result`),
// namespace id, controller reset and rescan, and the block-size queries of
// the namespace. Commands run on the controller model, through the machine's
// trace and faults.
#pragma once

#include "node_table.h"

namespace devnodes {

// The ioctl's return value, or -1 with errno set (ENOTTY for a request the
// node does not serve).
[[nodiscard]] int NvmeIoctl(OpenNode& open, unsigned long request, void* argument);

}  // namespace devnodes
