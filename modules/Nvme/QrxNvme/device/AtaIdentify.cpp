// ATA IDENTIFY DEVICE through SMART_RCV_DRIVE_DATA on the disk handle.
#include <ntdddisk.h>

#include <cstring>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

// The answer buffer reserves this many data bytes after the SENDCMDOUTPARAMS header, and a caller
// may ask for at most this many.
constexpr DWORD kIdentifyBytes = 512;
constexpr BYTE kAtaIdentifyDevice = 0xEC;

}  // namespace

int NvmeSSD::Identify(void* out, DWORD length) {
  // A length of 0 passes this test and later copies nothing; any length above 512 is refused with
  // 0 before anything is sent.
  if (out == nullptr || length > kIdentifyBytes) return 0;
  SENDCMDINPARAMS in{};
  in.cBufferSize = kIdentifyBytes;
  in.irDriveRegs.bFeaturesReg = 0;
  in.irDriveRegs.bSectorCountReg = 1;
  in.irDriveRegs.bSectorNumberReg = 1;
  in.irDriveRegs.bCylLowReg = 0;
  in.irDriveRegs.bCylHighReg = 0;
  in.irDriveRegs.bDriveHeadReg = 0xA0;
  in.irDriveRegs.bCommandReg = kAtaIdentifyDevice;
  in.bDriveNumber = 0;
  // The answer holds the output header up to bBuffer and then the 512 identify bytes, so the data
  // starts at offsetof(SENDCMDOUTPARAMS, bBuffer).
  BYTE answer[offsetof(SENDCMDOUTPARAMS, bBuffer) + kIdentifyBytes] = {};
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(m_diskHandle, SMART_RCV_DRIVE_DATA, &in, sizeof in, answer,
                                  sizeof answer, &returned, nullptr);
  if (!ok) {
    QRX_LOG(L"Identify fail, getlasterror: %u\n", GetLastError());
    return 0;
  }
  // Only the first `length` bytes after the output header reach the caller; the function answers 1
  // here and 0 on every earlier exit.
  std::memcpy(out, answer + offsetof(SENDCMDOUTPARAMS, bBuffer), length);
  return 1;
}
