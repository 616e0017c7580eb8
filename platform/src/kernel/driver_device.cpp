/*
 * Turns file operations on a driver's device into IRPs that are sent to the loaded driver's
 * dispatch routines. OpenDriverDevice resolves a link to a device, refuses a second open of an
 * exclusive device, sends IRP_MJ_CREATE and counts the open. The DriverDevice it returns builds
 * one Packet per request and sends it under the kernel lock. It copies buffered output back and
 * records each read, write and ioctl in the machine's trace. The device is looked up by its object
 * pointer on every call, so a request made after its driver has unloaded fails with
 * ERROR_DEVICE_NOT_CONNECTED.
 */
#include "driver_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel.h"
#include "platform/machine/services.h"
#include "platform/text.h"
#include "win/base.h"
#include "winerror.h"

namespace platform::ddk {
namespace {

// One request on its way through a driver: the IRP first, so that the
// driver's pointer is the packet's.
struct Packet {
  IRP irp{};
  IO_STACK_LOCATION stack{};
  // The one buffer that buffered I/O uses both for input and for output.
  std::vector<unsigned char> systemBuffer;
};

// Sends a packet to the device's routine for its major function; the status.
NTSTATUS Send(Kernel& kernel, DeviceRecord& device, Packet& packet) {
  // The pointers into the packet are set just before the call, so they point at this packet's own
  // stack location and buffer.
  packet.irp.CurrentStackLocation = &packet.stack;
  packet.irp.AssociatedIrp.SystemBuffer =
      packet.systemBuffer.empty() ? nullptr : packet.systemBuffer.data();
  packet.irp.RequestorIsAdministrator = machine::Current().Os().elevated ? 1 : 0;
  packet.stack.DeviceObject = &device.object;
  // The driver's dispatch table is indexed by the stack location's major function.
  DRIVER_DISPATCH* routine = device.object.DriverObject->MajorFunction[packet.stack.MajorFunction];
  (void)kernel;
  if (routine == nullptr) return static_cast<NTSTATUS>(0xC0000010L);  // invalid device request
  return routine(&device.object, &packet.irp);
}

class DriverDevice final : public IoObject {
 public:
  DriverDevice(const DEVICE_OBJECT* object, std::wstring path, std::string traceName)
      : object_(object), path_(std::move(path)), traceName_(std::move(traceName)) {}

  BOOL DeviceIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                       DWORD* returned) override {
    Packet packet;
    packet.stack.MajorFunction = IRP_MJ_DEVICE_CONTROL;
    packet.stack.Parameters.DeviceIoControl.IoControlCode = code;
    // A null buffer counts as zero length, whatever size is passed.
    packet.stack.Parameters.DeviceIoControl.InputBufferLength = in == nullptr ? 0 : inSize;
    packet.stack.Parameters.DeviceIoControl.OutputBufferLength = out == nullptr ? 0 : outSize;
    // Sized to the larger side: an input of 8 bytes and an output of 64 give 64 zeroed bytes, of
    // which the first 8 are then filled from the input.
    packet.systemBuffer.assign(std::max(packet.stack.Parameters.DeviceIoControl.InputBufferLength,
                                        packet.stack.Parameters.DeviceIoControl.OutputBufferLength),
                               0);
    if (in != nullptr && inSize != 0) std::memcpy(packet.systemBuffer.data(), in, inSize);
    return Complete(packet, code, in, inSize, out, out == nullptr ? 0 : outSize, returned);
  }

  BOOL Read(void* buffer, DWORD size, DWORD* done) override {
    Packet packet;
    packet.stack.MajorFunction = IRP_MJ_READ;
    packet.stack.Parameters.Read.Length = size;
    // Zeroed bytes of the requested size for the driver to fill; Complete copies back only as many
    // bytes as it reports.
    packet.systemBuffer.assign(size, 0);
    return Complete(packet, 0, nullptr, 0, buffer, size, done);
  }

  BOOL Write(const void* buffer, DWORD size, DWORD* done) override {
    Packet packet;
    packet.stack.MajorFunction = IRP_MJ_WRITE;
    packet.stack.Parameters.Write.Length = size;
    // The caller's bytes go in the system buffer; nothing is copied back, because out is null.
    packet.systemBuffer.assign(static_cast<const unsigned char*>(buffer),
                               static_cast<const unsigned char*>(buffer) + size);
    return Complete(packet, 0, buffer, size, nullptr, 0, done);
  }

  void OnHandleClosed() override {
    Kernel& kernel = TheKernel();
    std::lock_guard lock(kernel.lock);
    DeviceRecord* device = Device(kernel);
    // Once the device is gone, closing sends nothing and changes no count.
    if (device == nullptr) return;
    Packet packet;
    packet.stack.MajorFunction = IRP_MJ_CLOSE;
    (void)Send(kernel, *device, packet);
    // Clamped so the count never goes below zero.
    device->opens = std::max(0, device->opens - 1);
  }

 private:
  DeviceRecord* Device(Kernel& kernel) const {
    // Devices are keyed by their object pointer, which is the same key Unload erases by.
    auto it = kernel.devices.find(object_);
    return it == kernel.devices.end() ? nullptr : it->second.get();
  }

  // Runs the packet and hands its output back: at most `outSize` bytes of
  // what the driver put in the system buffer.
  BOOL Complete(Packet& packet, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                DWORD* done) {
    Kernel& kernel = TheKernel();
    std::lock_guard lock(kernel.lock);
    DeviceRecord* device = Device(kernel);
    // This status stands when the device is missing and Send is never called.
    NTSTATUS status = static_cast<NTSTATUS>(0xC000009DL);  // device gone
    if (device != nullptr) status = Send(kernel, *device, packet);
    const bool ok = device != nullptr && NT_SUCCESS(status);
    DWORD moved = 0;
    // Buffered I/O hands back what the driver reports, up to the output's size.
    if (ok && out != nullptr) {
      // The driver's reported Information is capped by the caller's size: if it reports 100 bytes
      // and outSize is 64, then 64 bytes are copied.
      moved = static_cast<DWORD>(std::min<ULONG_PTR>(packet.irp.IoStatus.Information, outSize));
      std::memcpy(out, packet.systemBuffer.data(), moved);
    }
    // A missing device gives ERROR_DEVICE_NOT_CONNECTED; any other failure is mapped from the
    // NTSTATUS.
    const DWORD error = device == nullptr ? ERROR_DEVICE_NOT_CONNECTED : ErrorOfStatus(status);
    machine::Services::DriverRequest record;
    using Op = machine::Services::DriverRequest::Op;
    // Any major function other than read or write is recorded as an ioctl.
    record.op = packet.stack.MajorFunction == IRP_MJ_READ    ? Op::Read
                : packet.stack.MajorFunction == IRP_MJ_WRITE ? Op::Write
                                                             : Op::Ioctl;
    record.device = traceName_;
    record.path = path_;
    record.code = code;
    record.in = in;
    record.inSize = inSize;
    record.out = out;
    record.outSize = outSize;
    record.ok = ok;
    record.returned = moved;
    record.error = ok ? 0 : error;
    machine::Current().RecordDriverRequest(record);
    // On failure the caller sees 0 bytes, even if the driver reported some.
    if (done != nullptr) *done = ok ? moved : 0;
    if (!ok) {
      SetLastError(error);
      return FALSE;
    }
    return TRUE;
  }

  const DEVICE_OBJECT* object_;
  std::wstring path_;
  std::string traceName_;
};

}  // namespace

std::shared_ptr<IoObject> OpenDriverDevice(const std::wstring& link,
                                           const DeviceOpenRequest& request, DWORD* error) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  auto target = kernel.links.find(link);
  DeviceRecord* device =
      target == kernel.links.end() ? nullptr : DeviceNamed(kernel, target->second);
  if (device == nullptr) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // An exclusive device is refused while any handle on it is open.
  if ((device->object.Flags & DO_EXCLUSIVE) != 0 && device->opens > 0) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  Packet packet;
  packet.stack.MajorFunction = IRP_MJ_CREATE;
  const NTSTATUS status = Send(kernel, *device, packet);
  if (!NT_SUCCESS(status)) {
    *error = ErrorOfStatus(status);
    return nullptr;
  }
  // The open is counted only after the driver's create routine succeeds.
  ++device->opens;
  return std::make_shared<DriverDevice>(&device->object, request.path, WideToAnsi(device->name));
}

}  // namespace platform::ddk
