// Text helpers of the configuration model: conversions, fixed fields, quotes.
#include <algorithm>
#include <cstring>

#include "ConfigDetail.h"
#include "General.h"

namespace NandFlashConfig::detail {

std::string Narrow(const CString& text) { return CGeneral::CStringToString(text); }

CString Wide(const std::string& text) { return CGeneral::StringToCString(text); }

CString Lower(CString text) {
  text.MakeLower();
  return text;
}

// Only ASCII A to Z change, so the result does not depend on the locale, and bytes of multibyte
// text pass through untouched; "NandID" becomes "nandid".
std::string LowerBytes(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

// Reads up to the first zero byte within size, or all size bytes when there is none: "ab\0c" with
// size 4 gives "ab", and "abcd" with size 4 gives "abcd".
std::string FieldBytes(const char* field, std::size_t size) {
  const auto* end = static_cast<const char*>(std::memchr(field, '\0', size));
  return std::string(field, end == nullptr ? size : static_cast<std::size_t>(end - field));
}

CString FieldText(const char* field, std::size_t size) { return Wide(FieldBytes(field, size)); }

CString ItemValueText(const ConfigItem& item) { return FieldText(item.value, sizeof(item.value)); }

// Text of size bytes or more fills the field with no terminator; shorter text is followed by fill
// bytes, so "ab" in 4 bytes with fill '\0' reads back as "ab".
void StoreText(char* field, std::size_t size, const std::string& text, char fill) {
  std::memset(field, fill, size);
  // The fields hold text without a terminator of their own.
  std::memcpy(field, text.data(),  // NOLINT(bugprone-not-null-terminated-result)
              std::min(text.size(), size));
}

// chars must be at least 1, since one char is kept for the terminator; with chars 4, "abcdef" is
// stored as "abc".
void StoreName(WCHAR* field, std::size_t chars, const CString& text) {
  const std::size_t length = std::min(static_cast<std::size_t>(text.GetLength()), chars - 1);
  std::wmemcpy(field, text.GetString(), length);
  field[length] = L'\0';
}

// Every leading and trailing double quote goes, so ""x"" gives x; quotes inside stay.
CString WithoutQuotes(CString text) {
  text.Trim(L'"');
  return text;
}

}  // namespace NandFlashConfig::detail
