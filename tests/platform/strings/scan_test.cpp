// The Windows-style scanner: field counts, sizes, buffers and the EOF rule.
#include <gtest/gtest.h>
#include <tchar.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ansi_page_guard.h"
#include "win/strings.h"

namespace {

TEST(Scan, IntegersInEveryBase) {
  int d = 0, i1 = 0, i2 = 0, i3 = 0;
  unsigned x = 0, o = 0, u = 0;
  // %i takes its base from the text: a 0x prefix means hex, so 0x1F is 31. A leading 0 means
  // octal, so 017 is 15. Anything else is decimal.
  EXPECT_EQ(swscanf_s(L"-5 0x1F 017 12 ff 17 4294967295", L"%d %i %i %i %x %o %u", &d, &i1, &i2,
                      &i3, &x, &o, &u),
            7);
  EXPECT_EQ(d, -5);
  EXPECT_EQ(i1, 31);
  EXPECT_EQ(i2, 15);
  EXPECT_EQ(i3, 12);
  EXPECT_EQ(x, 255u);
  EXPECT_EQ(o, 15u);
  EXPECT_EQ(u, 4294967295u);
}

TEST(Scan, SizePrefixesStoreWindowsWidths) {
  // Neighbours show that nothing is written past the field's width.
  struct {
    LONG value;
    LONG after;
  } l{0, 77};
  struct {
    short value;
    short after;
  } h{0, 77};
  struct {
    unsigned char value;
    unsigned char after;
  } hh{0, 77};
  LONGLONG big = 0;
  ULONGLONG bigHex = 0;
  // %ld stores a 32-bit LONG, so 4294967295 lands as all ones and reads back as -1. %hhu keeps
  // only the low 8 bits, so 300 - 256 = 44. %I64 stores all 64 bits.
  EXPECT_EQ(swscanf_s(L"4294967295 -2 300 -9223372036854775807 FFFFFFFFFFFFFFFF",
                      L"%ld %hd %hhu %I64d %I64x", &l.value, &h.value, &hh.value, &big, &bigHex),
            5);
  EXPECT_EQ(l.value, -1);
  EXPECT_EQ(l.after, 77);
  EXPECT_EQ(h.value, -2);
  EXPECT_EQ(h.after, 77);
  EXPECT_EQ(hh.value, 44);  // 300 wraps in 8 bits
  EXPECT_EQ(hh.after, 77);
  EXPECT_EQ(big, -9223372036854775807LL);
  EXPECT_EQ(bigHex, 0xFFFFFFFFFFFFFFFFull);
  DWORD dword = 0;
  // A narrow %lx also stores 32 bits, enough for eight hex digits in a DWORD.
  EXPECT_EQ(sscanf_s("0xABCDEF12", "%lx", &dword), 1);
  EXPECT_EQ(dword, 0xABCDEF12u);
}

TEST(Scan, StringsTakeABufferSize) {
  wchar_t first[8], second[8];
  EXPECT_EQ(swscanf_s(L"  hello world", L"%s %s", first, 8u, second, 8u), 2);
  EXPECT_STREQ(first, L"hello");
  EXPECT_STREQ(second, L"world");

  wchar_t tiny[3] = {L'x', L'x', L'x'};
  int after = 5;
  // "hello" needs six characters with its terminator, but the buffer holds three, so the field
  // fails. The scan returns 0, empties the buffer and never reaches %d.
  EXPECT_EQ(swscanf_s(L"hello 9", L"%s %d", tiny, 3u, &after), 0);
  EXPECT_EQ(tiny[0], L'\0');
  EXPECT_EQ(after, 5);

  wchar_t width[8];
  // The width 3 caps how many characters are read; the buffer size still comes as its own
  // argument.
  EXPECT_EQ(swscanf_s(L"abcdef", L"%3s", width, 8u), 1);
  EXPECT_STREQ(width, L"abc");
}

TEST(Scan, CharactersAreNotTerminated) {
  wchar_t chars[4] = {L'#', L'#', L'#', L'#'};
  // The size after each %c target counts characters. %3c reads exactly three and, like %c, adds no
  // terminator.
  EXPECT_EQ(swscanf_s(L" xyz", L"%c%3c", &chars[0], 1u, &chars[1], 3u), 2);
  EXPECT_EQ(chars[0], L' ');  // %c does not skip white space
  EXPECT_EQ(std::wstring(chars + 1, 3), L"xyz");
  wchar_t one = L'#';
  // Only two characters remain for a three-character field. No field was stored yet, so the result
  // is EOF rather than 0, and the target is left alone.
  EXPECT_EQ(swscanf_s(L"ab", L"%3c", &one, 1u), EOF);  // input ends within the field
  EXPECT_EQ(one, L'#');
}

TEST(Scan, ScanSets) {
  wchar_t letters[8];
  int number = 0;
  // %[a-z] stops at the first digit, leaving 123 for %d.
  EXPECT_EQ(swscanf_s(L"abc123", L"%[a-z]%d", letters, 8u, &number), 2);
  EXPECT_STREQ(letters, L"abc");
  EXPECT_EQ(number, 123);

  char name[16];
  int value = 0;
  // A negated set reads up to the comma, blanks included, which %s would not.
  EXPECT_EQ(sscanf_s("drive one,5", "%[^,],%d", name, 16u, &value), 2);
  EXPECT_STREQ(name, "drive one");
  EXPECT_EQ(value, 5);

  char bracket[4];
  // A ] right after the opening [ is a member of the set, not its end. The later set matches
  // nothing at 'x', giving 0 fields.
  EXPECT_EQ(sscanf_s("]]x", "%[]]", bracket, 4u), 1);
  EXPECT_STREQ(bracket, "]]");
  EXPECT_EQ(sscanf_s("xyz", "%[a-c]", bracket, 4u), 0);
}

TEST(Scan, FloatingPoint) {
  float f = 0;
  double d = 0, e = 0;
  // %f stores a float and %lf a double; a number may begin with the point.
  EXPECT_EQ(swscanf_s(L"3.5 -2.25e2 .5", L"%f %lf %lf", &f, &d, &e), 3);
  EXPECT_FLOAT_EQ(f, 3.5f);
  EXPECT_DOUBLE_EQ(d, -225.0);
  EXPECT_DOUBLE_EQ(e, 0.5);
  // The dangling e is left unread, so 1 alone is the number and the field still counts.
  EXPECT_EQ(sscanf_s("1e", "%lf", &d), 1);  // an 'e' without digits is not part of the number
  EXPECT_DOUBLE_EQ(d, 1.0);
  EXPECT_EQ(sscanf_s("abc", "%lf", &d), 0);
}

TEST(Scan, CountSuppressionAndLiterals) {
  wchar_t word[8];
  int consumed = -1, b = 0;
  // %n stores the characters consumed so far, 3 here, and does not add to the result.
  EXPECT_EQ(swscanf_s(L"abc 12", L"%s%n", word, 8u, &consumed), 1);  // %n is no field
  EXPECT_EQ(consumed, 3);
  // %*d reads and discards a number, taking no argument and adding nothing to the count.
  EXPECT_EQ(swscanf_s(L"1 2", L"%*d %d", &b), 1);
  EXPECT_EQ(b, 2);
  int x = 0;
  EXPECT_EQ(sscanf_s("x=5", "x=%d", &x), 1);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(sscanf_s("x=5", "y=%d", &x), 0);
  // %% matches a literal percent sign in the input.
  EXPECT_EQ(sscanf_s("50%", "%d%%", &x), 1);
  int p = 0, q = 0;
  // Widths split one run of digits: two go to p and the remaining three to q.
  EXPECT_EQ(sscanf_s("12345", "%2d%3d", &p, &q), 2);
  EXPECT_EQ(p, 12);
  EXPECT_EQ(q, 345);
}

TEST(Scan, EndOfInputBeforeTheFirstConversionIsEof) {
  int a = 0, b = 0;
  // EOF comes only when input runs out before any conversion, and blank-only input counts as
  // ended. Text that fails to match gives 0 instead. Input that ends after one stored field gives
  // 1.
  EXPECT_EQ(sscanf_s("", "%d", &a), EOF);
  EXPECT_EQ(sscanf_s("   ", "%d", &a), EOF);
  EXPECT_EQ(sscanf_s("", "x%d", &a), EOF);
  EXPECT_EQ(sscanf_s("abc", "%d", &a), 0);
  EXPECT_EQ(sscanf_s("5", "%d %d", &a, &b), 1);
  // Null input is treated like empty input.
  EXPECT_EQ(sscanf_s(nullptr, "%d", &a), EOF);
}

TEST(Scan, HexWithALiteralPrefix) {
  // "0x%x" needs the two characters 0 and lower-case x at the very start.
  struct Case {
    const char* input;
    int fields;
    unsigned value;
  };
  // Literal format characters are matched as written, with no skipping of leading blanks and no
  // folding of case. So only "0x1F" matches, and the other inputs leave value at 0.
  for (const Case& c :
       {Case{"0x1F", 1, 31}, Case{"1F", 0, 0}, Case{"0X1F", 0, 0}, Case{" 0x1F", 0, 0}}) {
    unsigned value = 0;
    EXPECT_EQ(sscanf_s(c.input, "0x%x", &value), c.fields) << c.input;
    EXPECT_EQ(value, c.value) << c.input;
  }
}

TEST(Scan, OtherWidthTargetsGoThroughTheAnsiCodePage) {
  char narrow[8];
  // %S in the wide scanner stores narrow text and %ls in the narrow scanner stores wide text. Both
  // convert through the ANSI code page, so these results depend on the machine's page.
  EXPECT_EQ(swscanf_s(L"caf\u00E9!", L"%S", narrow, 8u), 1);
  EXPECT_STREQ(narrow, "caf\xE9!");
  wchar_t wide[8];
  EXPECT_EQ(sscanf_s("\x80uro", "%ls", wide, 8u), 1);
  EXPECT_STREQ(wide, L"\u20ACuro");
  int n = 0;
  // _stscanf_s and _T resolve together to the narrow or the wide form, so the call matches either
  // way.
  EXPECT_EQ(_stscanf_s(_T("42"), _T("%d"), &n), 1);
  EXPECT_EQ(n, 42);
}

}  // namespace
