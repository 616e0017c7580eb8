// Objects reached through ReadFile, WriteFile and DeviceIoControl: files,
// pipes and the simulated PC's devices. Each operation fails with
// ERROR_INVALID_FUNCTION unless the object supports it, and sets the last
// error itself when it fails.
#pragma once

#include "platform/api.h"

#include <memory>
#include <string>

#include "platform/kernel_object.h"
#include "win/types.h"

namespace platform {

class PLATFORM_API IoObject : public KernelObject {
 public:
  virtual BOOL Read(void* buffer, DWORD size, DWORD* done);
  virtual BOOL Write(const void* buffer, DWORD size, DWORD* done);
  virtual BOOL Flush();
  virtual BOOL DeviceIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                               DWORD* returned);
  // The host descriptor behind the object (a pipe's end), which a program run
  // as a host process can take as its standard handle; -1 when there is none.
  [[nodiscard]] virtual int HostDescriptor() const;
};

// A name of the device namespace (\\.\NAME, \\?\NAME other than a
// \\?\X:\ file path) that CreateFile opens on the machine.
struct DeviceOpenRequest {
  std::wstring path;  // as the caller gave it
  DWORD access = 0;
  DWORD share = 0;
  DWORD disposition = 0;
  DWORD flags = 0;
};
// On failure it returns nullptr and puts the Windows error in *error.
PLATFORM_API std::shared_ptr<IoObject> OpenDevice(const DeviceOpenRequest& request, DWORD* error);

}  // namespace platform
