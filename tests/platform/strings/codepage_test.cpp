// MultiByteToWideChar / WideCharToMultiByte conformance: each case starts from
// a sentinel last error, calls, and checks the result, the output and the
// last error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ansi_page_guard.h"
#include "win/base.h"
#include "win/strings.h"

namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;

// One MultiByteToWideChar case. result is the count of wide characters, and output is compared
// over exactly that many. A lastError of kSentinel means the call must not touch the last error.
struct ToWideCase {
  const char* what;
  UINT page;
  DWORD flags;
  std::string input;  // converted with its exact length
  int result;
  std::wstring output;
  DWORD lastError;
};

TEST(CodePage, MultiByteToWideChar) {
  // Lenient decoding replaces bad input rather than failing. In 936, a bad trail gives "?" and the
  // trail byte stays as its own character. In UTF-8, a broken lead gives one U+FFFD and the next
  // byte "(" decodes on its own; an overlong or surrogate sequence gives one U+FFFD per byte; a
  // cut sequence gives a single one. The non-BMP case expects one wchar_t for four bytes, so a
  // wchar_t holds the whole code point here.
  const ToWideCase cases[] = {
      {"1252 euro", 1252, 0, "\x80", 1, L"\u20AC", kSentinel},
      {"1252 undefined byte passes as C1", 1252, MB_ERR_INVALID_CHARS, "\x81", 1, L"\u0081",
       kSentinel},
      {"936 Chinese", 936, 0, "\xD6\xD0\xCE\xC4", 2, L"\u4E2D\u6587", kSentinel},
      {"936 euro is one byte", 936, 0, "a\x80", 2, L"a\u20AC", kSentinel},
      {"936 bad trail strict", 936, MB_ERR_INVALID_CHARS, "\x81\x20", 0, L"",
       ERROR_NO_UNICODE_TRANSLATION},
      {"936 bad trail lenient", 936, 0, "\x81\x20", 2, L"? ", kSentinel},
      {"936 lead byte at the end", 936, MB_ERR_INVALID_CHARS, "a\xD6", 0, L"",
       ERROR_NO_UNICODE_TRANSLATION},
      {"437 box drawing", 437, 0, "\xB3\xC4", 2, L"\u2502\u2500", kSentinel},
      {"OEM page of 1252", CP_OEMCP, 0, "\x82", 1, L"\u00E9", kSentinel},
      {"UTF-8 non-BMP is one WCHAR", CP_UTF8, 0, "\xF0\x9F\x98\x80", 1, L"\U0001F600", kSentinel},
      {"UTF-8 invalid strict", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3\x28", 0, L"",
       ERROR_NO_UNICODE_TRANSLATION},
      {"UTF-8 invalid lenient", CP_UTF8, 0, "a\xC3\x28", 3, L"a\uFFFD(", kSentinel},
      {"UTF-8 overlong", CP_UTF8, 0, "\xC0\xAF", 2, L"\uFFFD\uFFFD", kSentinel},
      {"UTF-8 encoded surrogate", CP_UTF8, 0, "\xED\xA0\x80", 3, L"\uFFFD\uFFFD\uFFFD", kSentinel},
      {"UTF-8 cut sequence", CP_UTF8, 0, "\xE4\xB8", 1, L"\uFFFD", kSentinel},
      {"UTF-8 precomposed flag", CP_UTF8, MB_PRECOMPOSED, "a", 0, L"", ERROR_INVALID_FLAGS},
      {"both composition flags", 1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", 0, L"",
       ERROR_INVALID_FLAGS},
      {"unknown page", 12345, 0, "a", 0, L"", ERROR_INVALID_PARAMETER},
  };
  for (const ToWideCase& c : cases) {
    wchar_t buffer[16] = {};
    SetLastError(kSentinel);
    const int result = MultiByteToWideChar(c.page, c.flags, c.input.data(),
                                           static_cast<int>(c.input.size()), buffer, 16);
    EXPECT_EQ(result, c.result) << c.what;
    // On failure, result is 0, so the output compared is empty.
    EXPECT_EQ(std::wstring(buffer, static_cast<size_t>(std::max(result, 0))), c.output) << c.what;
    EXPECT_EQ(GetLastError(), c.lastError) << c.what;
  }
}

// Each call fails with ERROR_INVALID_PARAMETER: null input, a zero length, a length below -1, a
// negative output size, or a size without a buffer. UTF-8 also refuses either default-character
// argument this way.
TEST(CodePage, ParameterErrors) {
  wchar_t wide[4];
  char narrow[4];
  const auto check = [](const char* what, int result) {
    EXPECT_EQ(result, 0) << what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << what;
  };
  SetLastError(kSentinel);
  check("null input", MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4));
  SetLastError(kSentinel);
  check("zero length", MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 4));
  SetLastError(kSentinel);
  check("length below -1", MultiByteToWideChar(CP_ACP, 0, "abc", -2, wide, 4));
  SetLastError(kSentinel);
  check("negative output size", MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, -1));
  SetLastError(kSentinel);
  check("size without buffer", MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 4));
  SetLastError(kSentinel);
  check("wide null input", WideCharToMultiByte(CP_ACP, 0, nullptr, 3, narrow, 4, nullptr, nullptr));
  SetLastError(kSentinel);
  check("wide unknown page", WideCharToMultiByte(54321, 0, L"a", 1, narrow, 4, nullptr, nullptr));
  BOOL used = FALSE;
  SetLastError(kSentinel);
  check("UTF-8 has no default char",
        WideCharToMultiByte(CP_UTF8, 0, L"a", 1, narrow, 4, nullptr, &used));
  SetLastError(kSentinel);
  check("UTF-8 has no default char",
        WideCharToMultiByte(CP_UTF8, 0, L"a", 1, narrow, 4, "?", nullptr));
  SetLastError(kSentinel);
  // WC_NO_BEST_FIT_CHARS with UTF-8 fails as ERROR_INVALID_FLAGS, not as a parameter error.
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, L"a", 1, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(CodePage, SizeNegotiation) {
  SetLastError(kSentinel);
  // With -1 the terminator is converted too: "abc" needs 4.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);  // -1 counts the terminator
  wchar_t exact[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, exact, 4), 4);
  EXPECT_STREQ(exact, L"abc");
  wchar_t small[3] = {L'#', L'#', L'#'};
  SetLastError(kSentinel);
  // Three slots for four characters, so the call fails instead of writing a truncated string.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  SetLastError(kSentinel);
  // 3 bytes for U+4E2D, 4 for U+1F600 and 1 for the terminator, giving 8.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D\U0001F600", -1, nullptr, 0, nullptr, nullptr),
            8);
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D\U0001F600", -1, narrow, 8, nullptr, nullptr),
            8);
  EXPECT_STREQ(narrow, "\xE4\xB8\xAD\xF0\x9F\x98\x80");
  SetLastError(kSentinel);
  // U+4E2D alone needs 3 bytes, so a 2-byte buffer is refused.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u4E2D", 1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// One WideCharToMultiByte case. A null defaultChar means the page's own default, shown as "?" in
// the cases. usedDefault is the expected flag.
struct ToNarrowCase {
  const char* what;
  UINT page;
  DWORD flags;
  std::wstring input;
  const char* defaultChar;
  int result;
  std::string output;
  BOOL usedDefault;
};

TEST(CodePage, WideCharToMultiByteDefaultsAndBestFit) {
  // A best-fit mapping, such as full-width A to "A", does not count as using the default.
  // WC_NO_BEST_FIT_CHARS turns the same character into the default instead.
  const ToNarrowCase cases[] = {
      {"1252 euro and e-acute", 1252, 0, L"\u20AC\u00E9", nullptr, 2, "\x80\xE9", FALSE},
      {"1252 lacks Chinese", 1252, 0, L"a\u4E2D", nullptr, 2, "a?", TRUE},
      {"own default char", 1252, 0, L"\u4E2D", "*", 1, "*", TRUE},
      {"best fit of full-width A", 1252, 0, L"\uFF21", nullptr, 1, "A", FALSE},
      {"no best fit", 1252, WC_NO_BEST_FIT_CHARS, L"\uFF21", nullptr, 1, "?", TRUE},
      {"936 Chinese", 936, 0, L"\u4E2D\u6587", nullptr, 4, "\xD6\xD0\xCE\xC4", FALSE},
      {"936 lacks a non-BMP character", 936, 0, L"\U0001F600", nullptr, 1, "?", TRUE},
      {"437 box drawing", 437, 0, L"\u2502", nullptr, 1, "\xB3", FALSE},
  };
  for (const ToNarrowCase& c : cases) {
    char buffer[16] = {};
    // Neither TRUE nor FALSE, so the check proves the call wrote the flag.
    BOOL used = 2;
    SetLastError(kSentinel);
    const int result =
        WideCharToMultiByte(c.page, c.flags, c.input.data(), static_cast<int>(c.input.size()),
                            buffer, 16, c.defaultChar, &used);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max(result, 0))), c.output) << c.what;
    EXPECT_EQ(used, c.usedDefault) << c.what;
    // Every case succeeds, so the last error must stay the sentinel.
    EXPECT_EQ(GetLastError(), kSentinel) << c.what;
  }
}

TEST(CodePage, Utf8OfNoCharacter) {
  const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800)};
  char buffer[8] = {};
  SetLastError(kSentinel);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, loneSurrogate, 2, buffer, 8, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // Without WC_ERR_INVALID_CHARS, the lone surrogate is written as the 3-byte replacement, so 'a'
  // plus 3 bytes gives 4.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, loneSurrogate, 2, buffer, 8, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(buffer, 4), "a\xEF\xBF\xBD");
}

TEST(CodePage, Windows1252RoundTripsEveryByte) {
  std::string all;
  // Byte 0 is left out, so all 255 bytes that remain are converted with their exact length.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  wchar_t wide[256];
  // The strict flag still accepts every byte, since undefined 1252 bytes pass as C1 characters.
  ASSERT_EQ(MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, all.data(), 255, wide, 256), 255);
  char back[256];
  BOOL used = TRUE;
  // Converting back without best fit gives the same bytes, and the default character is never
  // used.
  ASSERT_EQ(WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide, 255, back, 256, nullptr, &used),
            255);
  EXPECT_EQ(std::string(back, 255), all);
  EXPECT_FALSE(used);
}

TEST(CodePage, TheMachinesPages) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  wchar_t wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80", 1, wide, 4), 1);
  EXPECT_EQ(wide[0], L'\u20AC');
  {
    // Setting 936 moves the OEM page to 936 as well, and CP_THREAD_ACP follows it. The guard
    // restores 1252 when this block ends.
    AnsiPageGuard gbk(936);
    ASSERT_TRUE(gbk.ok());
    EXPECT_EQ(GetACP(), 936u);
    EXPECT_EQ(GetOEMCP(), 936u);
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "\xD6\xD0", 2, wide, 4), 1);
    EXPECT_EQ(wide[0], L'\u4E2D');
  }
  // An unknown page is refused, and the ANSI page stays 1252.
  EXPECT_FALSE(platform::SetAnsiCodePage(12345));
  EXPECT_EQ(GetACP(), 1252u);
  for (UINT page : {1252u, 936u, 437u, 65001u}) EXPECT_TRUE(IsValidCodePage(page)) << page;
  // 0, 1 and 3 are the values of CP_ACP, CP_OEMCP and CP_THREAD_ACP, which are not valid pages on
  // their own.
  for (UINT page : {0u, 1u, 3u, 12345u, 65000u}) EXPECT_FALSE(IsValidCodePage(page)) << page;
}

}  // namespace
