/*
 * Runs one NVMe command over a USB bridge as the three virtual steps in order. The first failed
 * transfer stops it and becomes a Windows error code. The length rules of the standard and vendor
 * forms are checked before anything is sent. Reads go through a page-aligned staging buffer, so
 * the caller's memory is written only on success. Vendor writes that are not whole blocks are
 * first copied into a padded buffer.
 */
#include "tunnels/NvmeTunnel.h"

#include <cstring>

#include "command/NvmeRequest.h"
#include "common/DeviceLog.h"

using usb_tunnel::TunnelCommand;

namespace {

// A failed transfer (0, 1 or 2): its Windows error, or -1 when there is none.
int TransferFailed(const wchar_t* name, int index) {
  const DWORD error = GetLastError();
  QRX_LOG(L"%s -> DeviceIoControl%d fail, GetLastError: %d\n", name, index, error);
  // An error of 0 becomes -1, so a failed transfer can never look like the success code 0.
  return error != 0 ? static_cast<int>(error) : -1;
}

int Refuse(const wchar_t* name, DWORD length, DWORD limit) {
  QRX_LOG(L"%s -> Refused: length %lu above the tunnel's %lu\n", name, length, limit);
  SetLastError(ERROR_INVALID_PARAMETER);
  return -1;
}

int RefuseNoBuffer(const wchar_t* name, DWORD length) {
  QRX_LOG(L"%s -> Refused: no buffer for %lu bytes\n", name, length);
  SetLastError(ERROR_INVALID_PARAMETER);
  return -1;
}

int NoMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return -1;
}

}  // namespace

int NvmeTunnel::Run(const wchar_t* name, const TunnelCommand& command, DataPhase phase, void* data,
                    DWORD length) const {
  // The completion is read only after both submit and execute went through; the log index 0, 1 or
  // 2 names the step that failed.
  if (!Submit(command, phase)) return TransferFailed(name, 0);
  if (!Execute(phase, data, length)) return TransferFailed(name, 1);
  const std::optional<int> verdict = Complete(name, phase);
  return verdict ? *verdict : TransferFailed(name, 2);
}

int NvmeTunnel::RunStaged(const wchar_t* name, const TunnelCommand& command, DataPhase phase,
                          void* data, DWORD length, DWORD moved) const {
  nvme_request::RequestBuffer staging(moved, 0);  // page-aligned, zeroed
  if (!staging.valid()) return NoMemory();
  const int result = Run(name, command, phase, staging.data(), moved);
  // Only `length` bytes of the `moved` bytes are copied, so any pad read past the caller's size is
  // dropped.
  if (result == 0 && length != 0) std::memcpy(data, staging.data(), length);
  return result;
}

int NvmeTunnel::Standard(const TunnelCommand& command, DataPhase phase, void* data,
                         DWORD length) const {
  const wchar_t* name = FormName(false, phase);
  // Without a data phase, `data` and `length` are ignored and are not checked.
  if (phase == DataPhase::None) return Run(name, command, phase, nullptr, 0);
  if (length > usb_tunnel::kMaxTransferLength)
    return Refuse(name, length, usb_tunnel::kMaxTransferLength);
  if (length != 0 && data == nullptr) return RefuseNoBuffer(name, length);
  // Standard reads stage exactly `length` bytes; writes go from the caller's buffer unchanged.
  if (phase == DataPhase::FromDevice) return RunStaged(name, command, phase, data, length, length);
  return Run(name, command, phase, data, length);
}

int NvmeTunnel::Vendor(TunnelCommand command, DataPhase phase, void* data, DWORD length) const {
  const wchar_t* name = FormName(true, phase);
  if (phase == DataPhase::None) {
    // Any CDW10 the caller set is overwritten with 0 here, and with length / 4 on the data paths.
    command.cdw10 = 0;
    return Run(name, command, phase, nullptr, 0);
  }
  if (length > usb_tunnel::kMaxVendorLength)
    return Refuse(name, length, usb_tunnel::kMaxVendorLength);
  if (length != 0 && data == nullptr) return RefuseNoBuffer(name, length);
  // The division truncates, so length 10 gives CDW10 2. With the 512-byte rounding of this form,
  // length 600 gives CDW10 150 and moves 1024 bytes.
  command.cdw10 = length / 4;
  const DWORD moved = usb_tunnel::VendorTransferLength(length);
  if (phase == DataPhase::FromDevice) return RunStaged(name, command, phase, data, length, moved);
  // A length that is already whole blocks needs no copy and is sent from the caller's buffer.
  if (moved == length) return Run(name, command, phase, data, length);
  // The whole blocks go; the pad after the caller's bytes carries no meaning.
  nvme_request::RequestBuffer padded(moved, 0);
  if (!padded.valid()) return NoMemory();
  if (length != 0) std::memcpy(padded.data(), data, length);
  return Run(name, command, phase, padded.data(), moved);
}
