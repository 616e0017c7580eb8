// The service control manager's database of the served machine
// (platform/machine/service_records.h), kept in the machine folder as
// state/services/services.json and changed under that file's lock, so every
// process of the machine sees one database (sim/service_database.h has the
// stop time).
#pragma once

#include "platform/machine/service_records.h"

namespace sim {
class Machine;
}

namespace sim::scm {

[[nodiscard]] platform::machine::ServiceRecords& ServedServiceDatabase();

// A power cycle: no service runs after it, and those marked for deletion are gone.
void StopServicesAtPowerCycle(const Machine& machine);

}  // namespace sim::scm
