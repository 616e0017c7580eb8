// The dialog's own reads of the worker's devices: the consistency check of a
// multi-drive list and the ROM-code CRC of the selected drive's family.
#include <cstdio>
#include <vector>

#include <afxfile.h>

#include "Crc32.h"
#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "TestThread.h"

namespace {

constexpr int kFamilyQc1300 = 2;
constexpr int kFamilyQc1600 = 7;

bool HasFlashVendorRegister(int family) {
  return family == kFamilyQc1300 || family == kFamilyQc1600;
}

DWORD FlashVendorRegister(int family) { return family == kFamilyQc1300 ? 0xAFF05C78 : 0xA0245C78; }

// Opens the drive, reads its flash vendor number and closes it again.
enum class VendorRead { Ok, OpenFailed, ReadFailed };
VendorRead ReadFlashVendor(QrxSSD& device, DWORD& value) {
  if (!device.DeviceOpen()) return VendorRead::OpenFailed;
  const int read = device.DeviceReadReg(FlashVendorRegister(device.IcTypeCode), 4, &value);
  (void)device.DeviceClose();
  return read ? VendorRead::Ok : VendorRead::ReadFailed;
}

const wchar_t* RomFileName(int family) {
  switch (family) {
    case 3: return L"QC1400.bin";
    case 4:
    case 5: return L"QC1200.bin";
    case 6:
    case 9: return L"QC1500.bin";
    case 7: return L"QC1600.bin";
    case 8: return L"QC1800.bin";
    default: return L"QC1300.bin";
  }
}

}  // namespace

int CFlashwrightDlg::VerifyDeviceConsistency(int count) {
  constexpr const wchar_t* kWhere = L"CFlashwrightDlg::VerifyDeviceConsistency";
  if (count == 1) return 1;
  if (m_pTestThread == nullptr) return 0;
  const auto hold = m_pTestThread->LockFromUiThread();
  QrxSSD* first = m_pTestThread->DeviceAt(0);
  if (first == nullptr) return 0;
  DWORD reference = 0;
  if (HasFlashVendorRegister(first->IcTypeCode)) {
    const VendorRead read = ReadFlashVendor(*first, reference);
    if (read == VendorRead::OpenFailed) {
      DebugPrint(L"%s -> open disk[0] fail\n", kWhere);
      return 0;
    }
    if (read == VendorRead::ReadFailed) {
      DebugPrint(L"%s -> Read disk[0] FlashVendorNum fail\n", kWhere);
      return 0;
    }
  }
  CString firstModel(first->m_szModelNumber);
  firstModel.Trim();
  int result = 1;
  for (int i = 0; i < count; ++i) {
    QrxSSD* device = m_pTestThread->DeviceAt(i);
    if (device == nullptr) return 0;  // the list changed under the count
    CString model(device->m_szModelNumber);
    if (model.Trim() != firstModel) {
      DebugPrint(L"%s -> disk[%d] modelNumber differ with disk[0]\n", kWhere, i);
      result = 0;
    }
    if (device->m_capacity != first->m_capacity) {
      DebugPrint(L"%s -> disk[%d] capacity differ with disk[0]\n", kWhere, i);
      result = 0;
    }
    if (device->IcTypeCode != first->IcTypeCode) {
      DebugPrint(L"%s -> disk[%d] icVersionType differ with disk[0]\n", kWhere, i);
      result = 0;
    }
    if (!HasFlashVendorRegister(device->IcTypeCode)) continue;
    DWORD value = 0;
    const VendorRead read = ReadFlashVendor(*device, value);
    if (read == VendorRead::OpenFailed) {
      DebugPrint(L"%s -> open disk[%d] fail\n", kWhere, i);
      result = 0;
      break;
    }
    if (read == VendorRead::ReadFailed) {
      DebugPrint(L"%s -> Read disk[%d] FlashVendorNum fail\n", kWhere, i);
      return 0;
    }
    if (value != reference) {
      DebugPrint(L"%s -> disk[%d] FlashVendorNum differ with disk[0]\n", kWhere, i);
      result = 0;
      break;
    }
  }
  return result;
}

// Sent by the worker, which waits in the send while holding its state: the
// selected drive is read here without the lock. The file is the selected
// drive's, and a CRC that could not be computed leaves kNoRomCodeCrc for
// the sender to see, never the CRC of an earlier request.
LRESULT CFlashwrightDlg::GetROMCodeCrcValue(WPARAM, LPARAM) {
  constexpr DWORD kUnit = 512;
  RomCodeCrc = kNoRomCodeCrc;
  const QrxSSD* selected = m_pTestThread != nullptr ? m_pTestThread->m_pCurDevice : nullptr;
  const CString path = m_strFwPath + RomFileName(selected != nullptr ? selected->IcTypeCode : 2);
  CFile file;
  if (!file.Open(path.GetString(), CFile::modeRead | CFile::typeBinary)) return 0;
  std::vector<BYTE> buffer;
  try {
    const ULONGLONG size = file.GetLength();
    if (size > 0x7FFFFFFF - kUnit) return 0;
    buffer.assign(static_cast<size_t>((size + kUnit - 1) / kUnit * kUnit), 0);
    (void)file.Read(buffer.data(), static_cast<UINT>(size));
  } catch (CFileException* error) {
    error->Delete();
    return 0;
  }
  const DWORD length = static_cast<DWORD>(buffer.size());
  RomCodeCrc = CalCrc32(buffer.data(), static_cast<int>(length));
  DebugPrint(L"%s -> ROM CRC: 0x%08x\n", L"CFlashwrightDlg::GetROMCodeCrcValue", RomCodeCrc);
  return 0;
}

DWORD CFlashwrightDlg::CalCrc32(const BYTE* data, int length) {
  const Crc32 crc;
  const DWORD value = crc.Calculate(0xFFFFFFFF, data, length);
  DebugPrint(L"%s -> Get crc: 0x%08x\n", L"CFlashwrightDlg::CalCrc32", value);
  return value;
}
