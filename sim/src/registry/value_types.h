// Registry value type names as the hive file spells them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace sim::registry {

// "REG_SZ" ... ; an unknown type is spelled as its number ("REG_0x1F").
[[nodiscard]] std::string TypeName(DWORD type);
[[nodiscard]] std::optional<DWORD> TypeFromName(std::string_view name);

}  // namespace sim::registry
