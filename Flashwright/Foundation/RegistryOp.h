// The program's registry wrapper: one object per use, built on the stack for a
// root key, which opens or creates one sub-key, reads or writes a few values
// and closes the key when it goes. Every failure is logged through DebugPrint
// and reported as FALSE.
#pragma once

#include <afxcoll.h>
#include <afxstr.h>
#include <winreg.h>

#include <vector>

// One value as the listing operations give it: its data as text (strings as
// they are, numbers in decimal, multi-strings joined with tabs, binary data
// as the listing operation says).
struct RegistryValueInfo {
  CString name;
  CString text;
  DWORD type = REG_NONE;
};

class RegistryOp {
 public:
  explicit RegistryOp(HKEY root);
  ~RegistryOp();
  RegistryOp(const RegistryOp&) = delete;
  RegistryOp& operator=(const RegistryOp&) = delete;

  void CloseKey();
  // Opens the sub-key with all rights; one that does not exist is created.
  BOOL OpenKey(const wchar_t* subKey);
  // Opens the sub-key only where it exists; a missing one is no failure to
  // log.
  BOOL OpenExistingKey(const wchar_t* subKey);
  BOOL CreateKey(const wchar_t* subKey);
  BOOL DeleteKey(const wchar_t* subKey);
  BOOL DeleteKeyTree(const wchar_t* subKey);
  BOOL DeleteValue(const wchar_t* name);
  BOOL VerifyValue(const wchar_t* name);

  // The 32-bit forms read 4 data bytes whatever the value's type; the string
  // form reads a text of at most 249 characters; the multi-string form
  // appends each non-empty string to `values`.
  BOOL Read(const wchar_t* name, DWORD* value);
  BOOL Read(const wchar_t* name, int* value);
  BOOL Read(const wchar_t* name, CString* value);
  BOOL Read(const wchar_t* name, CStringArray* values);
  // The binary form: a REG_BINARY value of at most `capacity` bytes, whole
  // (a value of another type or a larger one is not read).
  BOOL Read(const wchar_t* name, std::vector<BYTE>* data, DWORD capacity);

  BOOL Write(const wchar_t* name, const wchar_t* text);
  BOOL Write(const wchar_t* name, CStringArray& values);
  BOOL Write(const wchar_t* name, DWORD value);
  BOOL Write(const wchar_t* name, int value);
  BOOL Write(const wchar_t* name, const std::vector<BYTE>& data);

  BOOL EnumKeyNameWithIndex(DWORD index, CString& name);
  BOOL EnumSubKeyWithIndex(DWORD index, CString& name);
  BOOL EnumValueNames(CStringArray& names);
  // The names of all the key's values, whatever the size of their data (the
  // listing above stops at a value of more than 1024 bytes).
  BOOL ListValueNames(std::vector<CString>* names);
  // The sub-keys' names, in index order.
  [[nodiscard]] std::vector<CString> SubKeyNames();
  // The sub-keys' names, each followed by "\r\n".
  BOOL EnumSubKeys(CString& text);
  // Fills one record per value, in index order, at most `capacity`; the
  // number of records filled.
  DWORD EnumValues(RegistryValueInfo* records, DWORD capacity);
  // The same for a caller that supplies a record for every value of the key:
  // as many records as the key holds values are filled at most.
  void EnumValues(RegistryValueInfo* records);
  BOOL EnumValueWithIndex(DWORD index, RegistryValueInfo& record);

  // Appends "%02x " per byte.
  static void BytesToHexText(const BYTE* data, int count, CString& text);
  // The strings of a multi-string, each NUL between them turned into a tab
  // (every character but the last); `chars` counts the data's characters.
  static void MultiStringToText(const wchar_t* data, DWORD chars, CString& text);

 private:
  // How the listing operations show binary data.
  enum class BinaryText { FirstByteDecimal, HexBytes };

  BOOL Failed(const wchar_t* operation, const wchar_t* name, LONG error) const;
  BOOL Failed(const wchar_t* operation, LONG error) const;
  BOOL ReadValue(DWORD index, RegistryValueInfo& record, BinaryText binary,
                 const wchar_t* operation);

  HKEY key_ = nullptr;
  HKEY root_;
};
