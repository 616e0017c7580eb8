// Case-insensitive comparison and case changes of the CRT in the "C" locale:
// only the ASCII letters A-Z and a-z change; both sides fold to lower case
// before comparing, as the Windows runtime does.
#include <cerrno>
#include <cwchar>
#include <type_traits>

#include "win/strings.h"

namespace {

template <typename CharT>
CharT ToLowerAscii(CharT c) {
  return (c >= CharT('A') && c <= CharT('Z')) ? static_cast<CharT>(c - CharT('A') + CharT('a')) : c;
}

template <typename CharT>
CharT ToUpperAscii(CharT c) {
  return (c >= CharT('a') && c <= CharT('z')) ? static_cast<CharT>(c - CharT('a') + CharT('A')) : c;
}

// Characters compare as unsigned values (a byte 0xE9 sorts after 'z').
template <typename CharT>
int CompareNoCase(const CharT* first, const CharT* second, size_t count) {
  using Unsigned = std::make_unsigned_t<CharT>;
  for (size_t i = 0; i < count; ++i) {
    const auto a = static_cast<Unsigned>(ToLowerAscii(first[i]));
    const auto b = static_cast<Unsigned>(ToLowerAscii(second[i]));
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  return 0;
}

template <typename CharT, typename Change>
errno_t ChangeCase(CharT* text, size_t size, Change change) {
  if (text == nullptr) return EINVAL;
  size_t length = 0;
  while (length < size && text[length] != 0) ++length;
  if (length == size) {  // not terminated within the buffer
    if (size > 0) text[0] = 0;
    return EINVAL;
  }
  for (size_t i = 0; i < length; ++i) text[i] = change(text[i]);
  return 0;
}

}  // namespace

int _wcsicmp(const wchar_t* first, const wchar_t* second) {
  return CompareNoCase(first, second, SIZE_MAX);
}

int _wcsnicmp(const wchar_t* first, const wchar_t* second, size_t count) {
  return CompareNoCase(first, second, count);
}

int _stricmp(const char* first, const char* second) {
  return CompareNoCase(first, second, SIZE_MAX);
}

int _strnicmp(const char* first, const char* second, size_t count) {
  return CompareNoCase(first, second, count);
}

errno_t _wcslwr_s(wchar_t* text, size_t size) {
  return ChangeCase(text, size, ToLowerAscii<wchar_t>);
}

errno_t _wcsupr_s(wchar_t* text, size_t size) {
  return ChangeCase(text, size, ToUpperAscii<wchar_t>);
}

errno_t _strlwr_s(char* text, size_t size) { return ChangeCase(text, size, ToLowerAscii<char>); }

errno_t _strupr_s(char* text, size_t size) { return ChangeCase(text, size, ToUpperAscii<char>); }
