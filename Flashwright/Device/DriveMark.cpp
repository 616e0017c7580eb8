#include "DriveMark.h"

#include "QrxSSD.h"

CString DriveMark::Name() const {
  if (!serial.IsEmpty()) return model + L"\t" + serial;
  if (instance.IsEmpty()) return CString();
  CString place = instance;
  return model + L"\t\t" + place.MakeUpper();
}

bool DriveMark::Binds(const DriveMark& drive) const {
  const CString name = Name();
  return !name.IsEmpty() && name == drive.Name();
}

bool DriveMark::MayBe(const DriveMark& drive) const {
  return serial.IsEmpty() && drive.serial.IsEmpty() && model == drive.model && !Binds(drive);
}

CString DriveMark::Description() const {
  if (!serial.IsEmpty()) return model + L" " + serial;
  if (instance.IsEmpty()) return model;
  return model + L" (" + instance + L")";
}

CString DriveMark::Text() const { return model + L"\t" + serial + L"\t" + instance; }

DriveMark MarkOf(const QrxSSD& ssd) {
  DriveMark mark;
  mark.model = CString(ssd.m_szModelNumber).Trim();
  mark.serial = CString(ssd.m_szSerialNumber).Trim();
  WCHAR id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(ssd.m_devInst, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS) mark.instance = id;
  return mark;
}

bool ParseDriveMark(const std::wstring& text, DriveMark* mark) {
  const size_t first = text.find(L'\t');
  const size_t second = first == std::wstring::npos ? first : text.find(L'\t', first + 1);
  if (second == std::wstring::npos || text.find(L'\t', second + 1) != std::wstring::npos) {
    return false;
  }
  mark->model = text.substr(0, first).c_str();
  mark->serial = text.substr(first + 1, second - first - 1).c_str();
  mark->instance = text.substr(second + 1).c_str();
  return true;
}
