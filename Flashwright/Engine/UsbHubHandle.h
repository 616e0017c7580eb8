// A USB hub opened for its port queries, closed when the holder leaves.
#pragma once

#include <windows.h>

#include "discovery/DeviceOperation.h"

class UsbHubHandle {
 public:
  explicit UsbHubHandle(DEVINST hub) : handle_(DeviceOperation::OpenUsbHub(hub)) {}
  ~UsbHubHandle() {
    if (IsOpen()) CloseHandle(handle_);
  }
  UsbHubHandle(const UsbHubHandle&) = delete;
  UsbHubHandle& operator=(const UsbHubHandle&) = delete;
  [[nodiscard]] bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};
