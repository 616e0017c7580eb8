// GUIDs as text, in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include "platform/api.h"

#include <string>
#include <string_view>

#include "guiddef.h"

namespace platform {

// Upper-case hex digits, with braces.
[[nodiscard]] PLATFORM_API std::wstring GuidToString(const GUID& guid);

// Reads the form above with or without the braces, digits in either case.
// False (and *guid untouched) unless the text is exactly that: 36 characters
// inside, dashes in their four places, hex digits everywhere else.
[[nodiscard]] PLATFORM_API bool GuidFromString(std::wstring_view text, GUID* guid);

}  // namespace platform
