// Builds the device tree as Windows presents it from the machine's topology,
// and writes each node's devInst, instance ID and interface paths back into
// the topology records.
#pragma once

#include "sim/device_tree.h"
#include "sim/topology.h"

#include <vector>

namespace sim {

void BuildDeviceTree(Topology& topology, DeviceTree& tree);

// A PCI Express root port of the machine: an Intel PCH port (00:1C.0 onwards)
// above each bus other than 0 that a controller sits on, in the order of the
// controllers.
struct RootPort {
  DWORD secondaryBus = 0;
  ControllerInfo function;  // bus 0; the IDs and the location of the port
};
[[nodiscard]] std::vector<RootPort> RootPortsOf(const Topology& topology);

}  // namespace sim
