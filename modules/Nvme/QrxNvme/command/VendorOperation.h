// VendorOperation: the request builders and senders the NVMe device object
// inherits, under the names the system calls them by. Each is a forward to
// the transport of its route, which holds the route's request layout,
// builder, sender and quirks: OfaTransport, IrstTransport, InboxTransport
// and WindowsFirmware here, AsmediaTunnel and JmicronTunnel in tunnels/.
//
// Tunnel results: 0 for success; otherwise the Windows error of the failed
// transfer, or -1 when that is 0, when the NVMe status reports an error, or
// when a length does not fit the tunnel (nothing is sent then). The two CDB
// senders and JmUsbNvmeVendorContorl answer nonzero for success, 0 for
// failure. Lengths are taken as DWORD so that one that does not fit the
// CDB's 16-bit field is refused here instead of being cut by the caller.
#pragma once

#include <windows.h>

#include "command/NvmeRequest.h"

class VendorOperation {
 public:
  VendorOperation() = default;
  ~VendorOperation() = default;
  VendorOperation(const VendorOperation&) = delete;
  VendorOperation& operator=(const VendorOperation&) = delete;

  // ---- ASMedia (tunnels/VendorOperationTunnels.cpp) ----
  // One EA/EB 5A command: byte 0 cdb0, byte 2 step, bytes 3 and 4 as given,
  // bytes 12-13 the length; direction 0 out, 1 in, 2 none.
  int AsSendCdb(HANDLE disk, BYTE cdb0, BYTE step, BYTE cdb3, BYTE cdb4, void* data, DWORD length,
                BYTE direction);
  int AsUsbNvmeStandardNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10, DWORD cdw11,
                              DWORD cdw12);
  int AsUsbNvmeStandardRead(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10, DWORD cdw11,
                            DWORD cdw12, void* data, DWORD length);
  int AsUsbNvmeStandardWrite(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10, DWORD cdw11,
                             DWORD cdw12, void* data, DWORD length);
  int AsUsbNvmeVendorNoData(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13, DWORD cdw14);
  int AsUsbNvmeVendorNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw12, DWORD cdw13,
                            DWORD cdw14);
  int AsUsbNvmeVendorRead(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13, DWORD cdw14,
                          void* data, DWORD length);
  int AsUsbNvmeVendorWrite(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13, DWORD cdw14,
                           void* data, DWORD length);

  // ---- JMicron (tunnels/VendorOperationTunnels.cpp) ----
  // One A1 command: byte 1 = flag x 0x80 + step, bytes 3-5 the length.
  int JmSendCdb(HANDLE disk, BYTE flag, BYTE step, void* data, DWORD length, BYTE direction);
  int JmUsbNvmeStandardNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10, DWORD cdw11,
                              DWORD cdw12);
  int JmUsbNvmeStandardRead(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10, DWORD cdw11,
                            DWORD cdw12, void* data, DWORD length);
  int JmUsbNvmeStandardWrite(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10, DWORD cdw11,
                             DWORD cdw12, void* data, DWORD length);
  int JmUsbNvmeVendorNoData(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13, DWORD cdw14);
  int JmUsbNvmeVendorNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw12, DWORD cdw13,
                            DWORD cdw14);
  int JmUsbNvmeVendorRead(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13, DWORD cdw14,
                          void* data, DWORD length);
  int JmUsbNvmeVendorWrite(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13, DWORD cdw14,
                           void* data, DWORD length);
  // A bridge control request of the USB power operations: the block
  // with "NVME" and `value` at offset 72, no NVMe command. (The system's
  // name, spelled as the system spells it.)
  int JmUsbNvmeVendorContorl(HANDLE disk, DWORD value);
  // The JMicron form of the vendor register read: the bridge always moves
  // its whole 512-byte block, so the read asks for 512 bytes and hands the
  // first `length` of them to the caller when it succeeded. A length above
  // 512 is refused (-1, nothing sent).
  int JmUsbNvmeReadReg(HANDLE disk, DWORD address, DWORD length, BYTE* buffer);

  // ---- Windows routes (command/VendorOperation.cpp) ----
  // The three NVMe senders. 1 = success, 0 = failure (the Windows error
  // stays in GetLastError).
  int PassThroughSrb(HANDLE device, void* request, DWORD inLength, void* answer, DWORD outLength);
  int PassThroughIrst(HANDLE device, void* request, DWORD inLength, void* answer, DWORD outLength);
  int PassThroughInbox(HANDLE device, void* request, DWORD inLength, void* answer, DWORD outLength);
  int GetMaxTxLength(HANDLE device, DWORD* bytes);

  // Windows firmware requests. Offsets and lengths count dwords of the
  // image; the downloads reuse one request of this object between calls.
  int MiniportFwActivate(HANDLE controller, BYTE slot);
  int MiniportFwDownload(HANDLE controller, DWORD offset, DWORD length, const void* image);
  int MiniportFwDownloadFile(HANDLE controller, DWORD offset, DWORD length, const char* path);
  int MiniportFwInfo(HANDLE controller, void* request, DWORD size, DWORD* returned);
  int IrstFwActivate(HANDLE controller, BYTE slot);
  int IrstFwDownload(HANDLE controller, DWORD offset, DWORD length, const void* image);
  int IrstFwDownloadFile(HANDLE controller, DWORD offset, DWORD length, const char* path);
  int IrstFwInfo(HANDLE controller, void* request, DWORD size, DWORD* returned);
  int OfaFwCommit(HANDLE controller, DWORD action, DWORD slot);
  int OfaFwDownload(HANDLE controller, DWORD offset, DWORD length, const void* image);
  int OfaFwDownloadFile(HANDLE controller, DWORD offset, DWORD length, const char* path);
  int OfaFwSlotLog(HANDLE controller);

  // Vendor command builders of the generic shape: fill the route header and
  // the command into a zeroed request of `length` bytes; CDW10 = data-area
  // length / 4. False (nothing written) when the request cannot hold the
  // route's header.
  bool BuildSrbCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                       BYTE direction, WORD parameter, BYTE extra);
  bool BuildInboxCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                         BYTE direction, WORD parameter, BYTE extra);
  bool BuildIrstCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                        BYTE direction, WORD parameter, BYTE extra);

 protected:
  [[nodiscard]] BYTE PathId() const { return static_cast<BYTE>(m_scsiPathId); }

  // SCSI path id of an Intel RST disk (low byte used); 0 elsewhere.
  int m_scsiPathId = 0;
  // The request the firmware downloads reuse from one call to the next.
  nvme_request::RequestBuffer m_firmwareRequest;
};
