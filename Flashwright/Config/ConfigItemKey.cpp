// One "FW_SECTION" entry to a configuration item: the key joins the offset,
// the byte count and the name with underscores ("0x040_24_Serial_Number"),
// and the value decides the type (a text between double quotes, else a
// number sized by the byte count).
#include <windows.h>

#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

constexpr wchar_t kFunction[] = L"NandFlashConfig::ParseConfigItemName";
// Counts up to 4 make a 32-bit number item and 5 to 8 a 64-bit one; a larger count is accepted
// only for a quoted text.
constexpr int kMaxNumberBytes = 4;
constexpr int kMaxNumber64Bytes = 8;

bool IsQuotedText(const std::string& value) {
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

bool HasLoneQuote(const std::string& value) {
  return !value.empty() && (value.front() == '"' || value.back() == '"');
}

// Every leading and trailing quote goes, so "\"\"abc\"" gives abc, and a value made only of quotes
// gives the empty text.
std::string WithoutQuotes(const std::string& value) {
  const std::size_t begin = value.find_first_not_of('"');
  if (begin == std::string::npos) return {};
  return value.substr(begin, value.find_last_not_of('"') - begin + 1);
}

}  // namespace

BOOL ParseConfigItemName(const std::string& key, const std::string& value, ConfigItem* item) {
  // The key is lower-cased before it is split, so the stored name and every log are lower case;
  // e.g. "0x040_24_Serial_Number" splits at its first two underscores into "0x040", "24" and
  // "serial_number", and any later underscores stay in the name.
  const CString lowerKey = detail::Lower(detail::Wide(key));
  const int first = lowerKey.Find(L'_');
  const int second = first < 0 ? -1 : lowerKey.Find(L'_', first + 1);
  if (second < 0) {
    DebugPrint(L"Parsing %s fail, format invalid\n", lowerKey.GetString());
    return FALSE;
  }
  const CString offsetText = lowerKey.Left(first);
  const CString countText = lowerKey.Mid(first + 1, second - first - 1);
  const CString nameText = lowerKey.Mid(second + 1);

  // Because of the lower-casing, the "0x" prefix matches whichever case of X the INI uses.
  if (swscanf_s(offsetText.GetString(), L"0x%x", &item->offset) != 1) {
    DebugPrint(L"Get offset for %s fail\n", lowerKey.GetString());
    return FALSE;
  }
  if (swscanf_s(countText.GetString(), L"%d", &item->byteCount) != 1) {
    DebugPrint(L"Get byte couont for %s fail\n", lowerKey.GetString());
    return FALSE;
  }
  // A name of 64 or more characters is refused rather than cut, since StoreName keeps at most 63.
  if (nameText.GetLength() >= kNameChars) {
    DebugPrint(L"%s -> Name of %s longer than %d characters\n", kFunction, lowerKey.GetString(),
               kNameChars - 1);
    return FALSE;
  }
  detail::StoreName(item->name, kNameChars, nameText);

  std::string text = value;
  if (IsQuotedText(value)) {
    item->type = CONFIG_ITEM_STRING;
    text = WithoutQuotes(value);
  } else if (value.empty() || HasLoneQuote(value)) {
    DebugPrint(L"The value format of %s %s invalid\n", lowerKey.GetString(),
               detail::Wide(value).GetString());
    return FALSE;
  } else if (item->byteCount <= kMaxNumberBytes) {
    item->type = CONFIG_ITEM_NUMBER;
  } else if (item->byteCount <= kMaxNumber64Bytes) {
    item->type = CONFIG_ITEM_NUMBER64;
  } else {
    DebugPrint(L"Byte count of %s invalid\n", lowerKey.GetString());
    return FALSE;
  }
  // Unquoted text of exactly 64 bytes still fits and fills the whole field with no terminator.
  if (text.size() > sizeof(item->value)) {
    DebugPrint(L"%s -> Value of %s longer than %d bytes\n", kFunction, lowerKey.GetString(),
               kItemValueBytes);
    return FALSE;
  }
  DebugPrint(L"%s -> Get config item (%s) value: %S\n", kFunction, lowerKey.GetString(),
             text.c_str());
  detail::StoreText(item->value, sizeof(item->value), text, '\0');
  return TRUE;
}

}  // namespace NandFlashConfig
