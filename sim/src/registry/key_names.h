// Names in the registry: case folding and key paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry_store.h"
#include "platform/text.h"
#include "win/types.h"

namespace sim::registry {

using platform::machine::kMaxKeyNameChars;

// The upper-case form two names are compared by. Covers ASCII, Latin-1,
// Greek and Cyrillic, which is what names in this registry use.
[[nodiscard]] std::wstring FoldCase(std::wstring_view name);
// Two names are the same name when they fold alike (platform/text.h).
using platform::NamesEqualNoCase;

// Splits a key path given by a caller into its names. A trailing backslash is
// allowed; a leading one or an empty name in between gives
// ERROR_BAD_PATHNAME, a name longer than 255 characters
// ERROR_INVALID_PARAMETER. "" gives no names.
[[nodiscard]] LONG SplitKeyPath(std::wstring_view path, std::vector<std::wstring>* names);

[[nodiscard]] std::wstring JoinKeyPath(const std::vector<std::wstring>& names);

}  // namespace sim::registry
