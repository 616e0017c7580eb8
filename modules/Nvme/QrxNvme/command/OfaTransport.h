// The OFA miniport route: "NvmeMini" requests (IOCTL_SCSI_MINIPORT) on the
// controller handle, the only caller of DeviceIoControl for them.
//
// Layout: SRB_IO_CONTROL (28 bytes), 24 vendor-specific bytes, the 64-byte
// command at 52, the completion entry at 116, then the direction, queue,
// data-length, meta-data-length and return-length fields, the data from 152.
// Quirks: the sender judges the header's ReturnCode and the completion's
// status code alone (never its status type); every request returns whole
// (its return length is its size); a command without data still carries a
// 4-byte data area.
#pragma once

#include <windows.h>

#include <span>

#include "command/FirmwareSource.h"
#include "command/NvmeCommand.h"
#include "command/NvmeVendorCommand.h"

class OfaTransport {
 public:
  static constexpr DWORD kDataOffset = nvme_request::kOfaDataOffset;
  static constexpr DWORD kCompletionOffset = nvme_request::kOfaCompletionOffset;
  static constexpr DWORD kNoDataArea = 4;

  // What the data-length field of an operation's request holds.
  enum class LengthField { Area, Request };
  // An operation's request: its data area and fields.
  struct Layout {
    DWORD area = kNoDataArea;
    LengthField lengthField = LengthField::Area;
    DWORD queue = NVME_ADMIN_QUEUE;
    bool pageAligned = false;  // the data area starts on a 4096-byte boundary
  };

  explicit OfaTransport(HANDLE controller) : controller_(controller) {}

  // Builds the request, sends it and, on success, hands over the command's data.
  [[nodiscard]] int Run(const NvmeCommand& command, const Layout& layout) const;
  // A vendor command (NSID as its shape says).
  [[nodiscard]] int RunVendor(const NvmeVendorCommand& command) const;

  // The builder: header and command into a request of request.size() bytes,
  // returning whole. False (nothing written) when it cannot hold them.
  [[nodiscard]] static bool Build(std::span<BYTE> request, const nvme_request::CommandWords& words,
                                  DWORD direction, DWORD queue, DWORD lengthField);
  // The sender: 1 when the call succeeded with ReturnCode 0 and SC 0.
  [[nodiscard]] int Send(void* request, DWORD inLength, void* answer, DWORD outLength) const;

  // Firmware Image Download in pieces of the adapter's maximum transfer
  // length (capped at 2 MiB) through `request`, kept by the caller between
  // downloads. Answers the last piece's result (0 for no piece).
  [[nodiscard]] int Download(const FirmwareSource& source, DWORD offset, DWORD length,
                             nvme_request::RequestBuffer& request) const;
  // Firmware Commit; the reset statuses count as a commit.
  [[nodiscard]] int Commit(DWORD action, DWORD slot) const;
  // Get Log Page 3 (firmware slot information); the result only.
  [[nodiscard]] int SlotLog() const;
  // The miniport's device reset: a 156-byte request, the header (control
  // code 0xE0002004, time-out 30, length 128) and 128 zero bytes. The
  // result of the call alone: the answer's ReturnCode is not examined.
  [[nodiscard]] BOOL ResetDevice() const;

 private:
  HANDLE controller_;
};
