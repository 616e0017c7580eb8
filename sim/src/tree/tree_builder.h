// Builds the device tree as Windows presents it from the machine's topology,
// and writes each node's devInst, instance ID and interface paths back into
// the topology records.
#pragma once

#include "sim/device_tree.h"
#include "sim/topology.h"

namespace sim {

void BuildDeviceTree(Topology& topology, DeviceTree& tree);

}  // namespace sim
