// CRT string helpers that glibc lacks: case, bounded copies, numbers.
#include <gtest/gtest.h>
#include <tchar.h>

#include <cerrno>
#include <climits>
#include <string>

#include "win/strings.h"

namespace {

// Reduces a comparison result to -1, 0 or 1 so cases can compare signs rather than magnitudes.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(CrtStrings, CaseInsensitiveComparisonFoldsAsciiToLower) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  };
  const Case cases[] = {
      {L"abc", L"ABC", 0}, {L"abc", L"ABD", -1},
      {L"A", L"_", 1},                                  // 'a' (0x61) sorts after '_' (0x5F)
      {L"ab", L"abc", -1}, {L"\u00C4", L"\u00E4", -1},  // only ASCII folds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(_wcsicmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // Each case also runs with the operands swapped through the generic-text name, which must give
    // the opposite sign.
    EXPECT_EQ(Sign(_tcsicmp(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
  EXPECT_EQ(_wcsnicmp(L"HELLOx", L"helloy", 5), 0);
  EXPECT_LT(_wcsnicmp(L"HELLOx", L"helloy", 6), 0);
  EXPECT_EQ(_stricmp("Drive", "DRIVE"), 0);
  EXPECT_GT(_stricmp("\xE9", "z"), 0);  // bytes compare unsigned
  EXPECT_EQ(_strnicmp("abX", "ABy", 2), 0);
}

TEST(CrtStrings, CaseChangesInPlace) {
  wchar_t text[8] = L"\u00C4bC-x";
  EXPECT_EQ(_wcsupr_s(text, 8), 0);
  EXPECT_STREQ(text, L"\u00C4BC-X");
  EXPECT_EQ(_wcslwr_s(text), 0);
  EXPECT_STREQ(text, L"\u00C4bc-x");
  char narrow[4] = {'a', 'b', 'c', 'd'};  // not terminated within its size
  // With no terminator inside the four bytes, the call fails with EINVAL and clears the first
  // byte.
  EXPECT_EQ(_strupr_s(narrow, 4), EINVAL);
  EXPECT_EQ(narrow[0], '\0');
  EXPECT_EQ(_strlwr_s(nullptr, 4), EINVAL);
}

TEST(CrtStrings, BoundedCopies) {
  struct Case {
    const char* what;
    size_t size;
    const wchar_t* source;
    size_t count;  // 0: use wcscpy_s
    errno_t result;
    const wchar_t* text;
  };
  // Each case gives the destination size, the source, the count (0 selects wcscpy_s), the expected
  // error code and the expected text. On an error the destination ends up as an empty string, and
  // the slot at the given size must keep its # fill.
  const Case cases[] = {
      {"fits", 8, L"hello", 0, 0, L"hello"},
      {"exactly fits", 6, L"hello", 0, 0, L"hello"},
      {"too small", 5, L"hello", 0, ERANGE, L""},
      {"null source", 8, nullptr, 0, EINVAL, L""},
      {"count shorter", 8, L"hello", 3, 0, L"hel"},
      {"count fits but text does not", 4, L"hello", 4, ERANGE, L""},
      {"truncate", 4, L"hello", _TRUNCATE, STRUNCATE, L"hel"},
      {"truncate not needed", 8, L"hi", _TRUNCATE, 0, L"hi"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[10];
    wmemset(buffer, L'#', 10);
    const errno_t result = c.count == 0 ? wcscpy_s(buffer, c.size, c.source)
                                        : wcsncpy_s(buffer, c.size, c.source, c.count);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_STREQ(buffer, c.text) << c.what;
    EXPECT_EQ(buffer[c.size], L'#') << c.what;  // nothing past the size
  }
  wchar_t untouched[2] = {L'#', L'#'};
  EXPECT_EQ(wcscpy_s(untouched, 0, L"a"), EINVAL);
  EXPECT_EQ(untouched[0], L'#');
  EXPECT_EQ(wcscpy_s(nullptr, 4, L"a"), EINVAL);
}

TEST(CrtStrings, Appending) {
  wchar_t text[8] = L"ab";
  EXPECT_EQ(wcscat_s(text, L"cde"), 0);
  EXPECT_STREQ(text, L"abcde");
  // abcde plus fgh needs nine slots with the NUL but has eight, so ERANGE is returned and the
  // destination is reset to empty.
  EXPECT_EQ(wcscat_s(text, L"fgh"), ERANGE);
  EXPECT_STREQ(text, L"");
  char narrow[4] = {'x', 'y', 'z', 'w'};  // not terminated
  EXPECT_EQ(strcat_s(narrow, "a"), EINVAL);
  EXPECT_EQ(narrow[0], '\0');
  char fits[6] = "ab";
  EXPECT_EQ(strcat_s(fits, sizeof fits, "cde"), 0);
  EXPECT_STREQ(fits, "abcde");
  char copy[4];
  // The array overload takes the size 4, one short of abcd plus its NUL, giving ERANGE and an
  // emptied destination.
  EXPECT_EQ(strcpy_s(copy, "abcd"), ERANGE);
  EXPECT_STREQ(copy, "");
  EXPECT_EQ(strncpy_s(copy, "abcd", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(copy, "abc");
  TCHAR generic[4];
  EXPECT_EQ(_tcscpy_s(generic, _T("ab")), 0);
  EXPECT_EQ(_tcscat_s(generic, _T("c")), 0);
  EXPECT_STREQ(generic, L"abc");
}

TEST(CrtStrings, TextToNumbers) {
  EXPECT_EQ(_wtoi(L"  42abc"), 42);
  EXPECT_EQ(_wtoi(L"-17"), -17);
  // Values past the range saturate: eleven nines clamp to INT_MAX, and for _wtol a value below
  // INT32_MIN clamps to INT32_MIN.
  EXPECT_EQ(_wtoi(L"99999999999"), INT_MAX);
  EXPECT_EQ(_wtoi(L"x"), 0);
  EXPECT_EQ(_wtoi(nullptr), 0);
  EXPECT_EQ(_wtol(L"-2147483649"), INT32_MIN);
  EXPECT_EQ(_wtoi64(L"-9223372036854775807"), -9223372036854775807LL);
  wchar_t* end = nullptr;
  // Parsing stops at the first character that is not a hex digit, leaving end on the z.
  EXPECT_EQ(_wcstoui64(L"0xFFFFFFFFFFFFFFFFz", &end, 16), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(*end, L'z');
  // Base 0 takes the base from the prefix: 0x means hex, and a leading 0 as in 077 means octal,
  // giving 63.
  EXPECT_EQ(_wcstoi64(L"-0x10", nullptr, 0), -16);
  EXPECT_EQ(_strtoui64("18446744073709551615", nullptr, 10), 18446744073709551615ull);
  EXPECT_EQ(_strtoi64("077", nullptr, 0), 63);
  EXPECT_EQ(_ttoi(_T("12")), 12);
}

TEST(CrtStrings, NumbersToText) {
  wchar_t buffer[24];
  EXPECT_EQ(_itow_s(-255, buffer, 24, 10), 0);
  EXPECT_STREQ(buffer, L"-255");
  EXPECT_EQ(_itow_s(-1, buffer, 16), 0);  // other radixes show the 32-bit pattern
  EXPECT_STREQ(buffer, L"ffffffff");
  EXPECT_EQ(_ultow_s(5, buffer, 2), 0);
  EXPECT_STREQ(buffer, L"101");
  EXPECT_EQ(_i64tow_s(INT64_MIN, buffer, 10), 0);
  EXPECT_STREQ(buffer, L"-9223372036854775808");
  EXPECT_EQ(_ui64tow_s(ULLONG_MAX, buffer, 36), 0);
  // Base 36 uses digits and then the letters a to z, so the largest 64-bit value takes 13
  // characters.
  EXPECT_STREQ(buffer, L"3w5e11264sgsf");
  wchar_t small[4] = {L'#', L'#', L'#', L'#'};
  EXPECT_EQ(_itow_s(1234, small, 4, 10), ERANGE);  // needs 5 with the terminator
  EXPECT_EQ(small[0], L'\0');
  EXPECT_EQ(_itow_s(1, buffer, 24, 1), EINVAL);
  EXPECT_EQ(buffer[0], L'\0');
  char narrow[8];
  EXPECT_EQ(_itoa_s(-42, narrow, 10), 0);
  EXPECT_STREQ(narrow, "-42");
}

TEST(CrtStrings, MemoryCopies) {
  char destination[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(memcpy_s(destination, 4, "xy", 2), 0);
  EXPECT_EQ(std::string(destination, 4), "xycd");
  // Copying six bytes into four fails with ERANGE, and the whole destination is zeroed.
  EXPECT_EQ(memcpy_s(destination, 4, "123456", 6), ERANGE);
  EXPECT_EQ(std::string(destination, 4), std::string(4, '\0'));  // cleared
  destination[0] = 'q';
  EXPECT_EQ(memcpy_s(destination, 4, nullptr, 2), EINVAL);
  EXPECT_EQ(destination[0], '\0');
  EXPECT_EQ(memcpy_s(nullptr, 4, "x", 1), EINVAL);
  EXPECT_EQ(memcpy_s(nullptr, 0, nullptr, 0), 0);
  char overlap[6] = "abcde";
  // Source and destination overlap by three bytes; memmove_s copies as if through a temporary, so
  // abcd lands intact at offset 1.
  EXPECT_EQ(memmove_s(overlap + 1, 5, overlap, 4), 0);
  EXPECT_STREQ(overlap, "aabcd");
  // Three bytes into a size of 2 fails with ERANGE; contrast with memcpy_s above, which zeroed its
  // destination on the same error.
  EXPECT_EQ(memmove_s(overlap, 2, "xyz", 3), ERANGE);
  EXPECT_STREQ(overlap, "aabcd");  // untouched
}

TEST(CrtStrings, KernelHelpers) {
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(L"abc"), 3);
  EXPECT_EQ(lstrlenA("ab"), 2);
  // Unlike _wcsicmp above, lstrcmpiW folds non-ASCII letters too, so strings differing only in the
  // case of U+00C4 compare equal.
  EXPECT_EQ(lstrcmpiW(L"\u00C4BC", L"\u00E4bc"), 0);
  EXPECT_LT(lstrcmpiW(L"abc", L"abd"), 0);
  EXPECT_LT(lstrcmpiW(nullptr, L"a"), 0);
  wchar_t buffer[8];
  // The count of 3 includes the terminator, so only two characters are copied, and the destination
  // pointer is returned.
  EXPECT_EQ(lstrcpynW(buffer, L"hello", 3), buffer);
  EXPECT_STREQ(buffer, L"he");
  EXPECT_STREQ(lstrcpynW(buffer, L"hi", 8), L"hi");
}

}  // namespace
