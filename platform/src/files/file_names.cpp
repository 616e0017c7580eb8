#include "file_names.h"

#include <algorithm>

#include "platform/text.h"

namespace platform::files {

// Host names are UTF-8, the same encoding the platform uses for JSON.
std::string ToHostName(std::wstring_view name) { return ToUtf8(name); }

std::wstring FromHostName(std::string_view name) { return FromUtf8(name); }

wchar_t FoldNameCase(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 0x20);
  if (c < 0xE0) return c;
  if (c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);          // Latin-1
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<wchar_t>(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);        // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  return c;
}

bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return FoldNameCase(x) == FoldNameCase(y); });
}

bool NameOrderLess(std::wstring_view a, std::wstring_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const wchar_t x = FoldNameCase(a[i]);
    const wchar_t y = FoldNameCase(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace platform::files
