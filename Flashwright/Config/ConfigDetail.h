// Helpers the configuration model's files share; not for callers outside it.
#pragma once

#include <afxstr.h>
#include <afxtempl.h>

#include <cstddef>
#include <functional>
#include <string>

#include <windef.h>
#include "ConfigRecords.h"
#include "ini/IniFile.h"

namespace NandFlashConfig::detail {

// ---- text (ConfigText.cpp); wide and 8-bit text convert through the ANSI code page ----
[[nodiscard]] std::string Narrow(const CString& text);
[[nodiscard]] CString Wide(const std::string& text);
[[nodiscard]] CString Lower(CString text);
// Only A to Z change, as the INI's own case folding.
[[nodiscard]] std::string LowerBytes(std::string text);
// The bytes of a fixed field up to its first zero byte, at most `size`.
[[nodiscard]] std::string FieldBytes(const char* field, std::size_t size);
[[nodiscard]] CString FieldText(const char* field, std::size_t size);
[[nodiscard]] CString ItemValueText(const ConfigItem& item);
// Sets every byte of the field to `fill`, then copies the text over its
// start, at most `size` bytes.
void StoreText(char* field, std::size_t size, const std::string& text, char fill);
// Copies at most chars - 1 characters and terminates.
void StoreName(WCHAR* field, std::size_t chars, const CString& text);
// Without every leading and trailing double quote.
[[nodiscard]] CString WithoutQuotes(CString text);

// ---- the configuration INI (ConfigLoad.cpp) ----
// What the last load made of the file it named (UnreadConfigPath); kept
// with the model's other state (ConfigState.cpp).
extern CString UnreadConfigFile;
// Rebuilds `list` from the items of the INI's section; entries without a name
// are skipped. FALSE at the first malformed item (the items before it stay).
BOOL BuildItemList(const CIniFile& ini, int sectionIndex, CArray<ConfigItem>& list);

// ---- the configuration INI's entries and the items (ConfigLookup.cpp) ----
// The index of the section in ConfigIni; -1, logged under `function`, when
// it is missing.
[[nodiscard]] int ConfigSectionIndex(const wchar_t* function, const CString& section);
// ConfigSectionIndex, then, when the section exists, the line that names the
// item and the value.
[[nodiscard]] int ConfigSectionForItem(const wchar_t* function, const CString& section,
                                       const CString& item, const CString& value);
// The item of that name (any case) when it has `type`; null otherwise, with
// "No config match" or the type mismatch logged under `function` (by
// `logMismatch` when one is given).
[[nodiscard]] ConfigItem* FindTypedItem(const wchar_t* function, const CString& name,
                                        ConfigItemType type, int* index,
                                        const std::function<void()>& logMismatch = {});
// Whether the entry name, lower-cased, contains the (lower-case) text.
[[nodiscard]] bool NameContains(const std::string& entryName, const std::string& lowerText);

// ---- images (ConfigImage.cpp) ----
// The `count` least significant bytes of `value`, least significant first;
// bytes past its eight are zero.
void StoreLittleEndian(BYTE* out, UINT64 value, int count);
// Whether the item's bytes lie inside an image of `imageBytes` bytes; logs
// the refusal under `function`.
[[nodiscard]] bool ItemFitsImage(const wchar_t* function, const ConfigItem& item, int imageBytes);
// Creates or truncates the file and writes the image; a file that cannot
// take every byte is removed again.
BOOL WriteImageFile(const wchar_t* function, const CString& path, const BYTE* image,
                    std::size_t size);

// ---- property lists (PropertyRows.cpp) ----
// Whether the list has rows; logs "Can not find any flash property info"
// under `function` when it has none.
[[nodiscard]] bool RowsLoaded(const wchar_t* function, const CArray<FlashProperty>& list);
// Resolves the pattern and loads the file found with `generate`; logs
// `failText` under `function` when that fails.
BOOL ReadListFile(const wchar_t* function, CString path, BOOL (*generate)(CString),
                  const wchar_t* failText);
// Loads a support list or a timing and driving list into `list`.
BOOL LoadPropertyRows(const wchar_t* function, const CString& path, CArray<FlashProperty>& list,
                      bool withVendor);
// The row at `index` when it is one a caller may select (0 to 1000) and it
// exists; null otherwise.
[[nodiscard]] const FlashProperty* SelectedRow(const CArray<FlashProperty>& list, int index);
// The row at `index` when it exists; null otherwise.
[[nodiscard]] const FlashProperty* RowAt(const CArray<FlashProperty>& list, int index);
// The value text of the property at `position` of the row; FALSE when the row
// has no such property.
BOOL RowValue(const FlashProperty& row, int position, CString* value);
// The value of the named property of the selected row; FALSE when no row is
// selected or the list has no such property.
BOOL SelectedRowValue(const CArray<FlashProperty>& list, int index, const CString& propertyName,
                      CString* value);
// Copies every property of the selected row into the configuration items and
// into "FW_SECTION" of ConfigIni; FALSE when no row is selected.
BOOL CopySelectedRowToConfig(const CArray<FlashProperty>& list, int index);

}  // namespace NandFlashConfig::detail
