// The number texts of the configuration model and the splitting of property
// rows. A number text is decimal digits, or "0x" and hexadecimal digits, with
// white space allowed around it and letters in either case; nothing else
// (no sign, no blank inside) reads as a number.
#include <algorithm>

#include <windows.h>

#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

bool IsDecimalDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }
bool IsHexDigit(wchar_t ch) { return IsDecimalDigit(ch) || (ch >= L'a' && ch <= L'f'); }

template <typename Predicate>
bool AllOf(const CString& text, Predicate predicate) {
  const wchar_t* begin = text.GetString();
  return std::all_of(begin, begin + text.GetLength(), predicate);
}

CString NumberText(CString text) {
  text.Trim();
  text.MakeLower();
  return text;
}

bool StartsWithHexPrefix(const CString& text) { return text.Left(2) == L"0x"; }

}  // namespace

BOOL ParseNumber64(CString text, UINT64* value) {
  text = NumberText(text);
  UINT64 number = 0;
  int fields = 0;
  if (StartsWithHexPrefix(text)) {
    if (!AllOf(text.Mid(2), IsHexDigit)) return FALSE;
    fields = swscanf_s(text.GetString(), L"0x%I64x", &number);
  } else {
    if (!AllOf(text, IsDecimalDigit)) return FALSE;
    fields = swscanf_s(text.GetString(), L"%I64u", &number);
  }
  if (fields != 1) return FALSE;  // the empty text, or "0x" alone
  *value = number;
  return TRUE;
}

// A number above 32 bits keeps its low 32 bits.
BOOL ParseNumber(CString text, DWORD* value) {
  UINT64 number = 0;
  if (!ParseNumber64(text, &number)) return FALSE;
  *value = static_cast<DWORD>(number);
  return TRUE;
}

BOOL ParseNumber(CString text, int* value) {
  DWORD number = 0;
  if (!ParseNumber(text, &number)) return FALSE;
  *value = static_cast<int>(number);
  return TRUE;
}

BOOL ParseDecimal(CString text, int* value) {
  text = NumberText(text);
  if (!AllOf(text, IsDecimalDigit)) return FALSE;
  int number = 0;
  if (swscanf_s(text.GetString(), L"%d", &number) != 1) return FALSE;
  *value = number;
  return TRUE;
}

BOOL SplitPropertyValues(CString text, CArray<FlashPropertyItem>* list) {
  int position = 0;
  while (position < text.GetLength()) {
    const int end = text.Find(L';', position);
    if (end < 0) return FALSE;  // text after the last ";" is no value
    CString segment = text.Mid(position, end - position);
    segment.Trim(L'\t');
    segment.Trim();
    const std::string bytes = detail::Narrow(segment);
    if (bytes.size() >= static_cast<std::size_t>(kPropertyValueBytes)) {
      DebugPrint(L"%s -> Value longer than %d characters: %s\n",
                 L"NandFlashConfig::SplitPropertyValues", kPropertyValueBytes - 1,
                 segment.GetString());
      return FALSE;
    }
    FlashPropertyItem item{};
    UINT64 unused = 0;
    item.valueKind = ParseNumber64(segment, &unused) ? 0 : 1;
    detail::StoreText(item.value, sizeof(item.value), bytes, '\0');
    list->Add(item);
    position = end + 1;
  }
  return TRUE;
}

}  // namespace NandFlashConfig
