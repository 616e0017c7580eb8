/*
 * Holds what every Reg* function relies on. The five predefined roots resolve to fixed root paths
 * with all rights, while any other HKEY must be a RegistryKeyObject in the handle table. MapAccess
 * turns requested rights into the key rights a handle keeps. ReturnData applies the caller's
 * buffer rules, and Traced records each call without letting a trace failure change its result.
 */
#include "reg_handles.h"

#include <array>
#include <cstring>

#include "platform/machine/services.h"

namespace platform::registry {
namespace {

constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

struct PredefinedKey {
  HKEY key;
  const wchar_t* root;
};

// Built once on first use; only these five values count as predefined.
const std::array<PredefinedKey, 5>& PredefinedKeys() {
  static const std::array<PredefinedKey, 5> keys{{
      {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},
      {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
      {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},
      {HKEY_USERS, L"HKEY_USERS"},
      {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},
  }};
  return keys;
}

}  // namespace

// Predefined roots are checked before the handle table, so they need no registration and cannot be
// closed away.
LONG ResolveKey(HKEY key, KeyRef* ref) {
  for (const PredefinedKey& predefined : PredefinedKeys()) {
    if (predefined.key == key) {
      ref->path = predefined.root;
      ref->access = KEY_ALL_ACCESS;
      return ERROR_SUCCESS;
    }
  }
  auto object = platform::LookupHandleAs<RegistryKeyObject>(key);
  if (object == nullptr) return ERROR_INVALID_HANDLE;
  ref->path = object->Path();
  ref->access = object->Access();
  return ERROR_SUCCESS;
}

HKEY RegisterKey(std::wstring path, REGSAM access) {
  return platform::RegisterHandle(std::make_shared<RegistryKeyObject>(std::move(path), access));
}

// Generic bits are replaced by their key equivalents and other bits are kept. For example, a
// generic read plus KEY_SET_VALUE gives KEY_READ | KEY_SET_VALUE. Maximum-allowed becomes
// KEY_ALL_ACCESS.
REGSAM MapAccess(REGSAM desired) {
  REGSAM access = desired & ~(KEY_WOW64_RES | kGenericRead | kGenericWrite | kGenericExecute |
                              kGenericAll | kMaximumAllowed);
  if (desired & kGenericRead) access |= KEY_READ;
  if (desired & kGenericWrite) access |= KEY_WRITE;
  if (desired & kGenericExecute) access |= KEY_EXECUTE;
  if (desired & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  return access;
}

// With no size pointer, nothing is copied and the call succeeds. With no buffer, only the size is
// reported. For 10 bytes against *dataBytes of 4, the result is ERROR_MORE_DATA with *dataBytes
// set to 10.
LONG ReturnData(const std::vector<BYTE>& bytes, LPBYTE data, LPDWORD dataBytes) {
  if (dataBytes == nullptr) return ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data != nullptr) {
    if (*dataBytes < needed) {
      *dataBytes = needed;
      return ERROR_MORE_DATA;
    }
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  }
  *dataBytes = needed;
  return ERROR_SUCCESS;
}

std::shared_ptr<machine::RegistryStore> Hive() { return machine::Current().Registry(); }

LONG Traced(const char* operation, std::wstring_view keyPath, std::wstring_view valueName,
            LONG result) {
  // The trace runs after the hive call, so a throwing trace cannot undo the change already made.
  try {
    machine::Current().RecordRegistryEvent(operation, keyPath, valueName, result);
  } catch (...) {
    // A trace that cannot be written does not change the call's result.
  }
  return result;
}

}  // namespace platform::registry
