// Names of the simulated PC compared as Windows compares them: one case rule
// for the whole machine, the platform's (platform::NamesEqualNoCase).
#pragma once

#include <string>
#include <string_view>

namespace sim {

// The folded (upper-case) form two names are compared by: map keys.
[[nodiscard]] std::wstring FoldedName(std::wstring_view name);
// Lower case, as Windows writes symbolic-link names and GUID texts in paths.
[[nodiscard]] std::wstring LowerCase(std::wstring_view text);
[[nodiscard]] bool ContainsNoCase(std::wstring_view text, std::wstring_view part);

}  // namespace sim
