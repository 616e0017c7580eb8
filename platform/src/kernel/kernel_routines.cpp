// The routines a driver module imports (ddk/ntddk.h), over the process's
// kernel state (kernel.h) and the machine's hardware.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cwchar>

#include "kernel.h"
#include "platform/debug_sink.h"
#include "platform/format.h"
#include "platform/machine/services.h"
#include "platform/text.h"

namespace {

using platform::ddk::DeviceRecord;
using platform::ddk::Kernel;
using platform::ddk::TheKernel;

// Each call goes through machine::Current(), which loads the machine on first use.
platform::machine::Hardware& Hardware() { return platform::machine::Current().MachineHardware(); }

}  // namespace

extern "C" {

VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  const std::size_t length = source == nullptr ? 0 : std::wcslen(source);
  // The cap keeps MaximumLength, which is Length plus the terminator, within a USHORT: at most
  // 0xFFFC. For example, L"AB" gives Length 4 and MaximumLength 6, and a null source gives 0 and
  // 0.
  const std::size_t bytes = std::min<std::size_t>(length * sizeof(WCHAR), 0xFFFC - sizeof(WCHAR));
  // The string is not copied, so the source must outlive every use of the UNICODE_STRING.
  destination->Buffer = const_cast<PWSTR>(source);
  destination->Length = static_cast<USHORT>(bytes);
  destination->MaximumLength = static_cast<USHORT>(source == nullptr ? 0 : bytes + sizeof(WCHAR));
}

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG extensionSize,
                        PUNICODE_STRING deviceName, DEVICE_TYPE deviceType, ULONG characteristics,
                        BOOLEAN exclusive, PDEVICE_OBJECT* deviceObject) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  const std::wstring name =
      deviceName == nullptr ? std::wstring() : platform::ddk::TextOf(*deviceName);
  // Only named devices are checked for a clash, so any number of unnamed devices can exist.
  if (!name.empty() && platform::ddk::DeviceNamed(kernel, name) != nullptr) {
    return STATUS_OBJECT_NAME_COLLISION;
  }
  auto record = std::make_unique<DeviceRecord>();
  record->name = name;
  // The extension is never resized afterwards, so the DeviceExtension pointer into it stays valid
  // as long as the record exists.
  record->extension.assign(extensionSize, 0);
  DEVICE_OBJECT& object = record->object;
  object.DriverObject = driverObject;
  object.DeviceType = deviceType;
  object.Characteristics = characteristics;
  object.Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0);
  object.DeviceExtension = extensionSize == 0 ? nullptr : record->extension.data();
  // The new device goes at the head of the driver's device chain.
  object.NextDevice = driverObject->DeviceObject;
  driverObject->DeviceObject = &object;
  *deviceObject = &object;
  // The key is the address of the DEVICE_OBJECT inside the record, which stays put because the
  // record is heap-owned.
  kernel.devices.emplace(&object, std::move(record));
  return STATUS_SUCCESS;
}

VOID IoDeleteDevice(PDEVICE_OBJECT deviceObject) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  auto it = kernel.devices.find(deviceObject);
  // A pointer that IoCreateDevice did not hand out is ignored.
  if (it == kernel.devices.end()) return;
  PDEVICE_OBJECT* link = &deviceObject->DriverObject->DeviceObject;
  while (*link != nullptr && *link != deviceObject) link = &(*link)->NextDevice;
  // The device is unlinked before the erase below, because the erase destroys the DEVICE_OBJECT
  // that the chain points to. Symbolic links to the device are left alone.
  if (*link == deviceObject) *link = deviceObject->NextDevice;
  kernel.devices.erase(it);
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING linkName, PUNICODE_STRING deviceName) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  const std::wstring link = platform::ddk::FoldedLinkName(platform::ddk::TextOf(*linkName));
  if (link.empty()) return STATUS_INVALID_PARAMETER;
  if (!kernel.links.emplace(link, platform::ddk::TextOf(*deviceName)).second) {
    return STATUS_OBJECT_NAME_COLLISION;
  }
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING linkName) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  const bool erased =
      kernel.links.erase(platform::ddk::FoldedLinkName(platform::ddk::TextOf(*linkName))) == 1;
  return erased ? STATUS_SUCCESS : static_cast<NTSTATUS>(0xC0000034L);  // name not found
}

// The driver gets a copy of the physical range, read once here. Its stores reach the hardware only
// when MmUnmapIoSpace writes them back.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS address, SIZE_T length, MEMORY_CACHING_TYPE) {
  const auto start = static_cast<ULONGLONG>(address.QuadPart);
  if (length == 0 || !Hardware().Decodes(start, length)) return nullptr;
  platform::ddk::Mapping mapping;
  mapping.address = start;
  mapping.view.assign(length, 0);
  if (!Hardware().ReadPhysical(start, mapping.view.data(), length)) return nullptr;
  mapping.seen = mapping.view;
  Kernel& kernel = TheKernel();
  // The lock is taken only after the hardware read, so the read does not hold the kernel lock.
  std::lock_guard lock(kernel.lock);
  PVOID view = mapping.view.data();
  // Moving a vector keeps its buffer, so the pointer returned as the view stays the map's key.
  kernel.mappings.emplace(view, std::move(mapping));
  return view;
}

VOID MmUnmapIoSpace(PVOID base, SIZE_T) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  auto it = kernel.mappings.find(base);
  if (it == kernel.mappings.end()) return;
  const platform::ddk::Mapping& m = it->second;
  // Only the bytes the driver stored reach the machine, one run at a time.
  std::size_t i = 0;
  while (i < m.view.size()) {
    if (m.view[i] == m.seen[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < m.view.size() && m.view[end] != m.seen[end]) ++end;
    (void)Hardware().WritePhysical(m.address + i, m.view.data() + i, end - i);
    i = end;
  }
  kernel.mappings.erase(it);
}

ULONG HalGetBusDataByOffset(BUS_DATA_TYPE type, ULONG bus, ULONG slot, PVOID buffer, ULONG offset,
                            ULONG length) {
  if (type != PCIConfiguration) return 0;
  // The slot's low five bits and the next three bits go as separate arguments. For example, slot
  // 42 gives 42&0x1F = 10 and (42>>5)&7 = 1.
  return Hardware().ReadPciConfig(bus, slot & 0x1F, (slot >> 5) & 7, offset, buffer, length);
}

ULONG HalSetBusDataByOffset(BUS_DATA_TYPE type, ULONG bus, ULONG slot, PVOID buffer, ULONG offset,
                            ULONG length) {
  if (type != PCIConfiguration) return 0;
  return Hardware().WritePciConfig(bus, slot & 0x1F, (slot >> 5) & 7, offset, buffer, length);
}

ULONG DbgPrint(PCSTR format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  (void)platform::FormatV(text, format, args);
  va_end(args);
  platform::debug::Emit(platform::AnsiToWide(text));
  // Always reports zero, whatever was printed.
  return STATUS_SUCCESS;
}

}  // extern "C"

extern "C" VOID IoCompleteRequest(PIRP, CCHAR) {
  // The host completes every request when its dispatch routine returns; the
  // packet's status block already holds the result.
}
