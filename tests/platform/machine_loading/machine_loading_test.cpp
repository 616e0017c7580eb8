// A program that links only the platform gets its machine all the same: the
// platform loads the simulated PC's library from beside itself on first use.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/machine/services.h"
#include "winioctl.h"

namespace {

TEST(MachineLoading, TheMachineLibraryIsLoadedOnFirstUse) {
  EXPECT_EQ(dlsym(RTLD_DEFAULT, platform::machine::kServicesEntryPoint), nullptr);

  // The default template's system disk is PhysicalDrive0.
  HANDLE disk = CreateFileW(L"\\\\.\\PhysicalDrive0", GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE) << GetLastError();
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                              sizeof number, &returned, nullptr));
  EXPECT_EQ(number.DeviceNumber, 0u);
  CloseHandle(disk);

  EXPECT_NE(dlsym(RTLD_DEFAULT, platform::machine::kServicesEntryPoint), nullptr);
}

}  // namespace
