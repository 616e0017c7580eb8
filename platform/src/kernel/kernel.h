// The kernel side of the platform's driver host: the drivers loaded in this
// process, their device objects and symbolic links, and the mappings of
// physical memory they hold. One lock guards it all; drivers run under it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ddk/ntddk.h"
#include "win/types.h"

namespace platform::ddk {

struct DeviceRecord {
  DEVICE_OBJECT object{};  // first: the driver's pointer is the record's
  std::vector<unsigned char> extension;
  std::wstring name;  // \Device\...
  int opens = 0;
};

struct LoadedDriver {
  std::wstring service;
  void* module = nullptr;  // dlopen handle
  DRIVER_OBJECT object{};
  std::wstring driverName;    // \Driver\<service>
  std::wstring registryPath;  // the service's key
};

struct Mapping {
  ULONGLONG address = 0;
  std::vector<BYTE> seen;  // the bytes as mapped, to write back only what changed
  std::vector<BYTE> view;  // what the driver reads and writes
};

struct Kernel {
  std::recursive_mutex lock;
  std::map<std::wstring, std::unique_ptr<LoadedDriver>> drivers;  // by folded service name
  std::map<const DEVICE_OBJECT*, std::unique_ptr<DeviceRecord>> devices;
  std::map<std::wstring, std::wstring> links;  // folded link name -> device name
  std::map<const void*, Mapping> mappings;
};

[[nodiscard]] Kernel& TheKernel();

// "\??\NAME", "\DosDevices\NAME" or "\\.\NAME" -> "NAME", upper-cased.
[[nodiscard]] std::wstring FoldedLinkName(std::wstring_view name);
[[nodiscard]] std::wstring FoldedName(std::wstring_view name);
[[nodiscard]] std::wstring TextOf(const UNICODE_STRING& text);

// The device a device name names, or nullptr.
[[nodiscard]] DeviceRecord* DeviceNamed(Kernel& kernel, std::wstring_view name);

// The Windows error for a driver's status, as user mode sees it.
[[nodiscard]] DWORD ErrorOfStatus(NTSTATUS status);

}  // namespace platform::ddk
