// The ANSI Reg* functions: names and text data go through the machine's ANSI
// code page, then the wide function does the work.
#include <cstring>
#include <optional>

#include "caller_data.h"
#include "platform/text.h"
#include "reg_handles.h"

using namespace platform::registry;  // the Reg* functions are global; their helpers are not

namespace {

// A narrow name as the wide function takes it; null stays null.
class WideName {
 public:
  // A null name leaves wide_ empty, so the wide function receives nullptr instead of an empty
  // string.
  explicit WideName(LPCSTR text) {
    if (text != nullptr) wide_ = platform::AnsiToWide(text);
  }
  // The pointer lives as long as this object. In WideName(x).Get() the temporary lasts to the end
  // of the full expression, which covers the wide call it is passed to.
  [[nodiscard]] LPCWSTR Get() const { return wide_ ? wide_->c_str() : nullptr; }

 private:
  std::optional<std::wstring> wide_;
};

// Only these three types are converted through the code page. All other data reaches the caller as
// the stored bytes.
bool IsAnsiTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR /*keyClass*/, DWORD options,
                        REGSAM desired, _SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition) {
  return Guarded([&]() -> LONG {
    // The class argument is dropped and nullptr is passed. The ANSI class never reaches the wide
    // function.
    return RegCreateKeyExW(key, WideName(subKey).Get(), reserved, nullptr, options, desired,
                           security, result, disposition);
  });
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  return Guarded([&]() -> LONG {
    return RegOpenKeyExW(key, WideName(subKey).Get(), options, desired, result);
  });
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataBytes) {
  return Guarded([&]() -> LONG {
    // A buffer without a size is refused here, before any wide call, because the ANSI size is only
    // known after conversion.
    if (data != nullptr && dataBytes == nullptr) return ERROR_INVALID_PARAMETER;
    WideName name(valueName);
    // Read the whole value through the wide function, then hand it out in
    // the caller's form.
    DWORD valueType = 0;
    DWORD wideBytes = 0;
    // The first call passes no buffer and only learns the wide size.
    LONG error = RegQueryValueExW(key, name.Get(), reserved, &valueType, nullptr, &wideBytes);
    std::vector<BYTE> wide;
    // Reads again into a buffer of the last reported size. If the value grew in between,
    // ERROR_MORE_DATA reports the new size and the loop repeats. Any other error leaves the loop.
    while (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
      wide.resize(wideBytes);
      error = RegQueryValueExW(key, name.Get(), reserved, &valueType, wide.data(), &wideBytes);
      if (error == ERROR_SUCCESS) break;
    }
    if (error != ERROR_SUCCESS) return error;
    // Shrinks the buffer to the bytes actually returned, which may be fewer than allocated.
    wide.resize(wideBytes);
    if (type != nullptr) *type = valueType;
    if (!IsAnsiTextType(valueType)) return platform::registry::ReturnData(wide, data, dataBytes);
    // The size handed back is the ANSI byte count, so the caller's buffer is judged against the
    // narrow text, not the wide one.
    std::string narrow =
        platform::WideToAnsi(platform::registry::BytesToWide(wide.data(), wide.size()));
    return platform::registry::ReturnData(std::vector<BYTE>(narrow.begin(), narrow.end()), data,
                                          dataBytes);
  });
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataBytes) {
  return Guarded([&]() -> LONG {
    // Without data, or for a non-text type, the call is forwarded unchanged. Only text is widened,
    // and its wide byte count replaces dataBytes.
    if (data == nullptr || !IsAnsiTextType(type)) {
      return RegSetValueExW(key, WideName(valueName).Get(), reserved, type, data, dataBytes);
    }
    std::wstring text =
        platform::AnsiToWide(std::string_view(reinterpret_cast<const char*>(data), dataBytes));
    std::vector<BYTE> wide = platform::registry::WideToBytes(text);
    return RegSetValueExW(key, WideName(valueName).Get(), reserved, type, wide.data(),
                          static_cast<DWORD>(wide.size()));
  });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  return Guarded([&]() -> LONG { return RegDeleteValueW(key, WideName(valueName).Get()); });
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  return Guarded([&]() -> LONG { return RegDeleteKeyW(key, WideName(subKey).Get()); });
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) {
  return Guarded([&]() -> LONG { return RegDeleteTreeW(key, WideName(subKey).Get()); });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPSTR keyClass, LPDWORD classChars, PFILETIME lastWriteTime) {
  return Guarded([&]() -> LONG {
    if (name == nullptr || nameChars == nullptr) return ERROR_INVALID_PARAMETER;
    // The buffer holds the longest key name plus its terminator, so the wide call below is not
    // expected to fail for lack of room.
    WCHAR wide[platform::machine::kMaxKeyNameCharsWithTerminator];
    DWORD wideChars = platform::machine::kMaxKeyNameCharsWithTerminator;
    LONG error =
        RegEnumKeyExW(key, index, wide, &wideChars, reserved, nullptr, nullptr, lastWriteTime);
    if (error != ERROR_SUCCESS) return error;
    std::string narrow = platform::WideToAnsi(std::wstring_view(wide, wideChars));
    // *nameChars counts the terminator's room. A name of 3 narrow bytes needs 4. On a short
    // buffer, the size is left unchanged.
    if (narrow.size() + 1 > *nameChars) return ERROR_MORE_DATA;
    std::memcpy(name, narrow.c_str(), narrow.size() + 1);
    *nameChars = static_cast<DWORD>(narrow.size());
    // Keys have no class, so an empty one is reported where a buffer is offered.
    if (classChars != nullptr) {
      if (keyClass != nullptr && *classChars > 0) keyClass[0] = '\0';
      *classChars = 0;
    }
    return ERROR_SUCCESS;
  });
}
