/*
 * Wraps one registry key opened under a fixed root: OpenKey, OpenExistingKey or CreateKey stores
 * the handle in key_, every read, write, delete and enumeration then acts on it, and CloseKey or
 * the destructor releases it. Reads and writes use fixed-size buffers and map value types onto
 * DWORD, int, CString, string arrays or byte vectors. Enumeration works by index: ReadValue asks a
 * value's type and size first, then reads it and turns its data into text. Failures are logged
 * through Failed, which returns FALSE so callers can return its result.
 */
#include "RegistryOp.h"

#include <cstring>
#include <utility>
#include <vector>

#include "DebugPrint.h"
#include "winerror.h"

namespace {

// Windows sizes these buffers in bytes of UTF-16; here a character is
// sizeof(WCHAR) bytes, so the texts keep the same number of characters.
constexpr DWORD kStringChars = 256;             // a 512-byte buffer...
// The buffer has 256 characters but only 250 are offered, so its last six stay NUL after any read.
constexpr DWORD kStringOfferedChars = 250;      // ...offered as 500 bytes
constexpr DWORD kMultiStringChars = 2048;       // 4096 bytes
// 2043 characters of strings plus the list's final NUL stay inside the 2048-character buffer.
constexpr DWORD kMultiStringLimitChars = 2043;  // 4086 bytes of strings
constexpr DWORD kEnumNameChars = 1024;
constexpr DWORD kEnumDataBytes = 1024;
constexpr DWORD kEnumTextChars = kEnumDataBytes / 2;

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_LINK || type == REG_MULTI_SZ;
}

// The text of `chars` characters, up to the first NUL.
CString TextOf(const wchar_t* data, DWORD chars) {
  // ab\0cd with chars 5 gives ab; without a NUL all `chars` characters are taken.
  DWORD length = 0;
  while (length < chars && data[length] != L'\0') ++length;
  return CString(data, static_cast<int>(length));
}

}  // namespace

RegistryOp::RegistryOp(HKEY root) : root_(root) {}

RegistryOp::~RegistryOp() { CloseKey(); }

BOOL RegistryOp::Failed(const wchar_t* operation, const wchar_t* name, LONG error) const {
  DebugPrint(L"%s -> %s Error return: %d\n", operation, name, static_cast<int>(error));
  return FALSE;
}

BOOL RegistryOp::Failed(const wchar_t* operation, LONG error) const {
  DebugPrint(L"%s -> Error return: %d\n", operation, static_cast<int>(error));
  return FALSE;
}

// key_ is reset so a later close, as in the destructor, does nothing.
void RegistryOp::CloseKey() {
  if (key_ != nullptr) {
    (void)RegCloseKey(key_);
    key_ = nullptr;
  }
}

BOOL RegistryOp::OpenKey(const wchar_t* subKey) {
  // KEY_ALL_ACCESS needs write rights, so a key the process may only read fails here and is
  // logged.
  const LONG result = RegOpenKeyExW(root_, subKey, 0, KEY_ALL_ACCESS, &key_);
  if (result == ERROR_SUCCESS) return TRUE;
  // A missing key is created, so OpenKey also succeeds for a new key.
  if (result == ERROR_FILE_NOT_FOUND) return CreateKey(subKey);
  return Failed(L"RegistryOp::OpenKey", subKey, result);
}

BOOL RegistryOp::OpenExistingKey(const wchar_t* subKey) {
  const LONG result = RegOpenKeyExW(root_, subKey, 0, KEY_ALL_ACCESS, &key_);
  if (result == ERROR_SUCCESS) return TRUE;
  // A missing key gives FALSE without a log entry; other errors are logged.
  if (result == ERROR_FILE_NOT_FOUND) return FALSE;
  return Failed(L"RegistryOp::OpenExistingKey", subKey, result);
}

BOOL RegistryOp::CreateKey(const wchar_t* subKey) {
  const LONG result = RegCreateKeyExW(root_, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  if (result == ERROR_SUCCESS) return TRUE;
  return Failed(L"RegistryOp::CreateKey", subKey, result);
}

BOOL RegistryOp::DeleteKey(const wchar_t* subKey) {
  // RegDeleteKeyW removes only a subkey with no subkeys of its own; DeleteKeyTree removes the
  // subkey and all below it.
  const LONG result = RegDeleteKeyW(key_, subKey);
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::DeleteKey", result);
}

BOOL RegistryOp::DeleteKeyTree(const wchar_t* subKey) {
  const LONG result = RegDeleteTreeW(key_, subKey);
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::DeleteKeyTree", result);
}

BOOL RegistryOp::DeleteValue(const wchar_t* name) {
  const LONG result = RegDeleteValueW(key_, name);
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::DeleteValue", result);
}

BOOL RegistryOp::VerifyValue(const wchar_t* name) {
  // Asks for no data, so only the value's presence is tested.
  const LONG result = RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, nullptr);
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::VerifyValue", name, result);
}

BOOL RegistryOp::Read(const wchar_t* name, DWORD* value) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  // The type is not checked: any value of at most 4 bytes is read, a shorter one keeping zero high
  // bytes, and a larger one fails with ERROR_MORE_DATA.
  const LONG result =
      RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size);
  if (result != ERROR_SUCCESS) return Failed(L"RegistryOp::Read", name, result);
  *value = data;
  return TRUE;
}

BOOL RegistryOp::Read(const wchar_t* name, int* value) {
  DWORD data = 0;
  if (!Read(name, &data)) return FALSE;
  *value = static_cast<int>(data);
  return TRUE;
}

BOOL RegistryOp::Read(const wchar_t* name, CString* value) {
  wchar_t buffer[kStringChars] = {};
  // 500 bytes are offered; a longer value fails with ERROR_MORE_DATA.
  DWORD size = kStringOfferedChars * sizeof(WCHAR);
  const LONG result =
      RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  if (result != ERROR_SUCCESS) return Failed(L"RegistryOp::Read", name, result);
  // A value stored without its terminator ends where its data ends.
  *value = TextOf(buffer, size / sizeof(WCHAR));
  return TRUE;
}

BOOL RegistryOp::Read(const wchar_t* name, CStringArray* values) {
  std::vector<wchar_t> buffer(kMultiStringChars, L'\0');
  DWORD size = kMultiStringChars * sizeof(WCHAR);
  const LONG result =
      RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (result != ERROR_SUCCESS) return Failed(L"RegistryOp::Read", name, result);
  // Appends to *values. The last character, the list's final NUL, is left out of the scan and
  // empty strings are dropped: a\0bc\0\0 of 12 bytes adds a and bc.
  const DWORD chars = size / sizeof(WCHAR);
  BOOL sawEnd = FALSE;
  CString current;
  for (DWORD i = 0; i + 1 < chars; ++i) {
    if (buffer[i] != L'\0') {
      current += buffer[i];
      continue;
    }
    sawEnd = TRUE;
    if (!current.IsEmpty()) values->Add(current);
    current.Empty();
  }
  // TRUE only if a NUL came before the last character, so a one-character value gives FALSE.
  return sawEnd;
}

BOOL RegistryOp::Read(const wchar_t* name, std::vector<BYTE>* data, DWORD capacity) {
  std::vector<BYTE> buffer(capacity);
  DWORD type = REG_NONE;
  DWORD size = capacity;
  const LONG result = RegQueryValueExW(key_, name, nullptr, &type, buffer.data(), &size);
  if (result != ERROR_SUCCESS) return Failed(L"RegistryOp::Read", name, result);
  // Only REG_BINARY is accepted; a value larger than `capacity` fails with ERROR_MORE_DATA.
  if (type != REG_BINARY) return Failed(L"RegistryOp::Read", name, ERROR_INVALID_DATA);
  // Cut to the bytes read; *data is replaced only on success.
  buffer.resize(size);
  *data = std::move(buffer);
  return TRUE;
}

BOOL RegistryOp::Write(const wchar_t* name, const wchar_t* text) {
  // The size counts the terminator, as REG_SZ data holds it: ab gives 6 bytes.
  const auto bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(WCHAR));
  const LONG result =
      RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::Write", name, result);
}

BOOL RegistryOp::Write(const wchar_t* name, CStringArray& values) {
  std::vector<wchar_t> buffer(kMultiStringChars, L'\0');
  DWORD used = 0;
  for (INT_PTR i = 0; i < values.GetSize(); ++i) {
    const CString& text = values[i];
    const auto chars = static_cast<DWORD>(text.GetLength()) + 1;
    // Each string is copied without its NUL; the zeroed buffer supplies it, and `used` counts it.
    if (chars + used > kMultiStringLimitChars) {
      DebugPrint(L"%s -> Buffer too small\n", L"RegistryOp::Write");
      return FALSE;
    }
    std::memcpy(buffer.data() + used, text.GetString(), (chars - 1) * sizeof(WCHAR));
    used += chars;
  }
  // One more character for the list's final NUL: a and bc give used 5 and 12 bytes, a\0bc\0\0.
  const DWORD bytes = (used + 1) * sizeof(WCHAR);
  const LONG result = RegSetValueExW(key_, name, 0, REG_MULTI_SZ,
                                     reinterpret_cast<const BYTE*>(buffer.data()), bytes);
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::Write", name, result);
}

BOOL RegistryOp::Write(const wchar_t* name, DWORD value) {
  const LONG result = RegSetValueExW(key_, name, 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&value), sizeof(value));
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::Write", name, result);
}

BOOL RegistryOp::Write(const wchar_t* name, int value) {
  return Write(name, static_cast<DWORD>(value));
}

BOOL RegistryOp::Write(const wchar_t* name, const std::vector<BYTE>& data) {
  const LONG result =
      RegSetValueExW(key_, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
  return result == ERROR_SUCCESS ? TRUE : Failed(L"RegistryOp::Write", name, result);
}

BOOL RegistryOp::EnumKeyNameWithIndex(DWORD index, CString& name) {
  wchar_t nameBuffer[kEnumNameChars] = {};
  DWORD nameChars = kEnumNameChars;
  std::vector<BYTE> data(kEnumDataBytes);
  DWORD dataBytes = kEnumDataBytes;
  // Enumerates values, not subkeys; data of more than 1024 bytes makes the call fail, which ends
  // EnumValueNames there.
  const LONG result =
      RegEnumValueW(key_, index, nameBuffer, &nameChars, nullptr, nullptr, data.data(), &dataBytes);
  if (result != ERROR_SUCCESS) return Failed(L"RegistryOp::EnumKeyNameWithIndex", result);
  name = nameBuffer;
  return TRUE;
}

BOOL RegistryOp::EnumSubKeyWithIndex(DWORD index, CString& name) {
  wchar_t nameBuffer[kEnumNameChars] = {};
  DWORD nameChars = kEnumNameChars;
  // Names up to 1023 characters plus NUL fit the buffer.
  const LONG result =
      RegEnumKeyExW(key_, index, nameBuffer, &nameChars, nullptr, nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return Failed(L"RegistryOp::EnumSubKeyWithIndex", result);
  name = nameBuffer;
  return TRUE;
}

std::vector<CString> RegistryOp::SubKeyNames() {
  std::vector<CString> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kEnumNameChars] = {};
    DWORD nameChars = kEnumNameChars;
    const LONG result =
        RegEnumKeyExW(key_, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
    // The normal end; any other error is logged and ends the list with the names found so far.
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) {
      (void)Failed(L"RegistryOp::SubKeyNames", result);
      break;
    }
    names.emplace_back(name);
  }
  return names;
}

BOOL RegistryOp::EnumValueNames(CStringArray& names) {
  BOOL found = FALSE;
  CString name;
  // Appends to `names`; the loop stops at the first failing index, so the normal end too is logged
  // through Failed. TRUE when any name was found.
  for (DWORD index = 0; EnumKeyNameWithIndex(index, name); ++index) {
    names.Add(name);
    found = TRUE;
  }
  return found;
}

BOOL RegistryOp::ListValueNames(std::vector<CString>* names) {
  for (DWORD index = 0;; ++index) {
    wchar_t nameBuffer[kEnumNameChars] = {};
    DWORD nameChars = kEnumNameChars;
    // No data is asked for, so a value of any size is listed; on an error `names` keeps what was
    // found.
    const LONG result =
        RegEnumValueW(key_, index, nameBuffer, &nameChars, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return TRUE;
    if (result != ERROR_SUCCESS) return Failed(L"RegistryOp::ListValueNames", result);
    names->emplace_back(nameBuffer);
  }
}

BOOL RegistryOp::EnumSubKeys(CString& text) {
  BOOL found = FALSE;
  CString name;
  for (DWORD index = 0; EnumSubKeyWithIndex(index, name); ++index) {
    text += name + L"\r\n";
    found = TRUE;
  }
  return found;
}

// The value at `index`: its name, type and data (text values up to 512
// characters, other data up to 1024 bytes; a larger value fails).
BOOL RegistryOp::ReadValue(DWORD index, RegistryValueInfo& record, BinaryText binary,
                           const wchar_t* operation) {
  wchar_t nameBuffer[kEnumNameChars] = {};
  DWORD nameChars = kEnumNameChars;
  DWORD type = REG_NONE;
  DWORD dataBytes = 0;
  // This first call asks only for the type and the data size.
  LONG result =
      RegEnumValueW(key_, index, nameBuffer, &nameChars, nullptr, &type, nullptr, &dataBytes);
  if (result != ERROR_SUCCESS) return Failed(operation, result);
  // Both limits come to 1024 bytes: 512 characters for text types.
  const DWORD capacity = IsTextType(type) ? kEnumTextChars * sizeof(WCHAR) : kEnumDataBytes;
  if (dataBytes > capacity) return Failed(operation, ERROR_MORE_DATA);
  // Two zeroed bytes past the capacity keep a NUL after text data that fills it.
  std::vector<BYTE> data(capacity + sizeof(WCHAR), 0);
  // The first call overwrote both sizes, so they are set again.
  nameChars = kEnumNameChars;
  dataBytes = capacity;
  result =
      RegEnumValueW(key_, index, nameBuffer, &nameChars, nullptr, &type, data.data(), &dataBytes);
  if (result != ERROR_SUCCESS) return Failed(operation, result);

  record.name = nameBuffer;
  record.type = type;
  record.text.Empty();
  const auto* text = reinterpret_cast<const wchar_t*>(data.data());
  const DWORD chars = dataBytes / sizeof(WCHAR);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK: record.text = TextOf(text, chars); break;
    case REG_BINARY:
      if (binary == BinaryText::HexBytes) {
        // Bytes 0x01 and 0xFF give 01 ff, each followed by a blank.
        BytesToHexText(data.data(), static_cast<int>(dataBytes), record.text);
      } else if (dataBytes > 0) {
        // Only the first byte, as a signed decimal: 0xFF gives -1.
        record.text.Format(L"%d", static_cast<int>(static_cast<signed char>(data[0])));
      }
      break;
    case REG_DWORD: {
      DWORD number = 0;
      // The zeroed buffer makes shorter data read with zero high bytes; %d shows 0xFFFFFFFF as -1.
      std::memcpy(&number, data.data(), sizeof(number));
      record.text.Format(L"%d", static_cast<int>(number));
      break;
    }
    case REG_MULTI_SZ: MultiStringToText(text, chars, record.text); break;
    case REG_QWORD: {
      ULONGLONG number = 0;
      std::memcpy(&number, data.data(), sizeof(number));
      record.text.Format(L"%I64u", number);
      break;
    }
    // Other types keep an empty text, with name and type still set.
    default: break;
  }
  return TRUE;
}

DWORD RegistryOp::EnumValues(RegistryValueInfo* records, DWORD capacity) {
  DWORD filled = 0;
  // Fills records from index 0 until `capacity` or the first failing read; `records` must hold
  // `capacity` entries.
  while (filled < capacity && ReadValue(filled, records[filled], BinaryText::FirstByteDecimal,
                                        L"RegistryOp::EnumValues")) {
    ++filled;
  }
  return filled;
}

void RegistryOp::EnumValues(RegistryValueInfo* records) {
  // The value count comes from RegQueryInfoKeyW, so `records` must hold that many.
  DWORD values = 0;
  const LONG result = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &values, nullptr, nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) {
    (void)Failed(L"RegistryOp::EnumValues", result);
    return;
  }
  // The listing ends where RegEnumValueW fails, which is logged as any end
  // of the list; the look past the last value fills no caller's record.
  if (EnumValues(records, values) == values) {
    RegistryValueInfo past;
    (void)ReadValue(values, past, BinaryText::FirstByteDecimal, L"RegistryOp::EnumValues");
  }
}

BOOL RegistryOp::EnumValueWithIndex(DWORD index, RegistryValueInfo& record) {
  return ReadValue(index, record, BinaryText::HexBytes, L"RegistryOp::EnumValueWithIndex");
}

void RegistryOp::BytesToHexText(const BYTE* data, int count, CString& text) {
  for (int i = 0; i < count; ++i) text.AppendFormat(L"%02x ", data[i]);
}

void RegistryOp::MultiStringToText(const wchar_t* data, DWORD chars, CString& text) {
  CString joined;
  // The last character, the list's final NUL, is dropped and each other NUL becomes a tab:
  // a\0bc\0\0 gives a, tab, bc, tab. `text` is replaced.
  for (DWORD i = 0; i + 1 < chars; ++i) joined += data[i] == L'\0' ? L'\t' : data[i];
  text = joined;
}
