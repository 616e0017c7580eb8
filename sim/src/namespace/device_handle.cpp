/*
 * Passes reads, writes and control requests from an open handle to its simulated device. Each
 * request is first checked against the handle's access, then against whether its device node is
 * still present and enabled. Only then does it go to Dispatch, and the outcome comes back as a
 * BOOL with the error in the thread's last-error value. Reads and writes use a per-handle position
 * that moves on by the bytes done. Closing the handle gives up its entry in the open table.
 */
#include "device_handle.h"

#include "devioctl.h"
#include "open_table.h"
#include "sim/io_dispatch.h"
#include "sim/machine.h"
#include "win/base.h"

namespace sim::device_namespace {

DeviceHandle::DeviceHandle(Machine& machine, std::shared_ptr<Endpoint> endpoint, std::wstring path,
                           DWORD devInst, DWORD access, std::uint64_t ticket)
    : machine_(machine),
      endpoint_(std::move(endpoint)),
      path_(std::move(path)),
      devInst_(devInst),
      access_(access),
      ticket_(ticket) {}

bool DeviceHandle::DeviceGone() const {
  // Handles with devInst 0 never count as gone.
  if (devInst_ == 0) return false;
  // The device tree is read under the machine's lock.
  std::lock_guard lock(machine_.Lock());
  const DevNode* node = machine_.Devices().Find(devInst_);
  return node == nullptr || !node->present || node->disabled;
}

BOOL DeviceHandle::Send(const IoRequest& request, DWORD* done) {
  // The count is zeroed first, so callers see 0 after every failure that happens before Dispatch.
  if (done != nullptr) *done = 0;
  if (DeviceGone()) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  const IoResult result = Dispatch(machine_, *endpoint_, path_, request);
  // The count is passed back even when Dispatch reports failure.
  if (done != nullptr) *done = result.bytesReturned;
  if (!result.ok) {
    SetLastError(result.error);
    return FALSE;
  }
  return TRUE;
}

BOOL DeviceHandle::Transfer(bool allowed, IoRequest request, DWORD* done) {
  if (!allowed) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Requests always use the handle's own position, so two 512-byte reads go to offsets 0 and 512.
  request.offset = position_;
  DWORD count = 0;
  const BOOL ok = Send(request, &count);
  if (done != nullptr) *done = count;
  // Only a successful transfer moves the position.
  if (ok) position_ += count;
  return ok;
}

BOOL DeviceHandle::Read(void* buffer, DWORD size, DWORD* done) {
  IoRequest request;
  request.kind = IoRequest::Kind::Read;
  request.out = buffer;
  request.outSize = size;
  return Transfer(WantsRead(access_), request, done);
}

BOOL DeviceHandle::Write(const void* buffer, DWORD size, DWORD* done) {
  IoRequest request;
  request.kind = IoRequest::Kind::Write;
  request.in = buffer;
  request.inSize = size;
  return Transfer(WantsWrite(access_), request, done);
}

BOOL DeviceHandle::DeviceIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                                   DWORD* returned) {
  // Bits 14 and 15 hold the code's required access. A code built with FILE_READ_ACCESS, such as
  // 0x00074088, gives 1, so the handle must want reading.
  const DWORD required = (code >> 14) & 3;  // the access bits of the control code
  if (((required & FILE_READ_ACCESS) != 0 && !WantsRead(access_)) ||
      ((required & FILE_WRITE_ACCESS) != 0 && !WantsWrite(access_))) {
    if (returned != nullptr) *returned = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  IoRequest request;
  request.kind = IoRequest::Kind::Ioctl;
  request.code = code;
  request.in = in;
  // A size is zeroed when its buffer is null, so Dispatch never sees a size without memory.
  request.inSize = in == nullptr ? 0 : inSize;
  request.out = out;
  request.outSize = out == nullptr ? 0 : outSize;
  return Send(request, returned);
}

// Removes this handle's ticket, so later opens of the endpoint no longer conflict with it.
void DeviceHandle::OnHandleClosed() { RemoveOpen(*endpoint_, ticket_); }

}  // namespace sim::device_namespace
