// VendorOperation's Windows-route members: forwards to the transports.
#include "command/VendorOperation.h"

#include <span>

#include "command/AdapterLimits.h"
#include "command/FirmwareFile.h"
#include "command/InboxTransport.h"
#include "command/IrstTransport.h"
#include "command/OfaTransport.h"
#include "command/WindowsFirmware.h"

namespace {

// Opens the image file of a file download and checks the span it sends.
bool OpenImage(FirmwareFile& file, const char* path, DWORD offset, DWORD length) {
  // Offsets and lengths count dwords, so each is widened to ULONGLONG before it is multiplied by
  // 4; e.g. offset 0x40000000 dwords is byte 0x100000000, which a DWORD product would wrap to 0.
  return file.Open(path, static_cast<ULONGLONG>(offset) * 4, static_cast<ULONGLONG>(length) * 4);
}

}  // namespace

// ---- senders ----

int VendorOperation::PassThroughSrb(HANDLE device, void* request, DWORD inLength, void* answer,
                                    DWORD outLength) {
  // A fresh OfaTransport is made on the given handle for each call; this object stores nothing
  // from the send.
  return OfaTransport(device).Send(request, inLength, answer, outLength);
}

int VendorOperation::PassThroughIrst(HANDLE device, void* request, DWORD inLength, void* answer,
                                     DWORD outLength) {
  // PathId() passes the low byte of m_scsiPathId, so that member must hold the disk's path id
  // before an Intel RST send.
  return IrstTransport(device, PathId()).Send(request, inLength, answer, outLength);
}

int VendorOperation::PassThroughInbox(HANDLE device, void* request, DWORD inLength, void* answer,
                                      DWORD outLength) {
  // The inbox transport's second handle argument is INVALID_HANDLE_VALUE on this route.
  return InboxTransport(device, INVALID_HANDLE_VALUE).Send(request, inLength, answer, outLength);
}

int VendorOperation::GetMaxTxLength(HANDLE device, DWORD* bytes) {
  // Forwards to adapter_limits, which fills `bytes`; its result is returned unchanged.
  return adapter_limits::MaxTransferLength(device, bytes);
}

// ---- firmware ----

int VendorOperation::MiniportFwActivate(HANDLE controller, BYTE slot) {
  // Activation uses the inbox dialect of the Windows firmware request.
  return WindowsFirmware(controller, WindowsFirmware::Dialect::Inbox).Activate(slot);
}

int VendorOperation::MiniportFwDownload(HANDLE controller, DWORD offset, DWORD length,
                                        const void* image) {
  // Same inbox dialect as activation; the image is read from memory through
  // FirmwareSource::Memory.
  return WindowsFirmware(controller, WindowsFirmware::Dialect::Inbox)
      .Download(FirmwareSource::Memory(image), offset, length, m_firmwareRequest);
}

int VendorOperation::MiniportFwDownloadFile(HANDLE controller, DWORD offset, DWORD length,
                                            const char* path) {
  // The file object lives on the stack for the whole download and goes out of scope when the
  // function returns.
  FirmwareFile file;
  // The file is opened and its span checked first; when that fails, 0 is returned and no firmware
  // request is made.
  return OpenImage(file, path, offset, length)
             ? WindowsFirmware(controller, WindowsFirmware::Dialect::Inbox)
                   .Download(FirmwareSource::File(file), offset, length, m_firmwareRequest)
             : 0;
}

int VendorOperation::MiniportFwInfo(HANDLE controller, void* request, DWORD size, DWORD* returned) {
  return WindowsFirmware(controller, WindowsFirmware::Dialect::Inbox)
      .Information(request, size, returned);
}

int VendorOperation::IrstFwActivate(HANDLE controller, BYTE slot) {
  // Intel RST firmware requests go through the transport's Firmware() object, built from the same
  // handle and path id.
  return IrstTransport(controller, PathId()).Firmware().Activate(slot);
}

int VendorOperation::IrstFwDownload(HANDLE controller, DWORD offset, DWORD length,
                                    const void* image) {
  // Memory source on the Intel RST route; the dword offset and length are handed on unchanged.
  return IrstTransport(controller, PathId())
      .Firmware()
      .Download(FirmwareSource::Memory(image), offset, length, m_firmwareRequest);
}

// The pieces are read from the file straight into the request: no staging
// of the whole span, so no limit on it either.
int VendorOperation::IrstFwDownloadFile(HANDLE controller, DWORD offset, DWORD length,
                                        const char* path) {
  FirmwareFile file;
  // As on the inbox route, a failed open or span check returns 0 before any request is made.
  return OpenImage(file, path, offset, length)
             ? IrstTransport(controller, PathId())
                   .Firmware()
                   .Download(FirmwareSource::File(file), offset, length, m_firmwareRequest)
             : 0;
}

int VendorOperation::IrstFwInfo(HANDLE controller, void* request, DWORD size, DWORD* returned) {
  // The caller's request buffer and size go to the Intel RST firmware information request, which
  // reports the byte count through `returned`.
  return IrstTransport(controller, PathId()).Firmware().Information(request, size, returned);
}

int VendorOperation::OfaFwCommit(HANDLE controller, DWORD action, DWORD slot) {
  // The commit goes straight to a fresh OFA transport with the caller's action and slot.
  return OfaTransport(controller).Commit(action, slot);
}

int VendorOperation::OfaFwDownload(HANDLE controller, DWORD offset, DWORD length,
                                   const void* image) {
  // OFA download from memory; unlike the other two routes, there is no separate firmware object
  // here.
  return OfaTransport(controller)
      .Download(FirmwareSource::Memory(image), offset, length, m_firmwareRequest);
}

int VendorOperation::OfaFwDownloadFile(HANDLE controller, DWORD offset, DWORD length,
                                       const char* path) {
  FirmwareFile file;
  // A failed open or span check returns 0, and no OFA request is sent.
  return OpenImage(file, path, offset, length)
             ? OfaTransport(controller)
                   .Download(FirmwareSource::File(file), offset, length, m_firmwareRequest)
             : 0;
}

// The slot log is read through a fresh OFA transport, and its result is returned as is.
int VendorOperation::OfaFwSlotLog(HANDLE controller) { return OfaTransport(controller).SlotLog(); }
