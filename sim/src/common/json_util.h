// Reading and writing machine.json values: numbers written as decimal or as
// "0x..." text, wide text kept as UTF-8, GUIDs as "{XXXXXXXX-...}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "guiddef.h"
#include "win/types.h"

namespace sim::json_util {

// A number given as a JSON number or as text ("0x1FAB", "42"); `fallback`
// when the key is missing or the value is not a number.
[[nodiscard]] ULONGLONG Number(const nlohmann::json& object, std::string_view key,
                               ULONGLONG fallback = 0);
[[nodiscard]] std::optional<ULONGLONG> ParseNumber(const nlohmann::json& value);
[[nodiscard]] std::string Text(const nlohmann::json& object, std::string_view key,
                               std::string_view fallback = {});
[[nodiscard]] std::wstring WideText(const nlohmann::json& object, std::string_view key,
                                    std::wstring_view fallback = {});
[[nodiscard]] bool Flag(const nlohmann::json& object, std::string_view key, bool fallback);

[[nodiscard]] std::string Hex(ULONGLONG value, int digits);  // "0x1FAB"

[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Narrow(std::wstring_view text);  // UTF-8

[[nodiscard]] std::string GuidText(const GUID& guid);  // "{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}"
[[nodiscard]] std::optional<GUID> ParseGuid(std::string_view text);

[[nodiscard]] std::string BytesToHex(const BYTE* data, std::size_t size);
[[nodiscard]] std::optional<std::string> HexToBytes(std::string_view hex);  // raw bytes

}  // namespace sim::json_util
