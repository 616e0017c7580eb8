/*
 * Loads kernel-driver services as host shared libraries, runs their DriverEntry, and keeps each
 * loaded driver in the kernel's map under its folded service name. StartDriver first unloads any
 * module left over for that service, then maps the binary path to a host path and opens it with
 * dlopen. When the entry succeeds, StartDriver clears the initializing flag of every device the
 * driver created. StopDriver and failed entries both go through Unload, which also drops the
 * driver's devices and closes its module. OpenDriverLink can first load the machine's running
 * drivers so that their links exist.
 */
#include "driver_host.h"

#include <dlfcn.h>

#include "driver_device.h"
#include "kernel.h"
#include "platform/machine/services.h"
#include "platform/path_map.h"
#include "win/service.h"
#include "winerror.h"

namespace platform::ddk {
namespace {

// The binary path of a service as a Windows path ("\??\C:\..." included).
std::wstring WindowsPathOf(std::wstring_view binaryPath) {
  if (binaryPath.rfind(L"\\??\\", 0) == 0) binaryPath.remove_prefix(4);
  return std::wstring(binaryPath);
}

void Unload(Kernel& kernel, std::unique_ptr<LoadedDriver> driver) {
  // The unload routine runs while its module is still loaded, before the devices are dropped and
  // dlclose runs.
  if (driver->object.DriverUnload != nullptr) driver->object.DriverUnload(&driver->object);
  // Whatever the unload routine left behind goes with the driver.
  for (auto it = kernel.devices.begin(); it != kernel.devices.end();) {
    // Every device whose DriverObject is this driver is erased, including devices that the unload
    // routine did not delete.
    it = it->second->object.DriverObject == &driver->object ? kernel.devices.erase(it) : ++it;
  }
  dlclose(driver->module);
}

// Loads the running kernel drivers of the machine that this process has not loaded.
void LoadRunningDrivers() {
  for (const auto& record : machine::Current().ServiceDatabase().All()) {
    if (record.type != SERVICE_KERNEL_DRIVER || record.state != SERVICE_RUNNING) continue;
    {
      Kernel& kernel = TheKernel();
      std::lock_guard lock(kernel.lock);
      // Checked in its own scope because StartDriver takes the kernel lock itself; the continue
      // leaves the scope and releases the lock.
      if (kernel.drivers.count(FoldedName(record.name)) != 0) continue;
    }
    (void)StartDriver(record.name, record.binaryPath);
  }
}

}  // namespace

DWORD StartDriver(const std::wstring& service, const std::wstring& binaryPath) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  // A module still loaded here belongs to a run of the service that ended
  // elsewhere (another process stopped it, or the machine power-cycled).
  if (auto stale = kernel.drivers.find(FoldedName(service)); stale != kernel.drivers.end()) {
    std::unique_ptr<LoadedDriver> driver = std::move(stale->second);
    kernel.drivers.erase(stale);
    Unload(kernel, std::move(driver));
  }
  DWORD error = ERROR_SUCCESS;
  const auto hostPath = ToHostPath(WindowsPathOf(binaryPath), &error);
  std::error_code ec;
  // A path that does not map, or that maps to something other than a regular file, gives
  // ERROR_FILE_NOT_FOUND whatever ToHostPath reported.
  if (!hostPath || !std::filesystem::is_regular_file(*hostPath, ec)) return ERROR_FILE_NOT_FOUND;

  auto driver = std::make_unique<LoadedDriver>();
  driver->service = service;
  driver->module = dlopen(hostPath->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (driver->module == nullptr) return ERROR_BAD_EXE_FORMAT;
  auto* entry = reinterpret_cast<DRIVER_INITIALIZE*>(dlsym(driver->module, "DriverEntry"));
  if (entry == nullptr) {
    dlclose(driver->module);
    return ERROR_BAD_EXE_FORMAT;
  }
  driver->driverName = L"\\Driver\\" + service;
  driver->registryPath = L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + service;
  RtlInitUnicodeString(&driver->object.DriverName, driver->driverName.c_str());
  UNICODE_STRING registryPath;
  RtlInitUnicodeString(&registryPath, driver->registryPath.c_str());
  const NTSTATUS status = entry(&driver->object, &registryPath);
  if (!NT_SUCCESS(status)) {
    driver->object.DriverUnload = nullptr;  // a driver that failed its entry is not unloaded
    Unload(kernel, std::move(driver));
    return ErrorOfStatus(status);
  }
  for (PDEVICE_OBJECT device = driver->object.DeviceObject; device != nullptr;
       device = device->NextDevice) {
    // Each device the entry created is marked as ready here, after DriverEntry has returned
    // successfully.
    device->Flags &= ~static_cast<ULONG>(DO_DEVICE_INITIALIZING);
  }
  kernel.drivers.emplace(FoldedName(service), std::move(driver));
  return ERROR_SUCCESS;
}

void StopDriver(const std::wstring& service) {
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  auto it = kernel.drivers.find(FoldedName(service));
  if (it == kernel.drivers.end()) return;
  std::unique_ptr<LoadedDriver> driver = std::move(it->second);
  kernel.drivers.erase(it);
  Unload(kernel, std::move(driver));
}

std::shared_ptr<IoObject> OpenDriverLink(const DeviceOpenRequest& request, bool loadRunning,
                                         bool* found, DWORD* error) {
  const std::wstring link = FoldedLinkName(request.path);
  auto linked = [&] {
    Kernel& kernel = TheKernel();
    std::lock_guard lock(kernel.lock);
    return kernel.links.count(link) != 0;
  };
  // Running drivers are loaded only when the link is missing and the caller allows it; the link is
  // then checked again.
  if (!linked() && loadRunning) LoadRunningDrivers();
  *found = linked();
  if (!*found) return nullptr;
  return OpenDriverDevice(link, request, error);
}

}  // namespace platform::ddk
