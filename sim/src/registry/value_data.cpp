/*
 * Converts value data between the caller's wide-character form and the UTF-16LE bytes the hive
 * stores, only for the four text types. Other types pass through as the same bytes. FromCallerData
 * prepares data for storage and ToCallerData restores it for reading.
 */
#include "value_data.h"

#include <cstring>

#include "platform/text.h"
#include "winreg.h"

namespace sim::registry {

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK || type == REG_MULTI_SZ;
}

std::wstring DecodeStoredText(const std::vector<BYTE>& stored) {
  // The mask drops a trailing odd byte before decoding. For 5 stored bytes, 4 decode to 2 units,
  // and the fifth byte is appended as a third character of its own.
  std::wstring text = platform::FromUtf16Le(stored.data(), stored.size() & ~std::size_t{1});
  if (stored.size() % 2 != 0) text += static_cast<wchar_t>(stored.back());
  return text;
}

std::vector<BYTE> EncodeStoredText(std::wstring_view text) { return platform::ToUtf16Le(text); }

std::vector<BYTE> WideToBytes(std::wstring_view text) {
  std::vector<BYTE> bytes(text.size() * sizeof(WCHAR));
  if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

std::wstring BytesToWide(const BYTE* data, std::size_t bytes) {
  // Bytes past the last whole WCHAR are dropped, so the text length is bytes / sizeof(WCHAR)
  // rounded down.
  std::wstring text(bytes / sizeof(WCHAR), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(WCHAR));
  return text;
}

std::vector<BYTE> ToCallerData(DWORD type, const std::vector<BYTE>& stored) {
  if (!IsTextType(type)) return stored;
  return WideToBytes(DecodeStoredText(stored));
}

std::vector<BYTE> FromCallerData(DWORD type, const BYTE* data, DWORD bytes) {
  if (!IsTextType(type)) return std::vector<BYTE>(data, data + bytes);
  std::wstring text = BytesToWide(data, bytes);
  // Only REG_SZ and REG_EXPAND_SZ get a terminator: "ab" becomes "ab\0" and empty text becomes
  // "\0". REG_LINK and REG_MULTI_SZ are stored exactly as given.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && (text.empty() || text.back() != L'\0')) {
    text += L'\0';
  }
  return EncodeStoredText(text);
}

}  // namespace sim::registry
