#include "file_names.h"

#include <algorithm>

#include "platform/text.h"

namespace platform::files {

// Host names are UTF-8, the same encoding the platform uses for JSON.
std::string ToHostName(std::wstring_view name) { return ToUtf8(name); }

std::wstring FromHostName(std::string_view name) { return FromUtf8(name); }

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
