#include "Qc1200/Qc1200NorKeep.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ByteFields.h"
#include "DeviceState.h"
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

}  // namespace

bool DriveMark::Binds(const DriveMark& drive) const {
  return !instance.IsEmpty() && model == drive.model && serial == drive.serial &&
         instance.CompareNoCase(drive.instance) == 0;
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

KeptNor ReadKeptNor(NorKeep* nor, DriveMark* owner) {
  RegistryOp registry(HKEY_CURRENT_USER);
  std::vector<BYTE> value;
  if (!registry.OpenKey(kFlashwrightRegistryKey)) return KeptNor::None;
  // A value there that cannot be read is not taken for none.
  if (!registry.Read(kKeptNorValue, &value, kMostBytes)) {
    return registry.VerifyValue(kKeptNorValue) ? KeptNor::Unreadable : KeptNor::None;
  }
  if (value.size() < kNorBytes) return KeptNor::Unreadable;
  nor->recordAt = FieldAt<DWORD>(value.data(), 0);
  nor->chTag = FieldAt<DWORD>(value.data(), sizeof(DWORD));
  std::memcpy(nor->record, value.data() + 2 * sizeof(DWORD), sizeof(nor->record));
  const std::wstring mark = Utf16LeToWide(value.data() + kNorBytes, value.size() - kNorBytes);
  const size_t first = mark.find(L'\t');
  const size_t second = first == std::wstring::npos ? first : mark.find(L'\t', first + 1);
  if (second == std::wstring::npos || mark.find(L'\t', second + 1) != std::wstring::npos) {
    return KeptNor::Unreadable;
  }
  owner->model = mark.substr(0, first).c_str();
  owner->serial = mark.substr(first + 1, second - first - 1).c_str();
  owner->instance = mark.substr(second + 1).c_str();
  return KeptNor::Found;
}

bool WriteKeptNor(const NorKeep& nor, const DriveMark& owner) {
  std::vector<BYTE> value;
  PutWord(value, nor.recordAt);
  PutWord(value, nor.chTag);
  value.insert(value.end(), nor.record, nor.record + sizeof(nor.record));
  const CString mark = owner.model + L"\t" + owner.serial + L"\t" + owner.instance;
  const std::vector<BYTE> text = WideToUtf16Le(mark.GetString());
  value.insert(value.end(), text.begin(), text.end());
  RegistryOp registry(HKEY_CURRENT_USER);
  return registry.OpenKey(kFlashwrightRegistryKey) && registry.Write(kKeptNorValue, value);
}

bool ForgetKeptNor() {
  RegistryOp registry(HKEY_CURRENT_USER);
  return registry.OpenKey(kFlashwrightRegistryKey) && registry.DeleteValue(kKeptNorValue);
}
