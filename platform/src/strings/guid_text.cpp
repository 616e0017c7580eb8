/*
 * Converts a GUID to and from its 38-character braced text of uppercase hex groups 8-4-4-4-12.
 * GuidToString formats through FormatW and StringFromGUID2 copies that into a caller buffer.
 * GuidFromString accepts the text with or without braces, checks every character before converting
 * any, and writes *guid only on success.
 */
#include "platform/guid_text.h"

#include <algorithm>

#include "platform/format.h"
#include "win/strings.h"

namespace platform {
namespace {

constexpr size_t kBareLength = 36;  // without braces
// Offsets of the dashes in the 36-character form; every other offset must hold a hex digit.
constexpr size_t kDashes[] = {8, 13, 18, 23};

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The value of count hex digits at text[at]; the digits were checked before.
unsigned long long HexField(std::wstring_view text, size_t at, size_t count) {
  unsigned long long value = 0;
  for (size_t i = 0; i < count; ++i)
    value = value * 16 + static_cast<unsigned>(HexValue(text[at + i]));
  return value;
}

}  // namespace

std::wstring GuidToString(const GUID& guid) {
  const BYTE* b = guid.Data4;
  return FormatW(L"{%08lX-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                 guid.Data3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

bool GuidFromString(std::wstring_view text, GUID* guid) {
  if (guid == nullptr) return false;
  const bool braced = !text.empty() && text.front() == L'{';
  if (braced) {
    // A braced text must be exactly 38 characters ending in '}'.
    if (text.size() != kBareLength + 2 || text.back() != L'}') return false;
    text = text.substr(1, kBareLength);
  }
  if (text.size() != kBareLength) return false;
  for (size_t i = 0; i < kBareLength; ++i) {
    const bool dashPlace =
        std::find(std::begin(kDashes), std::end(kDashes), i) != std::end(kDashes);
    if (dashPlace ? text[i] != L'-' : HexValue(text[i]) < 0) return false;
  }
  // Data1 comes from offsets 0-7, Data2 from 9-12, Data3 from 14-17, the first two Data4 bytes
  // from 19-22 and the last six from 24-35.
  GUID parsed{};
  parsed.Data1 = static_cast<DWORD>(HexField(text, 0, 8));
  parsed.Data2 = static_cast<WORD>(HexField(text, 9, 4));
  parsed.Data3 = static_cast<WORD>(HexField(text, 14, 4));
  parsed.Data4[0] = static_cast<BYTE>(HexField(text, 19, 2));
  parsed.Data4[1] = static_cast<BYTE>(HexField(text, 21, 2));
  for (size_t i = 0; i < 6; ++i)
    parsed.Data4[2 + i] = static_cast<BYTE>(HexField(text, 24 + 2 * i, 2));
  *guid = parsed;
  return true;
}

}  // namespace platform

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int maxChars) {
  const std::wstring text = platform::GuidToString(guid);
  // 39 on success, counting the terminator; 0 when the buffer is null or shorter.
  const int needed = static_cast<int>(text.size()) + 1;
  if (buffer == nullptr || maxChars < needed) return 0;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return needed;
}
