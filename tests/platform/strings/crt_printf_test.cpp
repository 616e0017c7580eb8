// The CRT's secure printf family: exact buffer contents, and nothing written
// past the size it was given.
#include <gtest/gtest.h>
#include <tchar.h>

#include <algorithm>
#include <string>

#include "win/strings.h"

namespace {

// Fill character for WideBuffer; any slot still holding it after a call was never written.
constexpr wchar_t kUntouched = L'#';

// A buffer of 16 characters pre-filled with a sentinel.
struct WideBuffer {
  WideBuffer() { std::fill(std::begin(chars), std::end(chars), kUntouched); }
  // Stops at the first NUL or after 16 characters, so an unterminated buffer still gives a bounded
  // string.
  std::wstring Text() const { return std::wstring(chars, wcsnlen(chars, 16)); }
  bool UntouchedFrom(size_t index) const {
    return std::all_of(chars + index, std::end(chars), [](wchar_t c) { return c == kUntouched; });
  }
  wchar_t chars[16];
};

// Packs the variable arguments into a va_list so the test can reach vswprintf_s, which takes no
// ellipsis.
int CallVswprintf(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswprintf_s(buffer, size, format, args);
  va_end(args);
  return result;
}

TEST(CrtPrintf, SwprintfWritesAndTerminates) {
  WideBuffer b;
  EXPECT_EQ(swprintf_s(b.chars, 8, L"%s%d", L"ab", 123), 5);
  EXPECT_EQ(b.Text(), L"ab123");
  // Five characters plus the terminator fill slots 0 to 5; slots from 6 on must keep the sentinel
  // even though the stated size is 8.
  EXPECT_TRUE(b.UntouchedFrom(6));
}

TEST(CrtPrintf, TooSmallDestinationIsCutAndTerminated) {
  WideBuffer b;
  // A size of 4 holds three characters and a NUL, so hello is cut to hel and the call reports -1.
  EXPECT_EQ(swprintf_s(b.chars, 4, L"%s", L"hello"), -1);
  EXPECT_EQ(b.Text(), L"hel");
  EXPECT_TRUE(b.UntouchedFrom(4));

  WideBuffer v;
  EXPECT_EQ(CallVswprintf(v.chars, 3, L"%d", 12345), -1);
  EXPECT_EQ(v.Text(), L"12");
  EXPECT_TRUE(v.UntouchedFrom(3));
}

TEST(CrtPrintf, NoBufferOrNoSizeWritesNothing) {
  WideBuffer b;
  EXPECT_EQ(swprintf_s(nullptr, 8, L"%d", 1), -1);
  EXPECT_EQ(swprintf_s(b.chars, 0, L"%d", 1), -1);
  EXPECT_EQ(_snwprintf_s(b.chars, 0, _TRUNCATE, L"%d", 1), -1);
  EXPECT_TRUE(b.UntouchedFrom(0));
}

TEST(CrtPrintf, InvalidFormatLeavesAnEmptyString) {
  WideBuffer b;
  int n = 0;
  // %n is rejected: the call returns -1 and writes only a NUL at index 0.
  EXPECT_EQ(swprintf_s(b.chars, 8, L"ab%n", &n), -1);
  EXPECT_EQ(b.chars[0], L'\0');
  EXPECT_TRUE(b.UntouchedFrom(1));
  EXPECT_EQ(swprintf_s(b.chars, 8, nullptr), -1);
}

TEST(CrtPrintf, SnwprintfCountsAndTruncate) {
  struct Case {
    const char* what;
    size_t size;
    size_t count;
    const wchar_t* argument;
    int result;
    const wchar_t* text;
  };
  // Each case gives the buffer size, the count limit, the text printed with %s, the expected
  // return and the expected contents. The return is -1 whenever text was dropped, and slots from
  // the size onward must keep the sentinel.
  const Case cases[] = {
      {"_TRUNCATE cuts to the buffer", 8, _TRUNCATE, L"abcdefghij", -1, L"abcdefg"},
      {"_TRUNCATE exact fit", 6, _TRUNCATE, L"hello", 5, L"hello"},
      {"count shorter than text", 8, 3, L"abcdef", -1, L"abc"},
      {"count larger than text", 8, 5, L"ab", 2, L"ab"},
      {"count equal to text", 8, 4, L"abcd", 4, L"abcd"},
      {"count beyond the buffer", 4, 10, L"abcdef", -1, L"abc"},
  };
  for (const Case& c : cases) {
    WideBuffer b;
    EXPECT_EQ(_snwprintf_s(b.chars, c.size, c.count, L"%s", c.argument), c.result) << c.what;
    EXPECT_EQ(b.Text(), c.text) << c.what;
    EXPECT_TRUE(b.UntouchedFrom(c.size)) << c.what;
  }
}

TEST(CrtPrintf, NarrowFamily) {
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(sprintf_s(buffer, 6, "%s-%S", "ab", L"cd"), 5);
  EXPECT_STREQ(buffer, "ab-cd");
  EXPECT_EQ(sprintf_s(buffer, 4, "%ld", LONG{-12345}), -1);
  EXPECT_STREQ(buffer, "-12");
  // %08X of 0xBEEF needs eight digits, but an 8-byte buffer leaves room for seven, so _TRUNCATE
  // keeps 0000BEE and returns -1.
  EXPECT_EQ(_snprintf_s(buffer, sizeof buffer, _TRUNCATE, "%08X", 0xBEEFu), -1);
  EXPECT_STREQ(buffer, "0000BEE");
  EXPECT_EQ(_snprintf_s(buffer, sizeof buffer, 2, "%d", 7), 1);
  EXPECT_STREQ(buffer, "7");
}

TEST(CrtPrintf, ArrayOverloadsTakeTheSizeFromTheArray) {
  wchar_t small[4];
  EXPECT_EQ(swprintf_s(small, L"%d", 12345), -1);
  EXPECT_STREQ(small, L"123");
  wchar_t wide[16];
  // The array overload takes 16 as the size, so the 20 digits of the largest 64-bit value are cut
  // to 15 plus the NUL.
  EXPECT_EQ(_snwprintf_s(wide, _TRUNCATE, L"%I64u", 18446744073709551615ull), -1);
  EXPECT_STREQ(wide, L"184467440737095");
  char narrow[6];
  EXPECT_EQ(sprintf_s(narrow, "%s", "abc"), 3);
  EXPECT_STREQ(narrow, "abc");
  TCHAR generic[10];
  EXPECT_EQ(_stprintf_s(generic, _countof(generic), _T("%d/%s"), 3, _T("x")), 3);
  EXPECT_STREQ(generic, L"3/x");
}

TEST(CrtPrintf, CountingFormsMeasureWithoutWriting) {
  EXPECT_EQ(_scwprintf(L"%d-%s", 12, L"ab"), 5);
  // 0x1234567890 has ten hex digits, which is what the count reports without writing anything.
  EXPECT_EQ(_scprintf("%I64x", 0x1234567890ull), 10);
  EXPECT_EQ(_scwprintf(L""), 0);
  EXPECT_EQ(_scwprintf(L"%q"), -1);
  EXPECT_EQ(_scprintf(nullptr), -1);
}

}  // namespace
