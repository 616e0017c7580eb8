/*
 * Splits caller key paths into lists of names, joins such lists back with single backslashes, and
 * folds names to one case so they can be compared.
 */
#include "key_names.h"

#include "platform/text.h"
#include "winerror.h"

namespace sim::registry {
std::wstring FoldCase(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = platform::FoldNameCase(c);
  return folded;
}

LONG SplitKeyPath(std::wstring_view path, std::vector<std::wstring>* names) {
  names->clear();
  // The leading backslash is refused before trailing ones are trimmed, so a lone "\" fails instead
  // of giving no names.
  if (!path.empty() && path.front() == L'\\') return ERROR_BAD_PATHNAME;
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  while (!path.empty()) {
    std::size_t end = path.find(L'\\');
    std::wstring_view name = path.substr(0, end);
    // An empty name can only come from two backslashes in a row: "a\\b" yields "a", then "" and
    // fails, leaving "a" already in names.
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    names->emplace_back(name);
    // Without a further backslash the last name has been taken, so the view empties and the loop
    // ends.
    path = end == std::wstring_view::npos ? std::wstring_view{} : path.substr(end + 1);
  }
  return ERROR_SUCCESS;
}

std::wstring JoinKeyPath(const std::vector<std::wstring>& names) {
  std::wstring path;
  for (const std::wstring& name : names) {
    if (!path.empty()) path += L'\\';
    path += name;
  }
  return path;
}

}  // namespace sim::registry
