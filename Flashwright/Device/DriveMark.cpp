/*
 * Builds, compares, stores and parses drive marks, and decides which listed drive a kept mark
 * refers to. MarkOf fills a mark from a QrxSSD's trimmed model and serial texts and its
 * controller's device instance ID. Text joins the three fields with tabs and ParseDriveMark splits
 * that text back into them, while TextKeyName turns any text into an eight-digit hex CRC-32
 * registry name. ChooseListedDrive combines ReportsName and AtPlace through OnlyEntry, which
 * accepts a choice only when exactly one listed drive matches.
 */
#include "DriveMark.h"

#include <algorithm>

#include "Crc32.h"
#include "QrxSSD.h"
#include "Utf16Le.h"

CString DriveMark::Name() const {
  // Example: model "M", serial blank, instance "pci\x" gives "M", two tabs, then "PCI\X". The copy
  // lets MakeUpper run without touching the const mark's own instance.
  if (!serial.IsEmpty()) return model + L"\t" + serial;
  if (instance.IsEmpty()) return CString();
  CString place = instance;
  return model + L"\t\t" + place.MakeUpper();
}

bool DriveMark::ReportsName(const DriveMark& drive) const {
  // With a blank serial only the model can match, so all blank-serial drives of one model report
  // the same name. With a serial, an empty kept model accepts a drive of any model.
  if (serial.IsEmpty()) return drive.serial.IsEmpty() && drive.model == model;
  return drive.serial == serial && (model.IsEmpty() || drive.model == model);
}

bool DriveMark::AtPlace(const DriveMark& drive) const {
  // An empty place matches nothing, not even another empty place. The comparison ignores case, so
  // the upper-cased form that Name builds still matches.
  return !instance.IsEmpty() && instance.CompareNoCase(drive.instance) == 0;
}

CString DriveMark::Description() const {
  if (!serial.IsEmpty()) return model + L" " + serial;
  return DescriptionWithPlace();
}

CString DriveMark::DescriptionWithPlace() const {
  CString text = serial.IsEmpty() ? model : model + L" " + serial;
  if (instance.IsEmpty()) return text;
  return text + L" (" + instance + L")";
}

CString DriveMark::Text() const { return model + L"\t" + serial + L"\t" + instance; }

DriveMark MarkOf(const QrxSSD& ssd) {
  DriveMark mark;
  mark.model = CString(ssd.m_szModelNumber).Trim();
  mark.serial = CString(ssd.m_szSerialNumber).Trim();
  WCHAR id[MAX_DEVICE_ID_LEN + 1] = {};
  // The buffer is zero-filled and one character longer than the length passed, so the ID stays
  // terminated. On failure the instance stays empty and the mark can then bind by serial only.
  if (CM_Get_Device_IDW(ssd.m_devInst, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS) mark.instance = id;
  return mark;
}

bool ParseDriveMark(const std::wstring& text, DriveMark* mark) {
  const size_t first = text.find(L'\t');
  const size_t second = first == std::wstring::npos ? first : text.find(L'\t', first + 1);
  // The text must hold exactly two tabs; fewer, or a third, rejects it. Example: "M\tS\tI" gives
  // first 1 and second 3, and so the fields "M", "S" and "I". Empty fields are accepted.
  if (second == std::wstring::npos || text.find(L'\t', second + 1) != std::wstring::npos) {
    return false;
  }
  mark->model = text.substr(0, first).c_str();
  mark->serial = text.substr(first + 1, second - first - 1).c_str();
  mark->instance = text.substr(second + 1).c_str();
  return true;
}

CString TextKeyName(const CString& text) {
  const std::vector<BYTE> bytes = WideToUtf16Le(text.GetString());
  CString name;
  // The CRC is started from 0xFFFFFFFF over the UTF-16LE bytes and printed as eight upper-case hex
  // digits, so equal texts give equal names.
  name.Format(L"%08X", Crc32().Calculate(0xFFFFFFFF, bytes.data(), static_cast<int>(bytes.size())));
  return name;
}

CString MarkKeyName(const DriveMark& mark) { return TextKeyName(mark.Text()); }

namespace {

// The one entry of `listed` that `accept` takes; kNoListedEntry when none or
// several do.
template <typename Accept>
int OnlyEntry(const std::vector<DriveMark>& listed, const Accept& accept) {
  int found = kNoListedEntry;
  for (int i = 0; i < static_cast<int>(listed.size()); ++i) {
    if (!accept(listed[i])) continue;
    // A second match ends the search at once, so an ambiguous list chooses nothing.
    if (found != kNoListedEntry) return kNoListedEntry;
    found = i;
  }
  return found;
}

}  // namespace

ListedChoice ChooseListedDrive(const DriveMark& kept, bool placeBinds,
                               const std::vector<DriveMark>& listed) {
  ListedChoice choice;
  // Name is empty only when both the serial and the instance are blank.
  if (kept.Name().IsEmpty()) {
    // A record that names no drive: only a list with one drive that can
    // take it tells which.
    choice.entry = OnlyEntry(listed, [&kept](const DriveMark& drive) {
      return kept.model.IsEmpty() || drive.model == kept.model;
    });
    return choice;
  }
  const auto reports = [&kept](const DriveMark& drive) { return kept.ReportsName(drive); };
  // When more than one listed drive reports the name, the name alone cannot pick one, so the place
  // has to decide.
  choice.sharedNow = std::count_if(listed.begin(), listed.end(), reports) > 1;
  choice.boundByPlace = placeBinds || kept.serial.IsEmpty() || choice.sharedNow;
  if (!choice.boundByPlace) {
    choice.entry = OnlyEntry(listed, reports);
    return choice;
  }
  choice.entry = OnlyEntry(listed, [&kept](const DriveMark& drive) {
    return kept.ReportsName(drive) && kept.AtPlace(drive);
  });
  return choice;
}
