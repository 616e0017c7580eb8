#include "Qc1200/Qc1200NorKeep.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ByteFields.h"
#include "Crc32.h"
#include "QrxSSD.h"
#include "RegistryOp.h"
#include "Utf16Le.h"

namespace {

constexpr DWORD kErasedWord = 0xFFFFFFFF;
constexpr size_t kNorBytes = 2 * sizeof(DWORD) + kUpdateRecordBytes;
// The mark's three texts: a model of 40 characters, a serial number of 20,
// a device instance of at most MAX_DEVICE_ID_LEN, two tabs.
constexpr DWORD kMostBytes = kNorBytes + (40 + 20 + MAX_DEVICE_ID_LEN + 2) * 2;

bool IsErased(const BYTE* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](BYTE b) { return b == 0xFF; });
}

void PutWord(std::vector<BYTE>& out, DWORD word) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(word >> shift));
}

// The value that holds a drive's copy: its name's CRC-32.
CString ValueName(const DriveMark& drive) {
  const std::vector<BYTE> name = WideToUtf16Le(drive.Name().GetString());
  CString text;
  text.Format(L"%08X", Crc32().Calculate(0xFFFFFFFF, name.data(), static_cast<int>(name.size())));
  return text;
}

bool ParseCopy(const std::vector<BYTE>& value, KeptCopy* copy) {
  if (value.size() < kNorBytes) return false;
  copy->nor.recordAt = FieldAt<DWORD>(value.data(), 0);
  copy->nor.chTag = FieldAt<DWORD>(value.data(), sizeof(DWORD));
  std::memcpy(copy->nor.record, value.data() + 2 * sizeof(DWORD), sizeof(copy->nor.record));
  const std::wstring mark = Utf16LeToWide(value.data() + kNorBytes, value.size() - kNorBytes);
  const size_t first = mark.find(L'\t');
  const size_t second = first == std::wstring::npos ? first : mark.find(L'\t', first + 1);
  if (second == std::wstring::npos || mark.find(L'\t', second + 1) != std::wstring::npos) {
    return false;
  }
  copy->owner.model = mark.substr(0, first).c_str();
  copy->owner.serial = mark.substr(first + 1, second - first - 1).c_str();
  copy->owner.instance = mark.substr(second + 1).c_str();
  return true;
}

}  // namespace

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

DriveMark MarkOf(const QrxSSD& ssd) {
  DriveMark mark;
  mark.model = CString(ssd.m_szModelNumber).Trim();
  mark.serial = CString(ssd.m_szSerialNumber).Trim();
  WCHAR id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(ssd.m_devInst, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS) mark.instance = id;
  return mark;
}

bool IsErased(const NorKeep& nor) {
  return nor.chTag == kErasedWord && IsErased(nor.record, sizeof(nor.record));
}

bool ErasedOrPartOf(const NorKeep& read, const NorKeep& kept) {
  // Read at another place, the record must be erased there.
  if (read.recordAt != kept.recordAt) {
    return IsErased(read.record, sizeof(read.record)) && (read.chTag & kept.chTag) == kept.chTag;
  }
  for (size_t i = 0; i < sizeof(read.record); ++i) {
    if ((read.record[i] & kept.record[i]) != kept.record[i]) return false;
  }
  return (read.chTag & kept.chTag) == kept.chTag;
}

KeptNor ReadKeptNor(const DriveMark& drive, KeptCopy* copy) {
  RegistryOp registry(HKEY_CURRENT_USER);
  std::vector<BYTE> value;
  const CString name = ValueName(drive);
  if (!registry.OpenKey(kKeptNorKey)) return KeptNor::None;
  // A value there that cannot be read is not taken for none.
  if (!registry.Read(name, &value, kMostBytes)) {
    return registry.VerifyValue(name) ? KeptNor::Unreadable : KeptNor::None;
  }
  return ParseCopy(value, copy) ? KeptNor::Found : KeptNor::Unreadable;
}

std::vector<KeptCopy> OtherKeptNors(const DriveMark& drive) {
  std::vector<KeptCopy> copies;
  RegistryOp registry(HKEY_CURRENT_USER);
  std::vector<CString> names;
  if (!registry.OpenKey(kKeptNorKey) || !registry.ListValueNames(&names)) return copies;
  const CString own = ValueName(drive);
  for (const CString& name : names) {
    std::vector<BYTE> value;
    KeptCopy copy;
    if (name.CompareNoCase(own) != 0 && registry.Read(name, &value, kMostBytes) &&
        ParseCopy(value, &copy)) {
      copies.push_back(copy);
    }
  }
  return copies;
}

bool WriteKeptNor(const NorKeep& nor, const DriveMark& drive) {
  std::vector<BYTE> value;
  PutWord(value, nor.recordAt);
  PutWord(value, nor.chTag);
  value.insert(value.end(), nor.record, nor.record + sizeof(nor.record));
  const CString mark = drive.model + L"\t" + drive.serial + L"\t" + drive.instance;
  const std::vector<BYTE> text = WideToUtf16Le(mark.GetString());
  value.insert(value.end(), text.begin(), text.end());
  RegistryOp registry(HKEY_CURRENT_USER);
  return registry.OpenKey(kKeptNorKey) && registry.Write(ValueName(drive), value);
}

bool ForgetKeptNor(const DriveMark& drive) {
  RegistryOp registry(HKEY_CURRENT_USER);
  return registry.OpenKey(kKeptNorKey) && registry.DeleteValue(ValueName(drive));
}
