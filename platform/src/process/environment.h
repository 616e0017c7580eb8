// The process's environment (GetEnvironmentVariableW and what a child gets).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::process {

// "NAME=value" entries in name order.
[[nodiscard]] std::vector<std::wstring> EnvironmentEntries();
[[nodiscard]] std::optional<std::wstring> EnvironmentValue(std::wstring_view name);
// Sets the variable, or removes it for a null value.
void SetVariable(std::wstring_view name, const wchar_t* value);
// The value of `name` in a list of "NAME=value" entries.
[[nodiscard]] std::optional<std::wstring> ValueIn(const std::vector<std::wstring>& entries,
                                                  std::wstring_view name);

}  // namespace platform::process
