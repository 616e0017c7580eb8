// registry.json: the hive as a person reads it. Keys nest by name; each
// value has its name, type name and exact bytes in hex ("data", which is
// authoritative), plus a readable "text" (text types) or "value" (numbers).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "hive_tree.h"

namespace sim::registry {

[[nodiscard]] nlohmann::ordered_json HiveToJson(const HiveTree& tree);

// Fills tree from the document; false (with the reason) when it does not
// describe a hive. A value without "data" takes its bytes from "text" or
// "value", so hand-written entries work.
[[nodiscard]] bool HiveFromJson(const nlohmann::ordered_json& document, HiveTree* tree,
                                std::string* error);

}  // namespace sim::registry
