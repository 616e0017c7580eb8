// Route tests on whole machines: a machine from a template in a temp folder,
// served to CreateFileW, requests sent with DeviceIoControl, and the folder
// reopened (or power-cycled by fwsim in another process) to see what the
// drives kept.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "fwsim_runner.h"
#include "route_test_support.h"
#include "sim/device_namespace.h"
#include "sim/machine.h"
#include "sim/topology.h"
#include "test_machine.h"

namespace machine_route_test {

using route_test::Bytes;

inline constexpr DWORD kSentinel = 0xDEADBEEF;

// A handle that closes itself.
class Device {
 public:
  explicit Device(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
  ~Device() {
    if (handle_ != INVALID_HANDLE_VALUE) (void)CloseHandle(handle_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  [[nodiscard]] HANDLE Get() const { return handle_; }
  [[nodiscard]] bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] DWORD OpenError() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

struct IoOutcome {
  BOOL ok = FALSE;
  DWORD returned = 0;
  DWORD error = 0;  // GetLastError after the call (the sentinel when untouched)
};

// DeviceIoControl with `buffer` as input and output, as the host sends
// its requests, from a sentinel last error.
inline IoOutcome Ioctl(HANDLE handle, DWORD code, Bytes& buffer) {
  IoOutcome outcome;
  SetLastError(kSentinel);
  outcome.ok =
      DeviceIoControl(handle, code, buffer.data(), static_cast<DWORD>(buffer.size()), buffer.data(),
                      static_cast<DWORD>(buffer.size()), &outcome.returned, nullptr);
  outcome.error = GetLastError();
  return outcome;
}

inline std::wstring PhysicalDrive(DWORD number) {
  return L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
}
inline std::wstring ScsiAdapter(DWORD port) {
  return L"\\\\.\\Scsi" + std::to_wstring(port) + L":";
}

class MachineRouteTest : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }

  // Creates the machine from a template and serves it.
  void Create(const std::string& templateName) {
    std::string error;
    machine_ = sim::Machine::Create(Dir(), templateName, false, &error);
    ASSERT_NE(machine_, nullptr) << error;
    sim::SetServedMachine(machine_.get());
  }
  // Drops this process's machine (its state is saved).
  void Close() {
    sim::SetServedMachine(nullptr);
    machine_.reset();
  }
  // A fresh Machine::Open of the folder, served.
  void Reopen() {
    Close();
    std::string error;
    machine_ = sim::Machine::Open(Dir(), &error);
    ASSERT_NE(machine_, nullptr) << error;
    sim::SetServedMachine(machine_.get());
  }
  // fwsim power-cycle in another process, then a fresh open here.
  void PowerCycleInAnotherProcess() {
    Close();
    const sim_test::ToolRun run = sim_test::Fwsim({"power-cycle", Dir().string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Reopen();
  }

  [[nodiscard]] std::filesystem::path Dir() const { return folder_.Path() / "m"; }
  [[nodiscard]] sim::Machine& Machine() { return *machine_; }
  [[nodiscard]] std::wstring PortPath(const std::string& controllerKey) {
    const sim::ControllerInfo* controller = machine_->GetTopology().FindController(controllerKey);
    return controller != nullptr ? controller->interfacePath : std::wstring();
  }

 private:
  test_support::TempFolder folder_;
  std::unique_ptr<sim::Machine> machine_;
};

}  // namespace machine_route_test
