// Text helpers of DeviceOperation: hex dumps, multi-strings, driver version
// and date.
#include <windows.h>

#include "common/BuildRevision.h"
#include "discovery/DeviceOperation.h"

namespace {

// Each piece goes through a scratch buffer of 10 characters, as the dumps
// have always been built.
void AppendPiece(CString& text, const wchar_t* format, int value) {
  // swprintf_s writes at most 9 characters plus the terminator into this buffer.
  wchar_t piece[10] = {};
  (void)swprintf_s(piece, 10, format, value);
  text += piece;
}

}  // namespace

void HexBytesToString(const BYTE* data, int length, CString& text) {
  text.Empty();
  // The program build emits two digits per byte with no spacing, so {0x1A, 0x2B} gives "1A2B".
  if constexpr (kProgramRevision) {
    for (int i = 0; i < length; ++i) AppendPiece(text, L"%02X", data[i]);
    return;
  }
  text += L"\t";
  for (int i = 0; i < length; ++i) {
    // Each group of 16 bytes starts a new tab-indented line. For 20 bytes the text is a tab, a
    // line of 16 "XX " pieces, then a line of 4.
    if (i % 16 == 0) text += L"\r\n\t";
    AppendPiece(text, L"%02X ", data[i]);
  }
}

void HexTableToString(const BYTE* data, int address, int length, CString& text) {
  text.Empty();
  text += L"\n";
  text += L"        ";
  for (int column = 0; column < 16; ++column) AppendPiece(text, L" %02X", column);
  // For address 0x123, the first row is labelled 0x0120 and starts with 3 blank cells. data[0]
  // then falls under column 03. The label keeps only the low 16 bits of the address.
  const int start = address & 0xFFF0;
  const int lead = address & 0xF;
  for (int j = 0; j < length + lead; ++j) {
    if (j % 16 == 0) {
      text += L"\n";
      AppendPiece(text, L" 0x%04X ", start + j);
    }
    if (j < lead) {
      text += L"   ";
    } else {
      AppendPiece(text, L" %02X", data[j - lead]);
    }
  }
}

void JoinMultiSz(const wchar_t* values, int count, CString& text) {
  // The last two characters, taken to be the terminators, are dropped and the inner nulls become
  // tabs. For example, "A\0B\0\0" with count 5 gives "A\tB". A count of 2 or less gives an empty
  // string.
  const int chars = count > 2 ? count - 2 : 0;
  CString joined(values, chars);
  for (int i = 0; i < chars; ++i) {
    if (values[i] == L'\0') joined.SetAt(i, L'\t');
  }
  text = joined;
}

void FormatDriverVersion(UINT64 version, CString& text) {
  text.Format(L"%d.%d.%d.%d", static_cast<int>((version >> 48) & 0xFFFF),
              static_cast<int>((version >> 32) & 0xFFFF),
              static_cast<int>((version >> 16) & 0xFFFF), static_cast<int>(version & 0xFFFF));
}

void FormatDriverDate(FILETIME date, CString& text) {
  FILETIME local{};
  SYSTEMTIME fields{};
  (void)FileTimeToLocalFileTime(&date, &local);
  (void)FileTimeToSystemTime(&local, &fields);
  // The time is converted from UTC to local before splitting. The conversion results are not
  // checked; the fields start at zero, so "0/0/0" appears if nothing was filled.
  text.Format(L"%d/%d/%d", fields.wYear, fields.wMonth, fields.wDay);
}
