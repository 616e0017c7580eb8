// How a hive keeps values: the root names, and text as UTF-16LE.
#include "platform/machine/registry_store.h"
#include "platform/text.h"
#include "winreg.h"

namespace platform::machine {

// Built once on first call; every caller shares the same vector.
const std::vector<std::wstring>& RegistryRootNames() {
  static const std::vector<std::wstring> names{L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER",
                                               L"HKEY_LOCAL_MACHINE", L"HKEY_USERS",
                                               L"HKEY_CURRENT_CONFIG"};
  return names;
}

bool IsRegistryTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK || type == REG_MULTI_SZ;
}

std::wstring DecodeStoredText(const std::vector<BYTE>& stored) {
  // An odd byte count cannot split into UTF-16 units. With 5 stored bytes, the first 4 decode to
  // two characters and the fifth byte is appended as a character of its own.
  std::wstring text = FromUtf16Le(stored.data(), stored.size() & ~std::size_t{1});
  if (stored.size() % 2 != 0) text += static_cast<wchar_t>(stored.back());
  return text;
}

std::vector<BYTE> EncodeStoredText(std::wstring_view text) { return ToUtf16Le(text); }

}  // namespace platform::machine
