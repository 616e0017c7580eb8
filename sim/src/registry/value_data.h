// Value data between the caller's form and the stored form. Callers hand
// text as WCHARs (sizeof(WCHAR) bytes per character); the hive keeps it as
// Windows does, in UTF-16LE. Other types are the same bytes on both sides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace sim::registry {

// REG_SZ, REG_EXPAND_SZ, REG_LINK and REG_MULTI_SZ.
[[nodiscard]] bool IsTextType(DWORD type);

// Stored UTF-16LE bytes as text (an odd last byte counts as one unit).
[[nodiscard]] std::wstring DecodeStoredText(const std::vector<BYTE>& stored);
[[nodiscard]] std::vector<BYTE> EncodeStoredText(std::wstring_view text);

// What the caller receives for a stored value.
[[nodiscard]] std::vector<BYTE> ToCallerData(DWORD type, const std::vector<BYTE>& stored);

// What the hive keeps for the caller's data. Text counts whole WCHARs of
// `bytes`; REG_SZ and REG_EXPAND_SZ without a terminator get one.
[[nodiscard]] std::vector<BYTE> FromCallerData(DWORD type, const BYTE* data, DWORD bytes);

// Caller text as bytes (sizeof(WCHAR) per character) and back.
[[nodiscard]] std::vector<BYTE> WideToBytes(std::wstring_view text);
[[nodiscard]] std::wstring BytesToWide(const BYTE* data, std::size_t bytes);

}  // namespace sim::registry
