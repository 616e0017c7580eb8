// What the Reg* functions share: key handles, access rights, the trace of
// each call, and the guard that keeps exceptions inside.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel_object.h"
#include "platform/machine/registry_store.h"
#include "winerror.h"
#include "winreg.h"

namespace platform::registry {

// An opened key: its path in the hive and the rights it was opened with.
class RegistryKeyObject : public platform::KernelObject {
 public:
  RegistryKeyObject(std::wstring path, REGSAM access) : path_(std::move(path)), access_(access) {}
  [[nodiscard]] const std::wstring& Path() const { return path_; }
  [[nodiscard]] REGSAM Access() const { return access_; }

 private:
  std::wstring path_;
  REGSAM access_;
};

struct KeyRef {
  std::wstring path;
  REGSAM access = 0;
};

// A predefined root (all rights) or a key opened before;
// ERROR_INVALID_HANDLE for anything else.
[[nodiscard]] LONG ResolveKey(HKEY key, KeyRef* ref);
[[nodiscard]] HKEY RegisterKey(std::wstring path, REGSAM access);

// Generic rights become key rights; the WOW64 view flags are dropped (the
// hive has one view).
[[nodiscard]] REGSAM MapAccess(REGSAM desired);
[[nodiscard]] inline bool Grants(const KeyRef& ref, REGSAM needed) {
  return (ref.access & needed) == needed;
}

[[nodiscard]] inline std::wstring_view OrEmpty(LPCWSTR text) {
  return text == nullptr ? std::wstring_view{} : std::wstring_view{text};
}

// The buffer rules of RegQueryValueEx and RegEnumValue: no buffer asks for
// the size; a short buffer gets ERROR_MORE_DATA and the size it needs.
[[nodiscard]] LONG ReturnData(const std::vector<BYTE>& bytes, LPBYTE data, LPDWORD dataBytes);

// Writes the call to the machine's trace and returns its result.
LONG Traced(const char* operation, std::wstring_view keyPath, std::wstring_view valueName,
            LONG result);

// The machine's hive (never null).
[[nodiscard]] std::shared_ptr<machine::RegistryStore> Hive();

// Runs the body of a Reg* function; an exception becomes an error code.
template <class Body>
LONG Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

// The body of a Reg* function on a key: the handle is checked first
// (ERROR_INVALID_HANDLE), then `body(const KeyRef&)` runs under Guarded.
template <class Body>
LONG WithKey(HKEY key, Body&& body) noexcept {
  return Guarded([&]() -> LONG {
    KeyRef ref;
    if (LONG error = ResolveKey(key, &ref)) return error;
    return body(ref);
  });
}

}  // namespace platform::registry
