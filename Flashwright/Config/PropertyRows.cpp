// The file format that the NAND flash support list and the timing and
// driving list share, and the row operations both lists use.
//
// "VendorList" names the sections that hold rows, "PropertyName" names the
// properties in order, and each entry of a named section is one row: its
// values in property order, each followed by a semicolon.
#include <algorithm>
#include <vector>

#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "General.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

// SelectedRow refuses indexes above this even when the list has more rows; 1000 itself still
// passes.
constexpr int kMaxSelectableIndex = 1000;

// Keeps a row's stored count within 0 to kMaxPropertyCount before it bounds any loop; a count of
// -3 gives 0.
int ItemCount(const FlashProperty& row) {
  return std::clamp(static_cast<int>(row.itemCount), 0, kMaxPropertyCount);
}

CString PropertyValueText(const FlashPropertyItem& item) {
  return detail::FieldText(item.value, sizeof(item.value));
}

}  // namespace

// Positions come from the first row only, because LoadPropertyRows gives every row one value per
// name, in PropertyName order. Names match without regard to case. On no match *index is left
// unchanged.
BOOL GetPropertyIndex(const CArray<FlashProperty>& list, CString propertyName, int* index) {
  if (!detail::RowsLoaded(L"NandFlashConfig::GetPropertyIndex", list)) return FALSE;
  const FlashProperty& first = list[0];
  for (int i = 0; i < ItemCount(first); ++i) {
    if (propertyName.CompareNoCase(first.items[i].name) == 0) {
      *index = i;
      return TRUE;
    }
  }
  return FALSE;
}

namespace detail {

bool RowsLoaded(const wchar_t* function, const CArray<FlashProperty>& list) {
  if (!list.IsEmpty()) return true;
  DebugPrint(L"%s -> Can not find any flash property info\n", function);
  return false;
}

// generate runs only once the file is found, and its result is returned as it is. failText is a
// format that takes the function name.
BOOL ReadListFile(const wchar_t* function, CString path, BOOL (*generate)(CString),
                  const wchar_t* failText) {
  if (!CGeneral::SearchFile(path)) {
    DebugPrint(L"%s -> Can not find file: %s\n", function, path.GetString());
    return FALSE;
  }
  const BOOL loaded = generate(path);
  if (!loaded) DebugPrint(failText, function);
  return loaded;
}

BOOL LoadPropertyRows(const wchar_t* function, const CString& path, CArray<FlashProperty>& list,
                      bool withVendor) {
  // Clearing first means nothing of an earlier load survives this one.
  list.RemoveAll();
  CIniFile ini{CString()};
  ini.AssignPath(path);
  (void)ini.LoadFile();  // an unreadable file shows as missing sections
  const int vendors = ini.SectionIndex("VendorList");
  const int properties = ini.SectionIndex("PropertyName");
  // An unreadable file also ends here, since its sections read as missing.
  if (vendors < 0 || properties < 0) return FALSE;

  std::vector<CString> names;
  for (unsigned j = 0; j < ini.EntryCount(static_cast<unsigned>(properties)); ++j) {
    const std::string name = ini.EntryName(static_cast<unsigned>(properties), j);
    DebugPrint(L"%s -> Get flash property name: %S\n", function, name.c_str());
    names.push_back(Wide(name));
  }
  // More names than property slots fails the whole load.
  if (names.size() > static_cast<std::size_t>(kMaxPropertyCount)) {
    DebugPrint(L"%s -> More than %d property names\n", function, kMaxPropertyCount);
    return FALSE;
  }

  for (unsigned v = 0; v < ini.EntryCount(static_cast<unsigned>(vendors)); ++v) {
    const std::string sectionName = ini.EntryName(static_cast<unsigned>(vendors), v);
    const int section = ini.SectionIndex(sectionName);
    // A VendorList entry naming a missing section fails the whole load, not only that vendor.
    if (section < 0) {
      DebugPrint(L"%s -> No %S section\n", function, sectionName.c_str());
      return FALSE;
    }
    for (unsigned e = 0; e < ini.EntryCount(static_cast<unsigned>(section)); ++e) {
      CArray<FlashPropertyItem> values;
      if (!SplitPropertyValues(Wide(ini.EntryValue(static_cast<unsigned>(section), e, "")),
                               &values)) {
        continue;  // a row that does not end with a semicolon is left out
      }
      // A row must carry exactly one value per name: with 5 names, "a;b;c;d;" fails the whole
      // load.
      if (values.GetSize() != static_cast<INT_PTR>(names.size())) {
        DebugPrint(L"%s -> Flash property info invalid\n", function);
        return FALSE;
      }
      FlashProperty row{};
      // The row is named after its vendor section, cut to kNameChars - 1 chars.
      StoreName(row.name, kNameChars, Wide(sectionName));
      // The vendor is taken from the second value, whatever PropertyName calls that position.
      if (withVendor && values.GetSize() > 1) {
        StoreName(row.vendor, kNameChars, PropertyValueText(values[1]));
      }
      row.itemCount = static_cast<INT32>(values.GetSize());
      for (int k = 0; k < row.itemCount; ++k) {
        row.items[k] = values[k];
        // Each item carries its own property name, which CopySelectedRowToConfig uses as the
        // configuration item name.
        StoreName(row.items[k].name, kNameChars, names[static_cast<std::size_t>(k)]);
      }
      list.Add(row);
    }
  }
  return TRUE;
}

// Any index out of range, -1 for no current flash included, gives null.
const FlashProperty* RowAt(const CArray<FlashProperty>& list, int index) {
  return index >= 0 && index < list.GetSize() ? &list[index] : nullptr;
}

const FlashProperty* SelectedRow(const CArray<FlashProperty>& list, int index) {
  return index > kMaxSelectableIndex ? nullptr : RowAt(list, index);
}

// A position outside the row's clamped count gives FALSE and leaves *value unchanged.
BOOL RowValue(const FlashProperty& row, int position, CString* value) {
  if (position < 0 || position >= ItemCount(row)) return FALSE;
  *value = PropertyValueText(row.items[position]);
  return TRUE;
}

// The position found on the first row is applied to the selected row.
BOOL SelectedRowValue(const CArray<FlashProperty>& list, int index, const CString& propertyName,
                      CString* value) {
  const FlashProperty* row = SelectedRow(list, index);
  int position = 0;
  if (row == nullptr || !GetPropertyIndex(list, propertyName, &position)) return FALSE;
  return RowValue(*row, position, value);
}

// Each property goes to the item of that name and to every FW_SECTION entry whose name contains
// it. Misses on either side are ignored, so any selected row gives TRUE.
BOOL CopySelectedRowToConfig(const CArray<FlashProperty>& list, int index) {
  const FlashProperty* row = SelectedRow(list, index);
  if (row == nullptr) return FALSE;
  for (int i = 0; i < ItemCount(*row); ++i) {
    const FlashPropertyItem& item = row->items[i];
    (void)SetConfigData(item.name, item.value);
    (void)UpdateConfigIniFile(L"FW_SECTION", item.name, PropertyValueText(item));
  }
  return TRUE;
}

}  // namespace detail
}  // namespace NandFlashConfig
