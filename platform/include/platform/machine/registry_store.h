// The machine's registry hive as the Reg* functions reach it. Every operation
// names an existing base key (a root, or a key opened before:
// ERROR_KEY_DELETED when it is gone) and a path below it ("" is the base
// itself); results are Windows error codes. Values hold Windows bytes: text as
// UTF-16LE.
#pragma once

#include "platform/api.h"

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace platform::machine {

struct RegistryValue {
  std::wstring name;  // "" is the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;  // Windows bytes (text as UTF-16LE)
};

// What one key holds, as the enumeration functions see it.
struct RegistryKeySnapshot {
  std::vector<std::wstring> subKeys;  // in Windows order: case-insensitive, alphabetical
  std::vector<RegistryValue> values;  // in creation order
  ULONGLONG lastWriteTime = 0;        // FILETIME units on the machine clock
};

// Windows limits a key name to 255 characters.
inline constexpr std::size_t kMaxKeyNameChars = 255;
inline constexpr DWORD kMaxKeyNameCharsWithTerminator = kMaxKeyNameChars + 1;

// The root key names every hive holds.
[[nodiscard]] PLATFORM_API const std::vector<std::wstring>& RegistryRootNames();

// REG_SZ, REG_EXPAND_SZ, REG_LINK and REG_MULTI_SZ.
[[nodiscard]] PLATFORM_API bool IsRegistryTextType(DWORD type);
// Stored UTF-16LE text and back (an odd last byte counts as one unit).
[[nodiscard]] PLATFORM_API std::wstring DecodeStoredText(const std::vector<BYTE>& stored);
[[nodiscard]] PLATFORM_API std::vector<BYTE> EncodeStoredText(std::wstring_view text);

class PLATFORM_API RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Opens or creates the key; *fullPath receives its path in stored case.
  [[nodiscard]] virtual LONG CreateKey(std::wstring_view base, std::wstring_view subPath,
                                       std::wstring* fullPath, bool* created) = 0;
  [[nodiscard]] virtual LONG OpenKey(std::wstring_view base, std::wstring_view subPath,
                                     std::wstring* fullPath) = 0;
  // Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
  [[nodiscard]] virtual LONG DeleteKey(std::wstring_view base, std::wstring_view subPath) = 0;
  // Deletes the key and everything below it; with keepKey only its contents.
  [[nodiscard]] virtual LONG DeleteTree(std::wstring_view base, std::wstring_view subPath,
                                        bool keepKey) = 0;

  [[nodiscard]] virtual LONG ReadKey(std::wstring_view base, std::wstring_view subPath,
                                     RegistryKeySnapshot* snapshot) = 0;
  [[nodiscard]] virtual LONG QueryValue(std::wstring_view base, std::wstring_view subPath,
                                        std::wstring_view name, RegistryValue* value) = 0;
  [[nodiscard]] virtual LONG SetValue(std::wstring_view base, std::wstring_view subPath,
                                      std::wstring_view name, DWORD type,
                                      std::vector<BYTE> data) = 0;
  [[nodiscard]] virtual LONG DeleteValue(std::wstring_view base, std::wstring_view subPath,
                                         std::wstring_view name) = 0;
};

}  // namespace platform::machine
