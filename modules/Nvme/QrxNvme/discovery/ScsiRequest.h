// One SCSI command for DeviceOperation's pass-through senders.
#pragma once

#include <windows.h>

struct ScsiRequest {
  BYTE cdbLength = 0;  // valid CDB bytes: 6, 10, 12 or 16 (1..16 accepted)
  BYTE dataIn = 0;     // SCSI_IOCTL_DATA_OUT (0), _IN (1) or _UNSPECIFIED (2)
  const BYTE* cdb = nullptr;
  void* buffer = nullptr;  // may be null when dataLength is 0
  DWORD dataLength = 0;
  BYTE lun = 0;
  HANDLE device = INVALID_HANDLE_VALUE;
};
