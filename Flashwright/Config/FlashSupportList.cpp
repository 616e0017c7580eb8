// The NAND flash support list: every flash part the firmware supports, found
// by the flash ID bytes a drive reports, with the properties the
// configuration takes over from the current flash.
#include <iterator>

#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

constexpr wchar_t kListFunction[] = L"NandFlashConfig::GetFlashIndexList";

// The ID text as the lookups compare it: lower case, no blanks.
CString NormalizedId(CString id) {
  id.MakeLower();
  id.Remove(L' ');
  id.Trim();
  return id;
}

// A row's "NandID" without blanks and commas.
CString RowId(const FlashProperty& row, int position) {
  CString id;
  (void)detail::RowValue(row, position, &id);
  id.Remove(L' ');
  id.Remove(L',');
  return id;
}

// The first steps of both lookup forms: no current flash, no matches.
bool StartLookup(const CString& flashIdText) {
  CurrentFlashIndex = -1;
  if (!detail::RowsLoaded(kListFunction, FlashPropertyList)) return false;
  DebugPrint(L"%s -> Try to find flash property for %s\n", kListFunction, flashIdText.GetString());
  FlashIndexList.RemoveAll();
  return true;
}

struct RequiredProperty {
  const wchar_t* name;
  const wchar_t* missingText;
};

}  // namespace

BOOL ReadFlashPropertyFromIni(CString path) {
  return detail::ReadListFile(L"NandFlashConfig::ReadFlashPropertyFromIni", path,
                              GenerateFlashPropertyInfo, L"%s -> Read flash property fail\n");
}

BOOL GenerateFlashPropertyInfo(CString path) {
  return detail::LoadPropertyRows(L"NandFlashConfig::GenerateFlashPropertyInfo", path,
                                  FlashPropertyList, true);
}

BOOL GetFlashIndexList(CString flashIdText) {
  if (!StartLookup(flashIdText)) return FALSE;
  const CString id = NormalizedId(flashIdText);
  int idPosition = 0;
  if (!GetPropertyIndex(FlashPropertyList, L"NandID", &idPosition)) {
    DebugPrint(L"%s -> Invalid flash property info\n", kListFunction);
    return FALSE;
  }
  for (INT_PTR i = 0; i < FlashPropertyList.GetSize(); ++i) {
    if (id.Find(RowId(FlashPropertyList[i], idPosition).MakeLower().GetString()) >= 0) {
      FlashIndexList.Add(static_cast<int>(i));
    }
  }
  if (FlashIndexList.IsEmpty()) return FALSE;
  CurrentFlashIndex = FlashIndexList[0];
  return TRUE;
}

// The ID must stand at the start of the ID text. The scan keeps the first
// match and, when its supply setting differs from vdd1v8, at most one later
// match with the setting asked for; two matches leave the choice to the
// caller.
BOOL GetFlashIndexList(CString flashIdText, int vdd1v8) {
  if (!StartLookup(flashIdText)) return FALSE;
  const CString id = NormalizedId(flashIdText);
  static constexpr RequiredProperty kRequired[] = {
      {L"NandID", L"%s -> NandID - Invalid flash property info\n"},
      {L"MID", L"%s -> MID - Invalid flash property info\n"},
      {L"Note", L"%s -> Note - Invalid flash property info\n"},
      {L"VDD1V8", L"%s -> VDD1V8 - Invalid flash property info\n"},
  };
  int positions[std::size(kRequired)] = {};
  for (std::size_t p = 0; p < std::size(kRequired); ++p) {
    if (!GetPropertyIndex(FlashPropertyList, kRequired[p].name, &positions[p])) {
      DebugPrint(kRequired[p].missingText, kListFunction);
      return FALSE;
    }
  }
  const int idPosition = positions[0];
  const int vddPosition = positions[3];

  int rowVdd = 1;  // a row without a readable setting keeps the one before
  for (INT_PTR i = 0; i < FlashPropertyList.GetSize(); ++i) {
    const FlashProperty& row = FlashPropertyList[i];
    CString vddText;
    (void)detail::RowValue(row, vddPosition, &vddText);
    (void)ParseDecimal(vddText, &rowVdd);
    const CString rowId = RowId(row, idPosition).MakeLower();
    if (id.Left(rowId.GetLength()) != rowId) continue;
    if (!FlashIndexList.IsEmpty() && rowVdd != vdd1v8) break;
    FlashIndexList.Add(static_cast<int>(i));
    if (rowVdd == vdd1v8) break;
  }
  if (FlashIndexList.IsEmpty()) return FALSE;
  if (FlashIndexList.GetSize() == 1) CurrentFlashIndex = FlashIndexList[0];
  return TRUE;
}

BOOL GetFlashIndex(CString idText, int* index) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::GetFlashIndex";
  if (!detail::RowsLoaded(kFunction, FlashPropertyList)) return FALSE;
  idText.MakeLower();
  idText.Trim();
  int idPosition = 0;
  if (!GetPropertyIndex(FlashPropertyList, L"NandID", &idPosition)) {
    DebugPrint(L"%s -> Invalid flash property info\n", kFunction);
    return FALSE;
  }
  for (INT_PTR i = 0; i < FlashPropertyList.GetSize(); ++i) {
    if (idText.Find(RowId(FlashPropertyList[i], idPosition).GetString()) >= 0) {
      *index = static_cast<int>(i);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GetFlashIndexByTypeStr(CString typeText, int* index) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::GetFlashIndexByTypeStr";
  if (!detail::RowsLoaded(kFunction, FlashPropertyList)) return FALSE;
  typeText.MakeUpper();
  typeText.Trim();
  DebugPrint(L"%s -> typeStr: %s\n", kFunction, typeText.GetString());
  int midPosition = 0;
  if (!GetPropertyIndex(FlashPropertyList, L"MID", &midPosition)) return FALSE;
  for (INT_PTR i = 0; i < FlashPropertyList.GetSize(); ++i) {
    CString mid;
    (void)detail::RowValue(FlashPropertyList[i], midPosition, &mid);
    mid.MakeUpper();
    mid.Trim();
    if (typeText.Find(mid.GetString()) < 0) continue;
    *index = static_cast<int>(i);
    DebugPrint(L"%s -> Get flash index: %d\n", kFunction, *index);
    return TRUE;
  }
  return FALSE;
}

BOOL GetFlashPropertyValue(CString propertyName, CString* value) {
  return detail::SelectedRowValue(FlashPropertyList, CurrentFlashIndex, propertyName, value);
}

BOOL GetFlashName(CString* name) {
  const FlashProperty* row = detail::SelectedRow(FlashPropertyList, CurrentFlashIndex);
  if (row == nullptr) return FALSE;
  *name = row->name;
  return TRUE;
}

CString GetFlashInfo() {
  const FlashProperty* row = detail::RowAt(FlashPropertyList, CurrentFlashIndex);
  return row == nullptr ? CString() : CString(row->name);
}

CString GetFlashVendor() {
  const FlashProperty* row = detail::RowAt(FlashPropertyList, CurrentFlashIndex);
  return row == nullptr ? CString() : CString(row->vendor);
}

BOOL UpdateFlashPropertyToConfig() {
  return detail::CopySelectedRowToConfig(FlashPropertyList, CurrentFlashIndex);
}

}  // namespace NandFlashConfig
