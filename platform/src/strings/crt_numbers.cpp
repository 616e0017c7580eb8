// Number <-> text conversions of the Windows CRT that glibc lacks. Text to
// number follows wcstol and friends (the C library's rules) clamped to the
// Windows widths; number to text writes lower-case digits, with a '-' only
// for a negative signed value in radix 10.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <limits>

#include "win/strings.h"

namespace {

// wcstoll already saturates at the long long limits; this narrows further, so "3000000000" read as
// an int gives INT_MAX rather than a wrapped value.
template <typename Result>
Result Clamp(long long value) {
  return static_cast<Result>(std::clamp<long long>(value, std::numeric_limits<Result>::min(),
                                                   std::numeric_limits<Result>::max()));
}

// buffer[0] is cleared before the radix check, so any failure after the buffer check leaves an
// empty string. digits holds 72 units, more than the 64 a 64-bit value needs in radix 2.
template <typename CharT>
errno_t NumberToText(unsigned long long magnitude, bool negative, CharT* buffer, size_t size,
                     int radix) {
  if (buffer == nullptr || size == 0) return EINVAL;
  buffer[0] = 0;
  if (radix < 2 || radix > 36) return EINVAL;
  CharT digits[72];
  size_t count = 0;
  // A do-while, so zero still yields the single digit "0". Digits come out least significant first
  // and are reversed while copying.
  do {
    const int digit = static_cast<int>(magnitude % static_cast<unsigned>(radix));
    digits[count++] = static_cast<CharT>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  // Digits, optional sign and terminator: -42 in radix 10 needs 2 + 1 + 1 = 4 units.
  const size_t needed = count + (negative ? 1 : 0) + 1;
  if (needed > size) return ERANGE;
  size_t at = 0;
  if (negative) buffer[at++] = CharT('-');
  while (count > 0) buffer[at++] = digits[--count];
  buffer[at] = 0;
  return 0;
}

template <typename CharT>
errno_t SignedToText(long long value, CharT* buffer, size_t size, int radix,
                     unsigned long long mask) {
  // Outside radix 10 a negative value is written as its bits cut to the type's width: -1 as int in
  // radix 16 becomes 0xFFFFFFFF after the UINT_MAX mask, so "ffffffff".
  const bool negative = radix == 10 && value < 0;
  // Negating in unsigned arithmetic keeps LLONG_MIN correct, where -value would overflow.
  const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value) & mask;
  return NumberToText(magnitude, negative, buffer, size, radix);
}

}  // namespace

// A null pointer gives 0 instead of reaching wcstoll.
int _wtoi(const wchar_t* text) {
  return text == nullptr ? 0 : Clamp<int>(std::wcstoll(text, nullptr, 10));
}

LONG _wtol(const wchar_t* text) {
  return text == nullptr ? 0 : Clamp<LONG>(std::wcstoll(text, nullptr, 10));
}

// No clamp here: the wcstoll result is returned as is.
__int64 _wtoi64(const wchar_t* text) {
  return text == nullptr ? 0 : std::wcstoll(text, nullptr, 10);
}

// Unlike the _wto* functions, these forward text, end and base unchanged, so a null text is not
// screened here.
ULONGLONG _wcstoui64(const wchar_t* text, wchar_t** end, int base) {
  return std::wcstoull(text, end, base);
}

__int64 _wcstoi64(const wchar_t* text, wchar_t** end, int base) {
  return std::wcstoll(text, end, base);
}

ULONGLONG _strtoui64(const char* text, char** end, int base) {
  return std::strtoull(text, end, base);
}

__int64 _strtoi64(const char* text, char** end, int base) { return std::strtoll(text, end, base); }

errno_t _itow_s(int value, wchar_t* buffer, size_t size, int radix) {
  return SignedToText(value, buffer, size, radix, UINT_MAX);
}

errno_t _ultow_s(ULONG value, wchar_t* buffer, size_t size, int radix) {
  // The value is never marked negative, so no sign is written in any radix.
  return NumberToText<wchar_t>(value, false, buffer, size, radix);
}

errno_t _i64tow_s(__int64 value, wchar_t* buffer, size_t size, int radix) {
  return SignedToText(value, buffer, size, radix, ULLONG_MAX);
}

errno_t _ui64tow_s(ULONGLONG value, wchar_t* buffer, size_t size, int radix) {
  return NumberToText(value, false, buffer, size, radix);
}

errno_t _itoa_s(int value, char* buffer, size_t size, int radix) {
  return SignedToText(value, buffer, size, radix, UINT_MAX);
}
