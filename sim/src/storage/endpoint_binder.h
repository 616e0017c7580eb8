#pragma once

namespace sim {
class Machine;
}

namespace sim::storage {

// Gives every disk, volume, storage port, USB host controller and root hub
// of the machine's tree its endpoint.
void BindEndpoints(Machine& machine);

}  // namespace sim::storage
