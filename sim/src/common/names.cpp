/*
 * Case helpers over wide names. FoldedName maps each character through the platform's name
 * folding, LowerCase applies std::towlower, and ContainsNoCase searches one folded form in the
 * other.
 */
#include "common/names.h"

#include <cwctype>

#include "platform/text.h"

namespace sim {

std::wstring FoldedName(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = platform::FoldNameCase(c);
  return folded;
}

std::wstring LowerCase(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

bool ContainsNoCase(std::wstring_view text, std::wstring_view part) {
  // An empty `part` is found in any text.
  return FoldedName(text).find(FoldedName(part)) != std::wstring::npos;
}

}  // namespace sim
