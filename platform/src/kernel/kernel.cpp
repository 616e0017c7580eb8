/*
 * Holds the helpers the driver host's kernel side shares: the one process-wide Kernel, case
 * folding of device and symbolic-link names, reading counted strings, finding a device by its
 * name, and turning a driver's NTSTATUS into the error user mode sees.
 */
#include "kernel.h"

#include "platform/text.h"
#include "winerror.h"

namespace platform::ddk {

// A function-local static, built on the first call; every caller gets the same instance.
Kernel& TheKernel() {
  static Kernel kernel;
  return kernel;
}

std::wstring FoldedName(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = FoldNameCase(c);
  return folded;
}

std::wstring FoldedLinkName(std::wstring_view name) {
  for (std::wstring_view prefix : {L"\\??\\", L"\\DosDevices\\", L"\\\\.\\", L"\\\\?\\"}) {
    if (name.size() > prefix.size() &&
        FoldedName(name.substr(0, prefix.size())) == FoldedName(prefix)) {
      return FoldedName(name.substr(prefix.size()));
    }
  }
  return FoldedName(name);
}

std::wstring TextOf(const UNICODE_STRING& text) {
  if (text.Buffer == nullptr) return {};
  // Length counts bytes, not characters, and no terminator is needed.
  return std::wstring(text.Buffer, text.Length / sizeof(WCHAR));
}

DeviceRecord* DeviceNamed(Kernel& kernel, std::wstring_view name) {
  const std::wstring folded = FoldedName(name);
  // Record names are stored as the driver gave them, so each one is folded here before comparing.
  for (auto& [object, record] : kernel.devices) {
    if (FoldedName(record->name) == folded) return record.get();
  }
  return nullptr;
}

DWORD ErrorOfStatus(NTSTATUS status) {
  switch (static_cast<ULONG>(status)) {
    case 0xC0000001u: return ERROR_GEN_FAILURE;
    case 0xC000000Du: return ERROR_INVALID_PARAMETER;
    case 0xC0000010u: return ERROR_INVALID_FUNCTION;  // STATUS_INVALID_DEVICE_REQUEST
    case 0xC0000022u: return ERROR_ACCESS_DENIED;
    case 0xC0000035u: return ERROR_ALREADY_EXISTS;
    case 0xC000009Au: return ERROR_NOT_ENOUGH_MEMORY;
    case 0xC0000232u: return ERROR_INVALID_VARIANT;
    // Any status not listed, including ones not shown here, becomes the generic failure.
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace platform::ddk
