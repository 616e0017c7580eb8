// Reg* functions on keys: create, open, close, delete, enumerate, describe.
#include <algorithm>
#include <cstring>

#include "caller_data.h"
#include "reg_handles.h"

using namespace platform::registry;  // the Reg* functions are global; their helpers are not

namespace {

// Splits the 64-bit time into halves. For example, 0x0000000100000002 gives low 2 and high 1. A
// null target is skipped.
void StoreFileTime(PFILETIME time, ULONGLONG value) {
  if (time == nullptr) return;
  time->dwLowDateTime = static_cast<DWORD>(value);
  time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

// Keys have no class here: an empty one is returned where asked.
LONG ReturnEmptyClass(LPWSTR keyClass, LPDWORD classChars) {
  // With no length pointer, nothing is reported. A buffer of zero characters gets ERROR_MORE_DATA,
  // because even an empty class needs its NUL.
  if (classChars == nullptr) return ERROR_SUCCESS;
  if (keyClass != nullptr) {
    if (*classChars < 1) return ERROR_MORE_DATA;
    keyClass[0] = L'\0';
  }
  *classChars = 0;
  return ERROR_SUCCESS;
}

}  // namespace

// Opens first and creates only when the key is missing. Opening an existing key checks no right on
// the parent. The new handle gets the mapped desired rights without comparing them to the
// parent's.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR /*keyClass*/,
                        DWORD /*options*/, REGSAM desired, _SECURITY_ATTRIBUTES* /*security*/,
                        PHKEY result, LPDWORD disposition) {
  return WithKey(key, [&](const KeyRef& parent) -> LONG {
    // *result is cleared before any hive call, so every failure after this point leaves it null.
    if (result == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::wstring path;
    // A null subkey is handled as an empty name.
    LONG error = Hive()->OpenKey(parent.path, OrEmpty(subKey), &path);
    bool created = false;
    if (error == ERROR_FILE_NOT_FOUND) {
      // Making a key needs the right to add subkeys to its parent.
      error = Grants(parent, KEY_CREATE_SUB_KEY)
                  ? Hive()->CreateKey(parent.path, OrEmpty(subKey), &path, &created)
                  : LONG{ERROR_ACCESS_DENIED};
    }
    if (error == ERROR_SUCCESS) {
      *result = platform::registry::RegisterKey(path, platform::registry::MapAccess(desired));
      if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
      }
    }
    // The trace says "create" only when a key was actually made. It names the reached key on
    // success and the parent on failure.
    return Traced(created ? "create" : "open", error == ERROR_SUCCESS ? path : parent.path, {},
                  error);
  });
}

// Options are ignored. The new handle keeps the mapped desired rights, and the parent's rights are
// not checked.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  return WithKey(key, [&](const KeyRef& parent) -> LONG {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::wstring path;
    LONG error = Hive()->OpenKey(parent.path, OrEmpty(subKey), &path);
    if (error == ERROR_SUCCESS) {
      *result = platform::registry::RegisterKey(path, platform::registry::MapAccess(desired));
    }
    // Unlike the create path, this trace also names the subkey.
    return Traced("open", error == ERROR_SUCCESS ? path : parent.path, OrEmpty(subKey), error);
  });
}

// WithKey has already rejected unknown handles. A predefined root passes ResolveKey but is not a
// RegistryKeyObject, so the lookup below returns nothing for it.
LSTATUS RegCloseKey(HKEY key) {
  return WithKey(key, [&](const KeyRef&) -> LONG {
    // Closing a predefined key is allowed and changes nothing.
    if (platform::LookupHandleAs<platform::registry::RegistryKeyObject>(key) == nullptr) {
      return ERROR_SUCCESS;
    }
    // A release that fails still reports ERROR_INVALID_HANDLE.
    return platform::ReleaseHandle(key) ? LONG{ERROR_SUCCESS} : LONG{ERROR_INVALID_HANDLE};
  });
}

LSTATUS RegFlushKey(HKEY key) {
  // Every change is already on disk.
  return WithKey(key, [](const KeyRef&) -> LONG { return ERROR_SUCCESS; });
}

// The view flags are ignored because the hive has one view. The hive's result is traced and
// returned as it is.
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM /*desired*/, DWORD reserved) {
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    if (subKey == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
    return Traced("delete-key", ref.path, subKey, Hive()->DeleteKey(ref.path, subKey));
  });
}

// Same as the Ex form with no view flags and a zero reserved value.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

// With a null subKey, keepKey empties the key but keeps it. The handle then needs all three
// rights, so a handle opened with only KEY_READ is refused for lack of KEY_SET_VALUE.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    // Emptying the key itself goes through its own handle's rights; a named
    // subkey is opened afresh with the rights it needs.
    bool keepKey = subKey == nullptr;
    if (keepKey && !Grants(ref, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_SET_VALUE)) {
      return Traced("delete-tree", ref.path, {}, ERROR_ACCESS_DENIED);
    }
    return Traced("delete-tree", ref.path, OrEmpty(subKey),
                  Hive()->DeleteTree(ref.path, OrEmpty(subKey), keepKey));
  });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classChars, PFILETIME lastWriteTime) {
  // Each call reads a fresh snapshot, so an index refers to the subkey order at the time of that
  // call.
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    if (name == nullptr || nameChars == nullptr || reserved != nullptr) {
      return ERROR_INVALID_PARAMETER;
    }
    if (!Grants(ref, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    platform::machine::RegistryKeySnapshot snapshot;
    if (LONG error = Hive()->ReadKey(ref.path, {}, &snapshot)) return error;
    if (index >= snapshot.subKeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::wstring& found = snapshot.subKeys[index];
    // *nameChars counts the terminator's room. For example, "Run" needs 4. On a short buffer, the
    // size is left unchanged.
    if (found.size() + 1 > *nameChars) return ERROR_MORE_DATA;
    std::copy(found.begin(), found.end(), name);
    name[found.size()] = L'\0';
    *nameChars = static_cast<DWORD>(found.size());
    // The class is reported after the name is copied, so a zero-length class buffer fails with the
    // name already written.
    if (LONG error = ReturnEmptyClass(keyClass, classChars)) return error;
    if (lastWriteTime != nullptr) {
      platform::machine::RegistryKeySnapshot child;
      // The time comes from reading the child. If that read fails, *lastWriteTime is left
      // untouched and the call still succeeds.
      if (Hive()->ReadKey(ref.path, found, &child) == ERROR_SUCCESS) {
        StoreFileTime(lastWriteTime, child.lastWriteTime);
      }
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved,
                         LPDWORD subKeys, LPDWORD maxSubKeyChars, LPDWORD maxClassChars,
                         LPDWORD values, LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                         LPDWORD securityDescriptorBytes, PFILETIME lastWriteTime) {
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
    if (!Grants(ref, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    platform::machine::RegistryKeySnapshot snapshot;
    if (LONG error = Hive()->ReadKey(ref.path, {}, &snapshot)) return error;
    if (LONG error = ReturnEmptyClass(keyClass, classChars)) return error;
    // The longest lengths count characters without the terminator.
    std::size_t longestKey = 0;
    for (const std::wstring& subKey : snapshot.subKeys)
      longestKey = std::max(longestKey, subKey.size());
    std::size_t longestName = 0;
    std::size_t largestData = 0;
    for (const platform::machine::RegistryValue& value : snapshot.values) {
      longestName = std::max(longestName, value.name.size());
      // The largest data is measured in the caller's form, so text counts sizeof(WCHAR) per
      // character, as RegQueryValueEx would report it.
      largestData =
          std::max(largestData, platform::registry::ToCallerData(value.type, value.data).size());
    }
    if (subKeys != nullptr) *subKeys = static_cast<DWORD>(snapshot.subKeys.size());
    if (maxSubKeyChars != nullptr) *maxSubKeyChars = static_cast<DWORD>(longestKey);
    // Keys have no class or security descriptor here, so both sizes are zero.
    if (maxClassChars != nullptr) *maxClassChars = 0;
    if (values != nullptr) *values = static_cast<DWORD>(snapshot.values.size());
    if (maxValueNameChars != nullptr) *maxValueNameChars = static_cast<DWORD>(longestName);
    if (maxValueBytes != nullptr) *maxValueBytes = static_cast<DWORD>(largestData);
    if (securityDescriptorBytes != nullptr) *securityDescriptorBytes = 0;
    StoreFileTime(lastWriteTime, snapshot.lastWriteTime);
    return ERROR_SUCCESS;
  });
}
