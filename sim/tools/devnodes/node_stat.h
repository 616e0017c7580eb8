// How a node looks to stat(2) and statx(2): a character device for NVMe
// controllers and SCSI generic nodes, a block device for NVMe namespaces,
// with the major numbers Linux gives them (sg 21, block extended 259).
#pragma once

#include <sys/stat.h>

#include "sim/linux_nodes.h"

namespace devnodes {

void FillStat(const sim::LinuxNode& node, struct stat* out);
void FillStatx(const sim::LinuxNode& node, struct statx* out);

}  // namespace devnodes
