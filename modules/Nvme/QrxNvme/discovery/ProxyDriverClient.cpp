/*
 * Carries requests to the proxy driver. The exported reads and writes build a ProxyIoRequest and
 * check its range. SendRead or SendWrite then open the driver's device link, issue one
 * DeviceIoControl and close the handle again. Configuration requests carry the ECAM base in bar
 * when DeviceOperation::GetPcieBar finds one, else QRXPPX_NO_ECAM_BASE, and that value alone picks
 * the regular or the _XP control code. Writes go one byte per request, so an n-byte write opens
 * the device n times.
 */
#include "discovery/ProxyDriverClient.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/DeviceLog.h"
#include "discovery/DeviceOperation.h"
#include "discovery/DriverOperation.h"

namespace {

enum class Direction { Read, Write };

// The device is opened with no sharing, so an open made while another handle is held fails. The
// two Direction values differ only in the log text.
HANDLE OpenProxyDevice(Direction direction) {
  const CString name = CString(L"\\\\.\\") + ProxyDriverName();
  HANDLE device = CreateFileW(name.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    QRX_LOG(direction == Direction::Read ? L"Create proxy device failed, error code: %d !\n"
                                         : L"Create proxy device failed, error code: %d ! \n",
            GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  QRX_LOG(direction == Direction::Read ? L"Create Device ok ! \n" : L"Create Device ok !\n");
  return device;
}

// One read request: `length` bytes come back into `buffer`.
BOOL SendRead(DWORD code, const ProxyIoRequest* request, BYTE* buffer, int length, int* returned,
              const wchar_t* successLine) {
  if (length <= 0) return FALSE;
  HANDLE device = OpenProxyDevice(Direction::Read);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  // A failed nothrow allocation leaves ok FALSE, and the device is still closed.
  std::unique_ptr<BYTE[]> reply(new (std::nothrow) BYTE[static_cast<size_t>(length)]());
  BOOL ok = FALSE;
  if (reply) {
    DWORD output = 0;
    // The input size is always QRXPPX_READ_INPUT_SIZE, whichever request is sent, and the output
    // capacity is length.
    ok = DeviceIoControl(device, code, const_cast<ProxyIoRequest*>(request), QRXPPX_READ_INPUT_SIZE,
                         reply.get(), static_cast<DWORD>(length), &output, nullptr);
    if (ok) {
      QRX_LOG(successLine, output);
      // Only what the driver reported is copied, capped at length. With length 64 and output 16,
      // 16 bytes are copied and *returned is 16, and buffer bytes past them stay untouched.
      const DWORD copied = output < static_cast<DWORD>(length) ? output : length;
      std::memcpy(buffer, reply.get(), copied);
      if (returned != nullptr) *returned = static_cast<int>(copied);
    }
  }
  CloseHandle(device);
  return ok;
}

BOOL SendWrite(DWORD code, const ProxyIoRequest* request, int* returned,
               const wchar_t* successLine) {
  HANDLE device = OpenProxyDevice(Direction::Write);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  DWORD output = 0;
  const BOOL ok = DeviceIoControl(device, code, const_cast<ProxyIoRequest*>(request),
                                  QRXPPX_WRITE_INPUT_SIZE, nullptr, 0, &output, nullptr);
  if (ok) {
    QRX_LOG(successLine, output);
    if (returned != nullptr) *returned = static_cast<int>(output);
  }
  CloseHandle(device);
  return ok;
}

// The record of a configuration request with the ECAM base, when the
// machine has one; the window it reaches.
int ConfigRequest(int bus, int device, int function, int offset, ProxyIoRequest& request) {
  // Zeroing first means data and any unused fields go to the driver as 0.
  std::memset(&request, 0, sizeof request);
  request.bar = QRXPPX_NO_ECAM_BASE;
  request.busNum = bus;
  request.devNum = device;
  request.funNum = function;
  request.addOffset = offset;
  UINT64 base = QRXPPX_NO_ECAM_BASE;
  // Without a base, bar keeps the no-base marker, which QrxPpxSendRead and QrxPpxSendWrite later
  // turn into the _XP codes.
  if (!DeviceOperation::GetPcieBar(base)) return QRXPPX_HAL_SPACE_SIZE;
  request.bar = base;
  return QRXPPX_ECAM_SPACE_SIZE;
}

// [offset, offset + length) lies inside the window, with length >= 1.
bool InWindow(int offset, int length, int window) {
  // The sum is taken in long long, so an offset near INT_MAX cannot wrap. With a window of 256,
  // offset 250 and length 6 end at 256 and pass, while length 7 is refused.
  return offset >= 0 && length > 0 &&
         static_cast<long long>(offset) + static_cast<long long>(length) <= window;
}

// High 0x1 and low 0x2000 give 0x100002000.
ULONGLONG AddressOf(DWORD low, DWORD high) { return (static_cast<ULONGLONG>(high) << 32) | low; }

}  // namespace

QRX_EXPORT int QrxPpxInit() {
  // After a failed load, the unload removes our service and file if they were left behind and
  // clears the loaded flag; the result stays 0.
  if (DriverOperation::LoadDriver(ProxyDriverName())) return 1;
  (void)DriverOperation::UnloadDriver(ProxyDriverName());
  return 0;
}

QRX_EXPORT int QrxPpxUninit() { return DriverOperation::UnloadDriver(ProxyDriverName()); }

BOOL QrxPpxSendRead(const ProxyIoRequest* request, BYTE* buffer, int length, int* returned) {
  const DWORD code =
      request->bar == QRXPPX_NO_ECAM_BASE ? IOCTL_GETPCIECONSPACE_XP : IOCTL_GETPCIECONSPACE;
  return SendRead(code, request, buffer, length, returned, L"Read data success! dwOutput: %d\n");
}

BOOL QrxPpxSendReadHw(const ProxyIoRequest* request, BYTE* buffer, int length, int* returned) {
  return SendRead(IOCTL_GETHWDATA, request, buffer, length, returned,
                  L"Read hw data success! dwOutput: %d\n");
}

BOOL QrxPpxSendWrite(const ProxyIoRequest* request, int* returned) {
  const DWORD code =
      request->bar == QRXPPX_NO_ECAM_BASE ? IOCTL_SETPCIECONSPACE_XP : IOCTL_SETPCIECONSPACE;
  return SendWrite(code, request, returned, L"Write data success! dwOutput: %d\n");
}

BOOL QrxPpxSendWriteHw(const ProxyIoRequest* request, int* returned) {
  return SendWrite(IOCTL_SETHWDATA_ONEBYTE, request, returned,
                   L"Write hw data success! dwOutput: %d\n");
}

BOOL QrxPpxReadPcieConfigSpace(int bus, int device, int function, BYTE* buffer, int offset,
                               int length, int* returned) {
  ProxyIoRequest request;
  const int window = ConfigRequest(bus, device, function, offset, request);
  // The range is checked before any device is opened, against the window that ConfigRequest chose.
  if (!InWindow(offset, length, window)) return FALSE;
  return QrxPpxSendRead(&request, buffer, length, returned);
}

BOOL QrxPpxWritePcieConfigSpace(int bus, int device, int function, const BYTE* bytes, int offset,
                                int length, int* written) {
  ProxyIoRequest request;
  const int window = ConfigRequest(bus, device, function, offset, request);
  if (!InWindow(offset, length, window)) {
    // The log reports where the range ends, not the offset.
    const long long end = static_cast<long long>(offset) + length;
    QRX_LOG(window == QRXPPX_ECAM_SPACE_SIZE
                ? L"Parameter error! The address %d to write is extend pcie configure space\n"
                : L"Parameter error! The address %d to write is extend pci configure space\n",
            static_cast<int>(end));
    return FALSE;
  }
  // Each byte is its own request at offset + i, and the loop stops at the first failure. With
  // length 4 and a failing third request, *written is 2 and the result is FALSE, while the first
  // two bytes stay written.
  int i = 0;
  for (; i < length; ++i) {
    request.data = bytes[i];
    request.addOffset = offset + i;
    if (!QrxPpxSendWrite(&request, nullptr)) break;
  }
  if (written != nullptr) *written = i;
  return i == length;
}

BOOL QrxPpxReadHwData(DWORD addressLow, DWORD addressHigh, int length, BYTE* buffer,
                      int* returned) {
  ProxyIoRequest request;
  std::memset(&request, 0, sizeof request);
  // No length check here: SendRead refuses a length below 1.
  request.bar = AddressOf(addressLow, addressHigh);
  return QrxPpxSendReadHw(&request, buffer, length, returned);
}

BOOL QrxPpxWriteHwData(DWORD addressLow, DWORD addressHigh, int length, const BYTE* bytes,
                       int* written) {
  if (length <= 0) return FALSE;
  ProxyIoRequest request;
  std::memset(&request, 0, sizeof request);
  const ULONGLONG address = AddressOf(addressLow, addressHigh);
  int i = 0;
  for (; i < length; ++i) {
    // The address is advanced in 64 bits, so a range may run past a 4 GiB boundary into the next
    // high word.
    request.bar = address + static_cast<ULONGLONG>(i);
    request.data = bytes[i];
    if (!QrxPpxSendWriteHw(&request, nullptr)) break;
  }
  if (written != nullptr) *written = i;
  return i == length;
}
