// The hex dumps and text helpers of DeviceOperation (library revision).
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "discovery/DeviceOperation.h"

namespace {

// Converts a CString to std::wstring so that EXPECT_EQ can compare and print it.
std::wstring Text(const CString& text) { return text.GetString(); }

// The output replaces the old text, so "stale" is gone. Each row of 16 bytes is preceded by
// "\r\n\t", and a length of 0 leaves just the leading tab.
TEST(HexDump, BytesToStringBreaksEverySixteenBytes) {
  std::vector<BYTE> bytes(20);
  std::iota(bytes.begin(), bytes.end(), BYTE{0});
  CString text(L"stale");
  HexBytesToString(bytes.data(), 0, text);
  EXPECT_EQ(Text(text), L"\t");
  HexBytesToString(bytes.data(), 16, text);
  EXPECT_EQ(Text(text), L"\t\r\n\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
  HexBytesToString(bytes.data(), 20, text);
  EXPECT_EQ(Text(text),
            L"\t\r\n\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n\t10 11 12 13 ");
}

// The address 0x1003 rounds down to row 0x1000. Its first row is padded with three blank
// three-character cells (9 spaces) before AB, under a header of the column numbers 00 to 0F.
TEST(HexDump, TablePadsTheFirstRowToTheAddress) {
  const BYTE bytes[] = {0xAB, 0xCD};
  CString text;
  HexTableToString(bytes, 0x1003, 2, text);
  std::wstring expected = L"\n        ";
  for (int column = 0; column < 16; ++column) {
    wchar_t cell[8];
    swprintf_s(cell, 8, L" %02X", column);
    expected += cell;
  }
  expected += L"\n 0x1000 " + std::wstring(9, L' ') + L" AB CD";  // three blank cells
  EXPECT_EQ(Text(text), expected);
}

// Of the five NULs in the eight characters, only three become tabs.
TEST(TextHelpers, JoinMultiSzAndDriverVersion) {
  const wchar_t values[] = {L'A', 0, L'B', L'C', 0, 0, 0, 0};
  CString text;
  JoinMultiSz(values, 8, text);
  EXPECT_EQ(Text(text), L"A\tBC\t\t");
  // Each 16-bit field is printed from the high end down: 10, 0, 19041, 1.
  FormatDriverVersion((10ULL << 48) | (0ULL << 32) | (19041ULL << 16) | 1ULL, text);
  EXPECT_EQ(Text(text), L"10.0.19041.1");
}

}  // namespace
