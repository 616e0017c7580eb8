/*
 * Converts value data between the caller's WCHAR bytes and the hive's stored form. Text types are
 * decoded or encoded through the machine's stored-text functions, and raw WCHAR memory is copied
 * in and out. Every other type passes through as the same bytes.
 */
#include "caller_data.h"

#include <cstring>

#include "platform/machine/registry_store.h"
#include "winreg.h"

namespace platform::registry {

std::vector<BYTE> WideToBytes(std::wstring_view text) {
  std::vector<BYTE> bytes(text.size() * sizeof(WCHAR));
  if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

std::wstring BytesToWide(const BYTE* data, std::size_t bytes) {
  // A trailing partial WCHAR is dropped, because the character count is bytes divided by
  // sizeof(WCHAR).
  std::wstring text(bytes / sizeof(WCHAR), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(WCHAR));
  return text;
}

std::vector<BYTE> ToCallerData(DWORD type, const std::vector<BYTE>& stored) {
  if (!machine::IsRegistryTextType(type)) return stored;
  return WideToBytes(machine::DecodeStoredText(stored));
}

std::vector<BYTE> FromCallerData(DWORD type, const BYTE* data, DWORD bytes) {
  if (!machine::IsRegistryTextType(type)) return std::vector<BYTE>(data, data + bytes);
  std::wstring text = BytesToWide(data, bytes);
  // REG_MULTI_SZ is left as given. A REG_SZ set with no data at all is stored as a single NUL.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && (text.empty() || text.back() != L'\0')) {
    text += L'\0';
  }
  return machine::EncodeStoredText(text);
}

}  // namespace platform::registry
