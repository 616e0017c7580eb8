// CString against MFC's documented behaviour.
#include <afx.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <map>

#include "ansi_page_guard.h"

namespace {

TEST(CString, ConstructionAndConversion) {
  EXPECT_TRUE(CString().IsEmpty());
  EXPECT_EQ(CString(static_cast<const wchar_t*>(nullptr)).GetLength(), 0);
  EXPECT_STREQ(CString(L'x', 3), L"xxx");
  EXPECT_STREQ(CString(L"abcdef", 3), L"abc");
  EXPECT_STREQ(CString("caf\xE9"), L"caf\u00E9");  // narrow text through the ANSI page
  const CStringA narrow(L"\u20AC5");
  EXPECT_STREQ(narrow,
               "\x80"
               "5");
  const CString back(narrow);
  EXPECT_STREQ(back, L"\u20AC5");
  CString assigned;
  assigned = "abc";
  EXPECT_STREQ(assigned, L"abc");
  // The conversions after the guard expect code page 936 results, and ok() must hold before they
  // run.
  AnsiPageGuard gbk(936);
  ASSERT_TRUE(gbk.ok());
  EXPECT_STREQ(CString("\xD6\xD0\xCE\xC4"), L"\u4E2D\u6587");
  EXPECT_STREQ(CStringA(CString(L"\u4E2D")), "\xD6\xD0");
}

TEST(CString, FormatUsesWindowsFormats) {
  CString s;
  // %S takes a narrow argument in a wide format, %I64u a 64-bit value, and %04X pads to four hex
  // digits, which BEEF already has.
  s.Format(L"%s|%S|%ld|%I64u|%04X", L"wide", "narrow", LONG{-5}, 10000000000ull, 0xBEEFu);
  EXPECT_STREQ(s, L"wide|narrow|-5|10000000000|BEEF");
  s.AppendFormat(L"+%d", 7);
  EXPECT_STREQ(s, L"wide|narrow|-5|10000000000|BEEF+7");
  s.AppendFormat(L"%n", nullptr);  // invalid: unchanged
  EXPECT_STREQ(s, L"wide|narrow|-5|10000000000|BEEF+7");
  s.Format(L"%q");  // invalid: empty
  EXPECT_TRUE(s.IsEmpty());
  CStringA a;
  a.Format("%s=%S", "k", L"v");
  EXPECT_STREQ(a, "k=v");
  const CString argument(L"arg");
  // GetString passes the raw wide pointer, which is what %s expects in a wide format.
  s.Format(L"[%s]", argument.GetString());
  EXPECT_STREQ(s, L"[arg]");
}

TEST(CString, Trimming) {
  struct Case {
    const char* what;
    CString result;
    const wchar_t* expected;
  };
  // Each case trims a fresh temporary and keeps a copy of the result for the loop to compare. Trim
  // with no argument strips space, tab, CR, LF, VT and FF but not U+00A0.
  const Case cases[] = {
      {"Trim white space", CString(L" \t\r\nab c\v\f ").Trim(), L"ab c"},
      {"TrimLeft", CString(L"  ab  ").TrimLeft(), L"ab  "},
      {"TrimRight", CString(L"  ab  ").TrimRight(), L"  ab"},
      {"Trim a set", CString(L"xyabcyx").Trim(L"xy"), L"abc"},
      {"TrimLeft a set", CString(L"0x0012").TrimLeft(L"0x"), L"12"},
      {"TrimRight a char", CString(L"path\\\\").TrimRight(L'\\'), L"path"},
      {"Trim a char", CString(L"--a-b--").Trim(L'-'), L"a-b"},
      {"Trim all away", CString(L"   ").Trim(), L""},
      {"Trim nothing", CString(L"abc").Trim(L"xyz"), L"abc"},
      {"no-break space is no white space", CString(L"\u00A0a").TrimLeft(), L"\u00A0a"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.result, c.expected) << c.what;
}

TEST(CString, CaseAndReverse) {
  CString s(L"Ab\u00E4z-9");
  EXPECT_STREQ(s.MakeUpper(), L"AB\u00E4Z-9");  // only ASCII changes
  EXPECT_STREQ(s.MakeLower(), L"ab\u00E4z-9");
  EXPECT_STREQ(s.MakeReverse(), L"9-z\u00E4ba");
}

TEST(CString, Searching) {
  const CString s(L"abcabc");
  EXPECT_EQ(s.Find(L'b'), 1);
  // The start index is where searching begins, so from 2 the next b is at 4; a start at or past
  // the length, or a negative one, gives -1.
  EXPECT_EQ(s.Find(L'b', 2), 4);
  EXPECT_EQ(s.Find(L'b', 6), -1);
  EXPECT_EQ(s.Find(L'b', -1), -1);
  EXPECT_EQ(s.Find(L"ca"), 2);
  EXPECT_EQ(s.Find(L"bc", 2), 4);
  EXPECT_EQ(s.Find(L"zz"), -1);
  // An empty substring is found at the start index even when that equals the length 6, but a start
  // of 7 gives -1.
  EXPECT_EQ(s.Find(L"", 6), 6);
  EXPECT_EQ(s.Find(L"a", 7), -1);
  EXPECT_EQ(s.ReverseFind(L'a'), 3);
  EXPECT_EQ(s.ReverseFind(L'z'), -1);
  EXPECT_EQ(s.FindOneOf(L"xc"), 2);
  EXPECT_EQ(s.FindOneOf(L"xyz"), -1);
}

TEST(CString, PiecesClampLikeMfc) {
  const CString s(L"abcdef");
  struct Case {
    const char* what;
    CString result;
    const wchar_t* expected;
  };
  // Counts and starts are clamped. A negative count gives an empty result, a count past the end
  // stops at the end, and a negative Mid start is taken as 0, so Mid(-2, 3) gives abc.
  const Case cases[] = {
      {"Left", s.Left(2), L"ab"},
      {"Left negative", s.Left(-1), L""},
      {"Left beyond", s.Left(99), L"abcdef"},
      {"Right", s.Right(2), L"ef"},
      {"Right negative", s.Right(-3), L""},
      {"Right beyond", s.Right(99), L"abcdef"},
      {"Mid", s.Mid(2, 3), L"cde"},
      {"Mid to end", s.Mid(4), L"ef"},
      {"Mid negative start", s.Mid(-2, 3), L"abc"},
      {"Mid negative count", s.Mid(1, -1), L""},
      {"Mid count beyond", s.Mid(3, 99), L"def"},
      {"Mid start beyond", s.Mid(9, 2), L""},
      {"SpanIncluding", CString(L"123abc").SpanIncluding(L"0123456789"), L"123"},
      {"SpanIncluding none", CString(L"x12").SpanIncluding(L"0123456789"), L""},
      {"SpanExcluding", CString(L"key=value").SpanExcluding(L"=;"), L"key"},
      {"SpanExcluding all", CString(L"key").SpanExcluding(L"=;"), L"key"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.result, c.expected) << c.what;
}

TEST(CString, Tokenize) {
  const CString s(L"%%a%b%%c%");
  int position = 0;
  std::vector<CString> tokens;
  // Tokenize skips leading delimiters, returns the next run and moves position past it. When no
  // token is left it sets position to -1, which ends the loop before the empty token is kept.
  for (CString token = s.Tokenize(L"%", position); position != -1;
       token = s.Tokenize(L"%", position)) {
    tokens.push_back(token);
  }
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_STREQ(tokens[0], L"a");
  EXPECT_STREQ(tokens[1], L"b");
  EXPECT_STREQ(tokens[2], L"c");
  // Index 3 is the % before b; with no delimiters nothing is skipped, so the token starts with
  // that %.
  position = 3;
  EXPECT_STREQ(s.Tokenize(L"", position), L"%b%%c%");  // no delimiters: the rest
  position = 42;
  EXPECT_TRUE(s.Tokenize(L"%", position).IsEmpty());
  EXPECT_EQ(position, -1);
}

TEST(CString, ChangesReturnCountsAndLengths) {
  CString s(L"a.b.c");
  EXPECT_EQ(s.Replace(L'.', L'/'), 2);
  EXPECT_STREQ(s, L"a/b/c");
  EXPECT_EQ(s.Replace(L'/', L'/'), 0);
  EXPECT_EQ(s.Replace(L"/", L"::"), 2);
  EXPECT_STREQ(s, L"a::b::c");
  CString overlapping(L"aaaa");
  // Matches are taken left to right without overlap: aaaa holds two aa pieces, not three.
  EXPECT_EQ(overlapping.Replace(L"aa", L"b"), 2);
  EXPECT_STREQ(overlapping, L"bb");
  // An empty search string replaces nothing, and a null replacement deletes each match.
  EXPECT_EQ(overlapping.Replace(L"", L"x"), 0);
  EXPECT_EQ(overlapping.Replace(L"b", nullptr), 2);
  EXPECT_TRUE(overlapping.IsEmpty());

  CString r(L"banana");
  EXPECT_EQ(r.Remove(L'a'), 3);
  EXPECT_STREQ(r, L"bnn");

  CString i(L"ace");
  // Insert returns the new length; an index below 0 inserts at the start and one past the end
  // appends, giving >abce<.
  EXPECT_EQ(i.Insert(1, L'b'), 4);
  EXPECT_EQ(i.Insert(-5, L">"), 5);
  EXPECT_EQ(i.Insert(99, L"<"), 6);
  EXPECT_STREQ(i, L">abce<");

  CString d(L"abcdef");
  // Delete also returns the new length. A count past the end stops there, a start past the end
  // deletes nothing, a negative start is taken as 0 and a negative count deletes nothing.
  EXPECT_EQ(d.Delete(1, 2), 4);
  EXPECT_STREQ(d, L"adef");
  EXPECT_EQ(d.Delete(3, 99), 3);
  EXPECT_STREQ(d, L"ade");
  EXPECT_EQ(d.Delete(9), 3);
  EXPECT_EQ(d.Delete(-2, 1), 2);
  EXPECT_STREQ(d, L"de");
  EXPECT_EQ(d.Delete(0, -1), 2);
}

TEST(CString, BufferAccess) {
  CString s(L"ab");
  // GetBuffer(10) gives room for 10 characters plus a terminator, which is why wcscpy_s below is
  // given 11.
  wchar_t* buffer = s.GetBuffer(10);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(wcsncmp(buffer, L"ab", 2), 0);  // the text so far stays
  wcscpy_s(buffer, 11, L"0123456789");
  s.ReleaseBuffer();
  EXPECT_STREQ(s, L"0123456789");
  buffer = s.GetBuffer(4);
  buffer[2] = L'\0';
  s.ReleaseBuffer();  // up to the first NUL
  EXPECT_EQ(s.GetLength(), 2);
  // GetBufferSetLength fixes the length at 5 first; ReleaseBuffer(3) then sets it to three
  // characters whatever the buffer holds.
  buffer = s.GetBufferSetLength(5);
  wmemcpy(buffer, L"vwxyz", 5);
  s.ReleaseBuffer(3);
  EXPECT_STREQ(s, L"vwx");
  EXPECT_EQ(s.GetLength(), 3);
}

TEST(CString, ElementAccessOutOfRangeIsHarmless) {
  CString s(L"abc");
  EXPECT_EQ(s.GetAt(1), L'b');
  EXPECT_EQ(s[2], L'c');
  EXPECT_EQ(s.GetAt(3), L'\0');
  EXPECT_EQ(s.GetAt(-1), L'\0');
  s.SetAt(0, L'x');
  s.SetAt(5, L'y');
  EXPECT_STREQ(s, L"xbc");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, ComparisonAndOperators) {
  const CString a(L"apple");
  EXPECT_EQ(a.Compare(L"apple"), 0);
  EXPECT_LT(a.Compare(L"apples"), 0);
  EXPECT_GT(a.Compare(L"Apple"), 0);
  EXPECT_EQ(a.CompareNoCase(L"APPLE"), 0);
  EXPECT_LT(CString(L"abc").CompareNoCase(L"ABD"), 0);
  EXPECT_GT(CString(L"a").CompareNoCase(L"_"), 0);  // folds to lower case: 'a' > '_'
  EXPECT_LT(CString(L"A").Compare(L"_"), 0);        // without folding 'A' < '_'
  EXPECT_TRUE(a == L"apple");
  EXPECT_TRUE(L"apple" == a);
  EXPECT_TRUE(a != CString(L"pear"));
  EXPECT_TRUE(a < CString(L"b"));
  EXPECT_TRUE(a < L"b");
  CString sum = a + L"-" + CString(L"pie") + L'!';
  EXPECT_STREQ(sum, L"apple-pie!");
  sum += L'?';
  sum += CString(L"x");
  sum += L"y";
  EXPECT_STREQ(L">" + sum, L">apple-pie!?xy");
  std::map<CString, int> ordered{{L"b", 2}, {L"a", 1}};
  EXPECT_STREQ(ordered.begin()->first, L"a");
  const wchar_t* raw = a;
  EXPECT_STREQ(raw, L"apple");
}

}  // namespace
