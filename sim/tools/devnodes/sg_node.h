// The ioctls of a SCSI generic node (/dev/sgN), served as the Linux sg
// driver (version 3) serves them. SG_IO goes to the disk as a Windows
// SCSI pass-through (IOCTL_SCSI_PASS_THROUGH_DIRECT on \\.\PhysicalDriveN),
// so the disk's own endpoint answers: the SCSI-to-NVMe translation of an NVMe
// disk, or the bridge firmware of a USB disk.
#pragma once

#include "node_table.h"

namespace devnodes {

// The ioctl's return value, or -1 with errno set (ENOTTY for a request the
// node does not serve).
[[nodiscard]] int SgIoctl(OpenNode& open, unsigned long request, void* argument);

}  // namespace devnodes
