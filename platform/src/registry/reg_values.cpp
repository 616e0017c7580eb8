// Reg* functions on values: query, set, get with type filters, enumerate,
// delete. Sizes are in the caller's bytes: text counts sizeof(WCHAR) per
// character, whatever the hive stores.
#include <algorithm>
#include <cstring>

#include "caller_data.h"
#include "reg_handles.h"

using namespace platform::registry;  // the Reg* functions are global; their helpers are not

namespace {

// The RRF_RT_* bit that admits a value type (0: only RRF_RT_ANY does).
DWORD TypeFilterBit(DWORD type) {
  // A type outside this list gets 0, so only a filter with every RRF_RT_ANY bit admits it.
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

// RegGetValue's type check: ERROR_UNSUPPORTED_TYPE for a type the flags do
// not admit, ERROR_DATATYPE_MISMATCH for a number of the wrong size.
LONG CheckGetType(DWORD flags, DWORD type, std::size_t bytes) {
  DWORD admitted = flags & RRF_RT_ANY;
  // When every type bit is set, nothing is checked, not even the size of a number.
  if (admitted == RRF_RT_ANY) return ERROR_SUCCESS;
  if ((TypeFilterBit(type) & admitted) == 0) return ERROR_UNSUPPORTED_TYPE;
  // A REG_DWORD of 2 bytes filtered by RRF_RT_REG_DWORD fails here.
  if (type == REG_DWORD && bytes != sizeof(DWORD)) return ERROR_DATATYPE_MISMATCH;
  if (type == REG_QWORD && bytes != sizeof(ULONGLONG)) return ERROR_DATATYPE_MISMATCH;
  // RRF_RT_DWORD / RRF_RT_QWORD admit binary data only of the number's size.
  bool dwordView = (admitted & RRF_RT_DWORD) == RRF_RT_DWORD;
  bool qwordView = (admitted & RRF_RT_QWORD) == RRF_RT_QWORD;
  // RRF_RT_DWORD is the REG_DWORD bit together with the REG_BINARY bit. The equality tests above
  // therefore ask for both bits. Under RRF_RT_DWORD, 4-byte binary data passes and 6-byte binary
  // fails. Under RRF_RT_REG_BINARY alone, neither view applies and any length passes.
  if (type == REG_BINARY && (dwordView || qwordView) && !(dwordView && bytes == sizeof(DWORD)) &&
      !(qwordView && bytes == sizeof(ULONGLONG))) {
    return ERROR_DATATYPE_MISMATCH;
  }
  return ERROR_SUCCESS;
}

// RegGetValue hands back text terminated: a string ends in NUL, a
// multi-string in two.
void TerminateText(DWORD type, std::vector<BYTE>* bytes) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return;
  std::wstring text = platform::registry::BytesToWide(bytes->data(), bytes->size());
  std::size_t terminators = type == REG_MULTI_SZ ? 2 : 1;
  std::size_t present = 0;
  // Counts trailing NULs up to the number required. For example, REG_SZ "ab" has 0 and gets one
  // added, and REG_MULTI_SZ "a\0" has 1 and gets one more.
  while (present < terminators && present < text.size() &&
         text[text.size() - 1 - present] == L'\0') {
    ++present;
  }
  // A multi-string holding a single NUL is the empty list and stays one character long.
  if (type == REG_MULTI_SZ && text.size() == 1 && present == 1) return;  // the empty list
  if (present == terminators) return;
  text.append(terminators - present, L'\0');
  *bytes = platform::registry::WideToBytes(text);
}

}  // namespace

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataBytes) {
  // Reserved must be null, and a buffer needs a size.
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    if (reserved != nullptr || (data != nullptr && dataBytes == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    if (!Grants(ref, KEY_QUERY_VALUE))
      return Traced("query", ref.path, OrEmpty(valueName), ERROR_ACCESS_DENIED);
    platform::machine::RegistryValue value;
    LONG error = Hive()->QueryValue(ref.path, {}, OrEmpty(valueName), &value);
    if (error == ERROR_SUCCESS) {
      // The type is written before ReturnData, so the caller learns it even when the buffer proves
      // short. Unlike RegGetValueW, the data is returned without added terminators.
      if (type != nullptr) *type = value.type;
      error = ReturnData(platform::registry::ToCallerData(value.type, value.data), data, dataBytes);
    }
    return Traced("query", ref.path, OrEmpty(valueName), error);
  });
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD dataBytes) {
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    // Null data with a nonzero size is refused. Null data with size 0 stores an empty value, and
    // for REG_SZ that is a single NUL.
    if (data == nullptr && dataBytes != 0) return ERROR_NOACCESS;
    if (!Grants(ref, KEY_SET_VALUE))
      return Traced("set", ref.path, OrEmpty(valueName), ERROR_ACCESS_DENIED);
    std::vector<BYTE> stored = platform::registry::FromCallerData(type, data, dataBytes);
    return Traced("set", ref.path, OrEmpty(valueName),
                  Hive()->SetValue(ref.path, {}, OrEmpty(valueName), type, std::move(stored)));
  });
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                     PVOID data, LPDWORD dataBytes) {
  // Read before the call, because ReturnData overwrites *dataBytes with the needed size. The
  // zero-fill below must cover the buffer the caller actually offered.
  DWORD offered = dataBytes != nullptr ? *dataBytes : 0;
  LONG result = WithKey(key, [&](const KeyRef& ref) -> LONG {
    // Refused: a buffer without a size, a filter with no type bit, or a filter that names
    // REG_EXPAND_SZ without RRF_NOEXPAND, unless the filter is RRF_RT_ANY.
    if ((data != nullptr && dataBytes == nullptr) || (flags & RRF_RT_ANY) == 0 ||
        ((flags & RRF_RT_ANY) != RRF_RT_ANY && (flags & RRF_RT_REG_EXPAND_SZ) != 0 &&
         (flags & RRF_NOEXPAND) == 0)) {
      return ERROR_INVALID_PARAMETER;
    }
    // A named subkey is opened afresh for reading; the key itself needs the right.
    if (OrEmpty(subKey).empty() && !Grants(ref, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    platform::machine::RegistryValue value;
    LONG error = Hive()->QueryValue(ref.path, OrEmpty(subKey), OrEmpty(valueName), &value);
    if (error == ERROR_SUCCESS) {
      std::vector<BYTE> bytes = platform::registry::ToCallerData(value.type, value.data);
      // The check uses the caller-form size, so REG_DWORD and REG_QWORD sizes are compared in
      // caller bytes.
      error = CheckGetType(flags, value.type, bytes.size());
      if (error == ERROR_SUCCESS) {
        // Terminators are added after the type check, so the reported size includes any NULs added
        // here.
        TerminateText(value.type, &bytes);
        if (type != nullptr) *type = value.type;
        error = ReturnData(bytes, static_cast<LPBYTE>(data), dataBytes);
      }
    }
    return Traced("get", ref.path, OrEmpty(valueName), error);
  });
  // Any failure counts here, including ERROR_MORE_DATA. A short buffer is therefore zeroed over
  // its whole offered length.
  if (result != ERROR_SUCCESS && (flags & RRF_ZEROONFAILURE) != 0 && data != nullptr) {
    std::memset(data, 0, offered);
  }
  return result;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameChars,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
  // Each call reads a fresh snapshot, so the index follows the value order at the time of that
  // call.
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    if (valueName == nullptr || valueNameChars == nullptr || reserved != nullptr ||
        (data != nullptr && dataBytes == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    if (!Grants(ref, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    platform::machine::RegistryKeySnapshot snapshot;
    if (LONG error = Hive()->ReadKey(ref.path, {}, &snapshot)) return error;
    if (index >= snapshot.values.size()) return ERROR_NO_MORE_ITEMS;
    const platform::machine::RegistryValue& value = snapshot.values[index];
    // *valueNameChars counts the terminator's room. On a short buffer, the size is left unchanged.
    if (value.name.size() + 1 > *valueNameChars) return ERROR_MORE_DATA;
    std::copy(value.name.begin(), value.name.end(), valueName);
    valueName[value.name.size()] = L'\0';
    *valueNameChars = static_cast<DWORD>(value.name.size());
    if (type != nullptr) *type = value.type;
    return ReturnData(platform::registry::ToCallerData(value.type, value.data), data, dataBytes);
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  // Deleting needs KEY_SET_VALUE. A null name is passed to the hive as an empty name.
  return WithKey(key, [&](const KeyRef& ref) -> LONG {
    if (!Grants(ref, KEY_SET_VALUE))
      return Traced("delete-value", ref.path, OrEmpty(valueName), ERROR_ACCESS_DENIED);
    return Traced("delete-value", ref.path, OrEmpty(valueName),
                  Hive()->DeleteValue(ref.path, {}, OrEmpty(valueName)));
  });
}
