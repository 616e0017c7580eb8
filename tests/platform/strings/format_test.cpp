/*
 * Checks platform::FormatW, FormatA and FormatV against Windows printf conventions: I64 and I32
 * size prefixes, %S and %C taking the other character width, and width conversion through the ANSI
 * code page. It also covers pointers printed as 16 zero-padded hex digits, floating point, and
 * rejection of invalid formats. Each test builds a vector of cases pairing a label with an already
 * formatted result and the expected text. A Check overload then compares every entry and reports
 * the label on a mismatch.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ansi_page_guard.h"
#include "win/types.h"

namespace {

using platform::FormatA;
using platform::FormatW;

// The actual text is produced when the case vector is built, so any formatting happens before
// Check runs.
struct WideCase {
  const char* what;
  std::wstring actual;
  std::wstring expected;
};

struct NarrowCase {
  const char* what;
  std::string actual;
  std::string expected;
};

void Check(const std::vector<WideCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

void Check(const std::vector<NarrowCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(Format, Integers) {
  const LONG minusOne = -1;
  const DWORD allOnes = 0xFFFFFFFFu;
  // Size prefixes cut the argument down: %hd of 65535 keeps 16 bits read as signed, giving -1, %hu
  // of 70000 keeps 70000 - 65536 = 4464, and %hhx of 0x1FF keeps the low byte ff.
  Check({
      {"%d", FormatW(L"%d", 42), L"42"},
      {"%i negative", FormatW(L"%i", -7), L"-7"},
      {"%u of -1", FormatW(L"%u", -1), L"4294967295"},
      {"%5d", FormatW(L"[%5d]", 42), L"[   42]"},
      {"%-5d", FormatW(L"[%-5d]", 42), L"[42   ]"},
      {"%05d negative", FormatW(L"%05d", -42), L"-0042"},
      {"%+d", FormatW(L"%+d", 5), L"+5"},
      {"% d", FormatW(L"% d", 5), L" 5"},
      {"%.3d", FormatW(L"%.3d", 7), L"007"},
      {"%.0d of 0", FormatW(L"[%.0d]", 0), L"[]"},
      {"%08.3d ignores 0", FormatW(L"[%08.3d]", 7), L"[     007]"},
      {"%x", FormatW(L"%x", 255), L"ff"},
      {"%X", FormatW(L"%X", 255), L"FF"},
      {"%#x", FormatW(L"%#x", 255), L"0xff"},
      {"%#X of 0", FormatW(L"%#X", 0), L"0"},
      {"%o", FormatW(L"%o", 8), L"10"},
      {"%#o", FormatW(L"%#o", 8), L"010"},
      {"%08X", FormatW(L"%08X", 0xABu), L"000000AB"},
      {"%-08X", FormatW(L"[%-08X]", 0xABu), L"[AB      ]"},
      {"%ld of -1 (LONG)", FormatW(L"%ld", minusOne), L"-1"},
      {"%ld of LONG min", FormatW(L"%ld", LONG{INT32_MIN}), L"-2147483648"},
      {"%lu of DWORD max", FormatW(L"%lu", allOnes), L"4294967295"},
      {"%lx of DWORD max", FormatW(L"%lx", allOnes), L"ffffffff"},
      {"%I64u", FormatW(L"%I64u", ULONGLONG{18446744073709551615ull}), L"18446744073709551615"},
      {"%I64d min", FormatW(L"%I64d", LONGLONG{INT64_MIN}), L"-9223372036854775808"},
      {"%I64X", FormatW(L"%I64X", ULONGLONG{0x123456789ABCDEF0ull}), L"123456789ABCDEF0"},
      {"%llx", FormatW(L"%llx", 0x1122334455667788ull), L"1122334455667788"},
      {"%I32d", FormatW(L"%I32d", -3), L"-3"},
      {"%Iu", FormatW(L"%Iu", size_t{1} << 40), L"1099511627776"},
      {"%zu", FormatW(L"%zu", size_t{1} << 40), L"1099511627776"},
      {"%hd of 65535", FormatW(L"%hd", 65535), L"-1"},
      {"%hu of 70000", FormatW(L"%hu", 70000), L"4464"},
      {"%hhd of 255", FormatW(L"%hhd", 255), L"-1"},
      {"%hhx of 0x1FF", FormatW(L"%hhx", 0x1FF), L"ff"},
      {"%%", FormatW(L"100%%"), L"100%"},
  });
}

TEST(Format, WidthAndPrecisionFromArguments) {
  // A negative width from the argument list means left alignment at width 4, while a negative
  // precision counts as no precision at all.
  Check({
      {"%*d", FormatW(L"[%*d]", 6, 42), L"[    42]"},
      {"%-*d", FormatW(L"[%-*d]", 4, 7), L"[7   ]"},
      {"%*d negative width left-aligns", FormatW(L"[%*d]", -4, 7), L"[7   ]"},
      {"%.*s", FormatW(L"%.*s", 2, L"xyz"), L"xy"},
      {"%.*d negative precision is none", FormatW(L"%.*d", -1, 5), L"5"},
      {"%*.*f", FormatW(L"[%*.*f]", 8, 2, 3.14159), L"[    3.14]"},
  });
}

TEST(Format, TextOfBothWidthsInAWideFormat) {
  const char* nullNarrow = nullptr;
  const wchar_t* nullWide = nullptr;
  // In a wide format, %S, %hs and %C take narrow arguments while %ls, %ws, %lc and %wc take wide
  // ones. Null string pointers print as (null), 0 padding applies to strings, and %.1s counts
  // U+1F600 as one character.
  Check({
      {"%s wide", FormatW(L"%s", L"wide"), L"wide"},
      {"%S narrow", FormatW(L"%S", "narrow"), L"narrow"},
      {"%hs narrow", FormatW(L"%hs", "narrow"), L"narrow"},
      {"%ls wide", FormatW(L"%ls", L"wide"), L"wide"},
      {"%ws wide", FormatW(L"%ws", L"wide"), L"wide"},
      {"%c wide", FormatW(L"%c", L'A'), L"A"},
      {"%C narrow", FormatW(L"%C", 'B'), L"B"},
      {"%hc narrow", FormatW(L"%hc", 'n'), L"n"},
      {"%lc wide", FormatW(L"%lc", L'x'), L"x"},
      {"%wc wide", FormatW(L"%wc", L'y'), L"y"},
      {"%.3s", FormatW(L"%.3s", L"abcdef"), L"abc"},
      {"%.3S", FormatW(L"%.3S", "abcdef"), L"abc"},
      {"%8s", FormatW(L"[%8s]", L"abc"), L"[     abc]"},
      {"%-8s", FormatW(L"[%-8s]", L"abc"), L"[abc     ]"},
      {"%05s pads with zeros", FormatW(L"%05s", L"ab"), L"000ab"},
      {"%3c", FormatW(L"[%3c]", L'z'), L"[  z]"},
      {"null %s", FormatW(L"%s", nullWide), L"(null)"},
      {"null %S", FormatW(L"%S", nullNarrow), L"(null)"},
      {"non-BMP stays one character", FormatW(L"%s|%.1s", L"\U0001F600", L"\U0001F600x"),
       L"\U0001F600|\U0001F600"},
  });
}

TEST(Format, TextOfBothWidthsInANarrowFormat) {
  // In a narrow format the roles swap: %s and %c take narrow arguments, %S and %C wide ones.
  Check({
      {"%s narrow", FormatA("%s", "narrow"), "narrow"},
      {"%S wide", FormatA("%S", L"wide"), "wide"},
      {"%ls wide", FormatA("%ls", L"wide"), "wide"},
      {"%hs narrow", FormatA("%hs", "n"), "n"},
      {"%c narrow", FormatA("%c", 'a'), "a"},
      {"%C wide", FormatA("%C", L'b'), "b"},
      {"%.2S", FormatA("%.2S", L"wxyz"), "wx"},
      {"%d", FormatA("%d|%I64u", -3, 5ull), "-3|5"},
  });
}

TEST(Format, OtherWidthGoesThroughTheAnsiCodePage) {
  // No guard is active here, so the default ANSI page applies; the labels name it 1252, and a wide
  // character that page cannot hold becomes ?.
  Check(std::vector<WideCase>{
      {"1252 narrow to wide", FormatW(L"%S", "caf\xE9 \x80"), L"caf\u00E9 \u20AC"},
  });
  Check(std::vector<NarrowCase>{
      {"1252 wide to narrow", FormatA("%ls", L"\u20AC\u00E9"), "\x80\xE9"},
      {"1252 lacks a character", FormatA("%ls", L"\u4E2D"), "?"},
  });
  // From here on the expectations assume code page 936, and ok() must be true before they are
  // checked.
  AnsiPageGuard gbk(936);
  ASSERT_TRUE(gbk.ok());
  Check(std::vector<WideCase>{
      {"936 narrow to wide", FormatW(L"%S", "\xD6\xD0\xCE\xC4"), L"\u4E2D\u6587"},
  });
  Check(std::vector<NarrowCase>{
      {"936 wide to narrow", FormatA("%ls", L"\u4E2D\u6587"), "\xD6\xD0\xCE\xC4"},
      // The precision counts bytes; a character that would not fit whole is left out.
      {"936 precision", FormatA("%.3ls", L"\u4E2D\u6587"), "\xD6\xD0"},
      {"936 %C", FormatA("%C", L'\u6587'), "\xCE\xC4"},
  });
}

TEST(Format, Pointer) {
  // Pointers print as 16 upper-case hex digits with leading zeros, null included; a width of 20
  // pads with blanks on the left.
  Check(std::vector<WideCase>{
      {"%p", FormatW(L"%p", reinterpret_cast<void*>(0x12FF7C)), L"000000000012FF7C"},
      {"%p null", FormatW(L"%p", static_cast<void*>(nullptr)), L"0000000000000000"},
  });
  Check(std::vector<NarrowCase>{
      {"%20p", FormatA("[%20p]", reinterpret_cast<void*>(0xABCDEF)), "[    0000000000ABCDEF]"},
  });
}

TEST(Format, FloatingPoint) {
  // %#.0f keeps the decimal point. %g switches to exponent form when the exponent is below -4 or
  // at least the default precision 6, so 0.0001 and 100000 stay plain. Infinity prints as inf or
  // INF, with zero padding replaced by blanks.
  Check({
      {"%f", FormatW(L"%f", 3.14159), L"3.141590"},
      {"%.2f", FormatW(L"%.2f", 2.345678), L"2.35"},
      {"%.0f", FormatW(L"%.0f", 3.7), L"4"},
      {"%#.0f", FormatW(L"%#.0f", 3.0), L"3."},
      {"%10.3f", FormatW(L"[%10.3f]", -3.14159), L"[    -3.142]"},
      {"%010.3f", FormatW(L"%010.3f", -3.14159), L"-00003.142"},
      {"%+.1f", FormatW(L"%+.1f", 2.0), L"+2.0"},
      {"%lf", FormatW(L"%lf", 0.5), L"0.500000"},
      {"%.16f", FormatW(L"%.16f", 0.5), L"0.5000000000000000"},
      {"%e", FormatW(L"%e", 12345.678), L"1.234568e+04"},
      {"%E", FormatW(L"%E", 0.000123), L"1.230000E-04"},
      {"%e of 0", FormatW(L"%e", 0.0), L"0.000000e+00"},
      {"%g small", FormatW(L"%g", 0.0001), L"0.0001"},
      {"%g smaller", FormatW(L"%g", 0.00001), L"1e-05"},
      {"%g large", FormatW(L"%g", 123456789.0), L"1.23457e+08"},
      {"%g exact", FormatW(L"%g", 100000.0), L"100000"},
      {"%g trims", FormatW(L"%g", 2.5), L"2.5"},
      {"%G", FormatW(L"%G", 1e-10), L"1E-10"},
      {"%#g keeps zeros", FormatW(L"%#g", 1.0), L"1.00000"},
      {"%.3g", FormatW(L"%.3g", 3.14159), L"3.14"},
      {"%a", FormatW(L"%a", 1.0), L"0x1.0000000000000p+0"},
      {"%.2A", FormatW(L"%.2A", 1.5), L"0X1.80P+0"},
      {"%f inf", FormatW(L"%f", HUGE_VAL), L"inf"},
      {"%F -inf", FormatW(L"%F", -HUGE_VAL), L"-INF"},
      {"%05f inf pads with blanks", FormatW(L"%05f", HUGE_VAL), L"  inf"},
  });
  Check(std::vector<NarrowCase>{
      {"%f large", FormatA("%.1f", 1e20), "100000000000000000000.0"},
  });
}

TEST(Format, ReturnsTheLengthAndKeepsNulCharacters) {
  std::wstring out;
  // Wraps FormatV so the test can pass a va_list; the result is the number of characters written
  // to out.
  auto format = [&out](const wchar_t* f, ...) {
    va_list args;
    va_start(args, f);
    const int result = platform::FormatV(out, f, args);
    va_end(args);
    return result;
  };
  // %c with 0 puts a NUL inside the text, and the returned length 3 counts it, so out keeps all
  // three characters.
  EXPECT_EQ(format(L"a%cb", 0), 3);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], L'\0');
  EXPECT_EQ(format(L"%s=%d", L"key", 12345), 9);
  EXPECT_EQ(out, L"key=12345");
}

TEST(Format, InvalidFormatsGiveMinusOneAndNothing) {
  int count = 0;
  std::wstring out = L"previous";
  auto format = [&out](const wchar_t* f, ...) {
    va_list args;
    va_start(args, f);
    const int result = platform::FormatV(out, f, args);
    va_end(args);
    return result;
  };
  // Every format here is invalid: %n, unknown conversions, a lone trailing %, size prefixes that
  // do not fit the conversion, and a width too large. Each must return -1 and clear out, which is
  // reset to previous before every call.
  for (const wchar_t* f : {L"abc%n", L"%y", L"trailing %", L"%lls", L"%hhs", L"%wd", L"%Lx",
                           L"%I64s", L"%Z", L"%99999999999d"}) {
    out = L"previous";
    EXPECT_EQ(format(f, &count), -1) << f;
    EXPECT_TRUE(out.empty()) << f;
  }
  EXPECT_EQ(count, 0);  // %n stored nothing
  // FormatA also rejects %n and returns an empty string, and a null format gives empty text.
  EXPECT_EQ(FormatA("x%n", &count), "");
  EXPECT_EQ(FormatW(nullptr), L"");
}

}  // namespace
