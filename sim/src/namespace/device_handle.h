// The object behind a handle opened on a simulated device. Every request it
// passes on goes through sim::Dispatch (faults and trace); requests on a
// device that has left fail with ERROR_DEVICE_NOT_CONNECTED, and control codes
// that need read or write access fail with ERROR_ACCESS_DENIED when the
// handle was not opened for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/io_object.h"
#include "sim/endpoint.h"

namespace sim {
class Machine;
}

namespace sim::device_namespace {

class DeviceHandle final : public platform::IoObject {
 public:
  // devInst is the node the handle was opened on (0 for driver links).
  DeviceHandle(Machine& machine, std::shared_ptr<Endpoint> endpoint, std::wstring path,
               DWORD devInst, DWORD access, std::uint64_t ticket);

  BOOL Read(void* buffer, DWORD size, DWORD* done) override;
  BOOL Write(const void* buffer, DWORD size, DWORD* done) override;
  BOOL DeviceIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                       DWORD* returned) override;
  void OnHandleClosed() override;

 private:
  [[nodiscard]] bool DeviceGone() const;
  BOOL Send(const IoRequest& request, DWORD* done);
  // A read or write at the handle's position, which moves on by what was done.
  BOOL Transfer(bool allowed, IoRequest request, DWORD* done);

  Machine& machine_;
  std::shared_ptr<Endpoint> endpoint_;
  std::wstring path_;
  DWORD devInst_;
  DWORD access_;
  std::uint64_t ticket_;
  ULONGLONG position_ = 0;
};

}  // namespace sim::device_namespace
