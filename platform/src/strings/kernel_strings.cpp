// kernel32's l-string helpers. They accept null pointers where Windows does.
#include "win/strings.h"

namespace {

// Case folding for the l-functions, which compare by the user's language
// rather than the C locale: ASCII and the Latin-1 letters fold.
wchar_t FoldCase(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 0x20);
  return c;
}

}  // namespace

int lstrlenW(LPCWSTR text) { return text == nullptr ? 0 : static_cast<int>(wcslen(text)); }

int lstrlenA(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(strlen(text)); }

int lstrcmpiW(LPCWSTR first, LPCWSTR second) {
  if (first == nullptr || second == nullptr) {
    if (first == second) return 0;
    return first == nullptr ? -1 : 1;
  }
  for (;; ++first, ++second) {
    const wchar_t a = FoldCase(*first);
    const wchar_t b = FoldCase(*second);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, int maxLength) {
  if (destination == nullptr || maxLength <= 0) return destination;
  int i = 0;
  if (source != nullptr) {
    for (; i < maxLength - 1 && source[i] != 0; ++i) destination[i] = source[i];
  }
  destination[i] = 0;
  return destination;
}
