/*
 * Checks conversions between wide strings and UTF-16LE bytes, UTF-8 and the ANSI code page. It
 * covers round trips, U+FFFD in place of malformed input, and '?' for characters the ANSI page
 * lacks. The ANSI checks run first under the machine's page, then under page 936 set by
 * AnsiPageGuard.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "ansi_page_guard.h"

namespace {

TEST(Text, Utf16LeWithANonBmpCharacter) {
  // A character beyond 16 bits becomes a surrogate pair, and each 16-bit unit is written low byte
  // first.
  const std::vector<BYTE> bytes = platform::ToUtf16Le(L"A\u00E9\U0001F600");
  const std::vector<BYTE> expected = {0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(platform::FromUtf16Le(bytes.data(), bytes.size()), L"A\u00E9\U0001F600");
}

TEST(Text, Utf16LeBadInput) {
  const BYTE unpairedHigh[] = {0x00, 0xD8, 0x41, 0x00};
  // A high surrogate not followed by a low one becomes U+FFFD, and the next unit is kept. A lone
  // low surrogate is replaced the same way. A trailing odd byte is dropped.
  EXPECT_EQ(platform::FromUtf16Le(unpairedHigh, sizeof unpairedHigh), L"\uFFFDA");
  const BYTE loneLowThenOddByte[] = {0x00, 0xDC, 0x42, 0x00, 0x43};
  EXPECT_EQ(platform::FromUtf16Le(loneLowThenOddByte, sizeof loneLowThenOddByte), L"\uFFFDB");
  const BYTE highAtEnd[] = {0x42, 0x00, 0x3D, 0xD8};
  EXPECT_EQ(platform::FromUtf16Le(highAtEnd, sizeof highAtEnd), L"B\uFFFD");
  EXPECT_EQ(platform::FromUtf16Le(nullptr, 4), L"");
  // One past the largest Unicode code point is written as U+FFFD, whose little-endian bytes are FD
  // FF.
  const std::wstring noCharacter(1, static_cast<wchar_t>(0x110000));
  EXPECT_EQ(platform::ToUtf16Le(noCharacter), (std::vector<BYTE>{0xFD, 0xFF}));
}

TEST(Text, Utf8RoundTripAndRepair) {
  const std::wstring text = L"caf\u00E9 \u4E2D\u6587 \U0001F600";
  const std::string utf8 = platform::ToUtf8(text);
  EXPECT_EQ(utf8, "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
  EXPECT_EQ(platform::FromUtf8(utf8), text);
  // The literal is split so that \xFF is not read together with b as one hex escape.
  EXPECT_EQ(platform::FromUtf8("a\xFF"
                               "b"),
            L"a\uFFFDb");
}

TEST(Text, AnsiFollowsTheMachinesPage) {
  EXPECT_EQ(platform::AnsiToWide("\x80\xE9"), L"\u20AC\u00E9");
  EXPECT_EQ(platform::WideToAnsi(L"\u20AC\u4E2D"), "\x80?");
  AnsiPageGuard gbk(936);
  // ASSERT ends the test if the page could not be switched, since the checks below would then run
  // under the wrong page.
  ASSERT_TRUE(gbk.ok());
  EXPECT_EQ(platform::AnsiCodePage(), 936u);
  EXPECT_EQ(platform::AnsiToWide("\xD6\xD0\xCE\xC4"), L"\u4E2D\u6587");
  EXPECT_EQ(platform::WideToAnsi(L"\u4E2D\u6587"), "\xD6\xD0\xCE\xC4");
}

}  // namespace
