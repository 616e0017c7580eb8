#include "key_names.h"

#include "winerror.h"

namespace sim::registry {
namespace {

wchar_t UpperCase(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 0x20);
  if (c < 0xE0) return c;
  if (c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);  // Latin-1
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<wchar_t>(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);                // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  return c;
}

}  // namespace

std::wstring FoldCase(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = UpperCase(c);
  return folded;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

LONG SplitKeyPath(std::wstring_view path, std::vector<std::wstring>* names) {
  names->clear();
  if (!path.empty() && path.front() == L'\\') return ERROR_BAD_PATHNAME;
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  while (!path.empty()) {
    std::size_t end = path.find(L'\\');
    std::wstring_view name = path.substr(0, end);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    names->emplace_back(name);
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
