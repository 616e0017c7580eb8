// Value data between the caller's form and the stored form. Callers hand
// text as WCHARs (sizeof(WCHAR) bytes per character); the hive keeps it as
// Windows does, in UTF-16LE. Other types are the same bytes on both sides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace platform::registry {

// What the caller receives for a stored value.
[[nodiscard]] std::vector<BYTE> ToCallerData(DWORD type, const std::vector<BYTE>& stored);

// What the hive keeps for the caller's data. Text counts whole WCHARs of
// `bytes`; REG_SZ and REG_EXPAND_SZ without a terminator get one.
[[nodiscard]] std::vector<BYTE> FromCallerData(DWORD type, const BYTE* data, DWORD bytes);

// Caller text as bytes (sizeof(WCHAR) per character) and back.
[[nodiscard]] std::vector<BYTE> WideToBytes(std::wstring_view text);
[[nodiscard]] std::wstring BytesToWide(const BYTE* data, std::size_t bytes);

}  // namespace platform::registry
