// The timing and driving list: rows of timing and driving settings in the
// support list's file format, chosen by the current flash's vendor number and
// the drive's die, CE and LUN counts.
#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

constexpr wchar_t kFunction[] = L"NandFlashConfig::GetTimeDriveIndex";

struct Positions {
  int vendor = 0;
  int die = 0;
  int ce = 0;
  int lun = 0;
};

// Finds the properties a row choice compares; "CENum" only for the second
// form and "LunNumPerCE" only when more than one LUN per CE is asked for.
bool FindPositions(bool withCe, bool withLun, Positions* positions) {
  CurrentTimeDriveIndex = -1;
  if (TimeDrivePropertyList.IsEmpty()) {
    DebugPrint(L"%s -> Can not find any time drive property info\n", kFunction);
    return false;
  }
  const CArray<FlashProperty>& list = TimeDrivePropertyList;
  const bool found = GetPropertyIndex(list, L"FlashVendorNumNew", &positions->vendor) &&
                     GetPropertyIndex(list, L"TotalDie", &positions->die) &&
                     (!withCe || GetPropertyIndex(list, L"CENum", &positions->ce)) &&
                     (!withLun || GetPropertyIndex(list, L"LunNumPerCE", &positions->lun));
  if (!found) DebugPrint(L"%s -> Invalid time drive property info\n", kFunction);
  return found;
}

// A value that does not read counts as 0.
template <typename Number, typename Parser>
Number RowNumber(const FlashProperty& row, int position, Parser parse) {
  CString text;
  Number number = 0;
  if (detail::RowValue(row, position, &text)) (void)parse(text, &number);
  return number;
}

DWORD RowVendor(const FlashProperty& row, int position) {
  return RowNumber<DWORD>(row, position,
                          [](const CString& text, DWORD* out) { return ParseNumber(text, out); });
}

int RowCount(const FlashProperty& row, int position) {
  return RowNumber<int>(row, position,
                        [](const CString& text, int* out) { return ParseNumber(text, out); });
}

int RowDecimal(const FlashProperty& row, int position) {
  return RowNumber<int>(row, position, ParseDecimal);
}

// Chooses the first row of the current flash's vendor number with the die
// count, the CE count when one is given (the second form, which reads the
// counts as decimal digits only) and the LUN count when more than one.
BOOL ChooseRow(int totalDie, const int* ceNum, int lunNumPerCE) {
  const bool withLun = lunNumPerCE > 1;
  Positions at;
  if (!FindPositions(ceNum != nullptr, withLun, &at)) return FALSE;
  const auto count = ceNum != nullptr ? RowDecimal : RowCount;
  for (INT_PTR i = 0; i < TimeDrivePropertyList.GetSize(); ++i) {
    const FlashProperty& row = TimeDrivePropertyList[i];
    const DWORD vendor = RowVendor(row, at.vendor);
    const int die = count(row, at.die);
    if (vendor != CurrentFlashVendorNum || die != totalDie) continue;
    CString match;
    match.Format(L"Get match FlashVendorNum: 0x%08x, total die: %d", vendor, die);
    if (ceNum != nullptr) {
      const int ce = count(row, at.ce);
      if (ce != *ceNum) continue;
      match.AppendFormat(L", ce num: %d", ce);
    }
    if (withLun) {
      const int lun = count(row, at.lun);
      if (lun != lunNumPerCE) continue;
      match.AppendFormat(L", lun num: %d", lun);
    }
    DebugPrint(L"%s -> %s\n", kFunction, match.GetString());
    CurrentTimeDriveIndex = static_cast<int>(i);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

BOOL ReadTimeDrivePropertyFromIni(CString path) {
  return detail::ReadListFile(L"NandFlashConfig::ReadTimeDrivePropertyFromIni", path,
                              GenerateTimeDrivePropertyInfo,
                              L"%s -> Read time driving property fail\n");
}

BOOL GenerateTimeDrivePropertyInfo(CString path) {
  return detail::LoadPropertyRows(L"NandFlashConfig::GenerateTimeDrivePropertyInfo", path,
                                  TimeDrivePropertyList, false);
}

BOOL GetTimeDriveIndex(int totalDie, int lunNumPerCE) {
  return ChooseRow(totalDie, nullptr, lunNumPerCE);
}

BOOL GetTimeDriveIndex(int totalDie, int ceNum, int lunNumPerCE) {
  return ChooseRow(totalDie, &ceNum, lunNumPerCE);
}

BOOL GetTimeDrivePropertyValue(CString propertyName, CString* value) {
  return detail::SelectedRowValue(TimeDrivePropertyList, CurrentTimeDriveIndex, propertyName,
                                  value);
}

BOOL UpdateTimeDrivePropertyToConfig() {
  return detail::CopySelectedRowToConfig(TimeDrivePropertyList, CurrentTimeDriveIndex);
}

}  // namespace NandFlashConfig
