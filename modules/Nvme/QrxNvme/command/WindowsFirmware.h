// The Windows firmware requests on the controller handle (IOCTL_SCSI_MINIPORT):
// the inbox driver's "FIRMWARE" and Intel RST's "IntelFw " requests for the
// firmware information, a download in pieces and the activation. Their one
// sender is here. The two dialects differ only in data: where the request
// block sits (Intel RST puts the drive's address first), the download
// record's version and size, the piece cap, and the information block's
// slot records.
#pragma once

#include <windows.h>

#include "command/FirmwareSource.h"
#include "command/NvmeRequest.h"

class WindowsFirmware {
 public:
  enum class Dialect { Inbox, Irst };

  WindowsFirmware(HANDLE controller, Dialect dialect, BYTE pathId = 0)
      : controller_(controller), dialect_(dialect), pathId_(pathId) {}

  // Pieces of the adapter's maximum transfer length (capped for the driver,
  // whole dwords) through `request`, kept by the caller between downloads.
  // 1 when every piece went (a length of 0 sends nothing and answers 1).
  [[nodiscard]] int Download(const FirmwareSource& source, DWORD offset, DWORD length,
                             nvme_request::RequestBuffer& request) const;
  // Activate `slot`; the driver chooses the commit action. By ReturnCode.
  [[nodiscard]] int Activate(BYTE slot) const;
  // The information request in the caller's buffer: *returned gets the
  // driver's byte count; the block is logged on success.
  [[nodiscard]] int Information(void* request, DWORD size, DWORD* returned) const;

  // Bytes of an information request up to the end of the block's fixed part:
  // the least a request (or its retry) may hold.
  [[nodiscard]] static DWORD InformationHeaderBytes(Dialect dialect);

 private:
  [[nodiscard]] BOOL Send(void* request, DWORD size, DWORD* returned) const;

  HANDLE controller_;
  Dialect dialect_;
  BYTE pathId_;
};
