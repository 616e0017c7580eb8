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

#include "command/NandAddress.h"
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

  // Vendor command builders, one per route and shape (command/VendorBuilders.cpp):
  // each fills the route header and the command into a zeroed request of
  // `length` bytes, with CDW10 = data-area length / 4 and the NSID of its
  // shape (1 on Intel RST for the generic, configuration and wide shapes; 1
  // everywhere for the namespace-1 shape; else 0). False (nothing written)
  // when the request cannot hold the route's header.
  // Generic: CDW12, CDW13 = extra << 24 | sub-command << 16 | parameter.
  bool BuildSrbCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                       BYTE direction, WORD parameter, BYTE extra);
  bool BuildInboxCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                         BYTE direction, WORD parameter, BYTE extra);
  bool BuildIrstCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                        BYTE direction, WORD parameter, BYTE extra);
  // Bytes: the parameter word as two bytes (bits 7:0 and 15:8).
  bool BuildSrbCommandBytes(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                            BYTE direction, BYTE low, BYTE high);
  bool BuildInboxCommandBytes(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                              BYTE subCommand, BYTE direction, BYTE low, BYTE high);
  bool BuildIrstCommandBytes(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                             BYTE direction, BYTE low, BYTE high);
  // Configuration: no CDW12; CDW13 bits 15:8 `high`, 7:0 `low`, 31:24 `extra`.
  bool BuildSrbConfigCommand(void* request, DWORD length, BYTE high, BYTE opcode, BYTE subCommand,
                             BYTE direction, BYTE low, BYTE extra);
  bool BuildInboxConfigCommand(void* request, DWORD length, BYTE high, BYTE opcode, BYTE subCommand,
                               BYTE direction, BYTE low, BYTE extra);
  bool BuildIrstConfigCommand(void* request, DWORD length, BYTE high, BYTE opcode, BYTE subCommand,
                              BYTE direction, BYTE low, BYTE extra);
  // Wide: the generic shape with CDW14.
  bool BuildSrbCommandWide(void* request, DWORD length, DWORD cdw12, DWORD cdw14, BYTE opcode,
                           BYTE subCommand, BYTE direction, WORD parameter, BYTE extra);
  bool BuildInboxCommandWide(void* request, DWORD length, DWORD cdw12, DWORD cdw14, BYTE opcode,
                             BYTE subCommand, BYTE direction, WORD parameter, BYTE extra);
  bool BuildIrstCommandWide(void* request, DWORD length, DWORD cdw12, DWORD cdw14, BYTE opcode,
                            BYTE subCommand, BYTE direction, WORD parameter, BYTE extra);
  // Split: CDW14 first, then CDW12; no Intel RST form.
  bool BuildSrbCommandSplit(void* request, DWORD length, DWORD cdw14, DWORD cdw12, BYTE opcode,
                            BYTE subCommand, BYTE direction, WORD parameter, BYTE extra);
  bool BuildInboxCommandSplit(void* request, DWORD length, DWORD cdw14, DWORD cdw12, BYTE opcode,
                              BYTE subCommand, BYTE direction, WORD parameter, BYTE extra);
  // NAND: the fields of a NandAddress record (command/NandAddress.h).
  bool BuildSrbNandCommand(void* request, DWORD length, BYTE opcode, BYTE subCommand,
                           BYTE direction, const NandAddress& address);
  bool BuildInboxNandCommand(void* request, DWORD length, BYTE opcode, BYTE subCommand,
                             BYTE direction, const NandAddress& address);
  bool BuildIrstNandCommand(void* request, DWORD length, BYTE opcode, BYTE subCommand,
                            BYTE direction, const NandAddress& address);
  // Namespace 1: the generic shape with NSID 1; no Intel RST form.
  bool BuildSrbCommandNs1(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                          BYTE direction, WORD parameter, BYTE extra);
  bool BuildInboxCommandNs1(void* request, DWORD length, DWORD cdw12, BYTE opcode, BYTE subCommand,
                            BYTE direction, WORD parameter, BYTE extra);
  // A standard command whose CDW10 holds only `cdw10` (the device self-test).
  bool BuildSrbStandardCommand(void* request, DWORD length, BYTE opcode, BYTE direction,
                               BYTE cdw10);

 protected:
  // Fills a request of `length` bytes for `route` with `command`'s fields
  // (its data area is what follows the route's header).
  bool BuildVendorRequest(VendorRoute route, void* request, DWORD length, NvmeVendorCommand command,
                          BYTE direction);
  [[nodiscard]] BYTE PathId() const { return static_cast<BYTE>(m_scsiPathId); }

  // SCSI path id of an Intel RST disk (low byte used); 0 elsewhere.
  int m_scsiPathId = 0;
  // The request the firmware downloads reuse from one call to the next.
  nvme_request::RequestBuffer m_firmwareRequest;
};
