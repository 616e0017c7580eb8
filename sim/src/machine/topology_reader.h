// Reads machine.json's "pci" and "volumes" sections into the plain topology
// records, with the checks that keep a description consistent (unique keys
// and disk numbers, volumes on existing partitions).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/topology.h"

namespace sim {

[[nodiscard]] std::optional<Topology> ReadTopology(const nlohmann::json& machine,
                                                   std::string* error);

}  // namespace sim
