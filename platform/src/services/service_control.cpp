// The service control manager over the machine's service database: handles,
// creation, configuration, start, stop, status and deletion. Kernel-driver
// services run in the platform's driver host. A process without
// administrator rights may connect and query, but neither create, change,
// start, stop nor delete.
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "kernel/driver_host.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/kernel_object.h"
#include "platform/machine/services.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/service.h"
#include "winerror.h"

namespace {

using platform::machine::ServiceRecord;

// These are the rights a non-elevated process may ask of the manager. OpenSCManagerW refuses such
// a process any request with a bit outside this mask.
constexpr DWORD kManagerReadRights = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | 0x0010 |
                                     0x80000000u;  // query lock status, generic read
// OpenServiceW applies this mask the same way to service handles. A non-elevated request passes
// only if every bit it asks for lies here.
constexpr DWORD kServiceReadRights =
    SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | 0x0008 | 0x0080 | 0x00020000 | 0x80000000u;

// One object type backs both manager and service handles in the platform's handle table. The two
// kinds are told apart by whether a service name is stored.
class ScObject final : public platform::KernelObject {
 public:
  ScObject(DWORD grantedAccess, std::wstring serviceName)
      : access(grantedAccess), service(std::move(serviceName)) {}
  [[nodiscard]] bool IsManager() const { return service.empty(); }
  // These are the rights granted at open time. Later calls test against them, not against the
  // caller's current elevation.
  DWORD access;
  // Calls on the handle look the record up again by this name, so the handle stays usable after
  // the record is gone.
  std::wstring service;  // empty for the manager
};

platform::machine::ServiceRecords& Database() {
  return platform::machine::Current().ServiceDatabase();
}

bool Elevated() { return platform::machine::Current().Os().elevated; }

SC_HANDLE Register(DWORD access, std::wstring service) {
  return platform::RegisterHandle(std::make_shared<ScObject>(access, std::move(service)));
}

std::shared_ptr<ScObject> Lookup(SC_HANDLE handle) {
  return platform::LookupHandleAs<ScObject>(handle);
}

// Sets the thread's last error and passes result through, so a failure path returns in one
// statement.
template <class T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

// A service handle with `right`; else the error set and nullptr.
std::shared_ptr<ScObject> ServiceHandle(SC_HANDLE handle, DWORD right) {
  auto object = Lookup(handle);
  // Manager handles are rejected here, so every service call needs a handle from CreateServiceW or
  // OpenServiceW.
  if (!object || object->IsManager()) return Fail(ERROR_INVALID_HANDLE, nullptr);
  // Every bit of right must have been granted. A handle holding only SERVICE_QUERY_STATUS fails a
  // SERVICE_START request with ERROR_ACCESS_DENIED.
  if ((object->access & right) != right) return Fail(ERROR_ACCESS_DENIED, nullptr);
  return object;
}

// A stop that has run its time is over; a stopped service marked for
// deletion is gone.
void Settle(std::optional<ServiceRecord>& record) {
  if (!record) return;
  // The stop completes lazily, only when some caller settles the record after stopDueMs has
  // passed.
  if (record->state == SERVICE_STOP_PENDING &&
      platform::clock::MillisecondsSinceBoot() >= record->stopDueMs) {
    record->state = SERVICE_STOPPED;
  }
  // This check follows the stop check, so a stop that just came due and a pending deletion resolve
  // in the same call.
  if (record->state == SERVICE_STOPPED && record->markedForDelete) record.reset();
}

// Runs `change` on the settled record under the database's lock; the
// Windows error it returns, or ERROR_SERVICE_DOES_NOT_EXIST / a write failure.
DWORD Change(const std::wstring& name,
             const std::function<DWORD(std::optional<ServiceRecord>&)>& change) {
  DWORD error = ERROR_SUCCESS;
  // The lambda always returns true and reports its verdict through error. A false from Update
  // therefore means the write failed and is mapped to ERROR_GEN_FAILURE.
  const bool written = Database().Update(name, [&](std::optional<ServiceRecord>& record) {
    // Settling first means each change sees a due stop as done and a deleted, stopped service as
    // absent.
    Settle(record);
    error = change(record);
    return true;
  });
  return written ? error : ERROR_GEN_FAILURE;
}

void FillStatus(const ServiceRecord& record, LPSERVICE_STATUS status) {
  // A caller may pass no status buffer. ControlService still acts but reports nothing.
  if (status == nullptr) return;
  std::memset(status, 0, sizeof *status);
  status->dwServiceType = record.type;
  status->dwCurrentState = record.state;
  // Only a running service advertises a control, and that control is stop.
  status->dwControlsAccepted = record.state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
}

// Records a machine event whose payload is JSON with the name and the Windows error. Creating
// "demo" successfully gives {"service":"demo","error":0}.
void TraceService(const char* kind, const std::wstring& name, DWORD error) {
  platform::machine::Current().RecordEvent(
      kind, platform::FormatA("{\"service\":\"%s\",\"error\":%lu}", platform::ToUtf8(name).c_str(),
                              error));
}

// Null, empty, longer than 256 characters, or containing a slash or backslash all fail. Both
// callers report this as ERROR_INVALID_NAME.
bool ValidName(LPCWSTR name) {
  if (name == nullptr || *name == L'\0' || std::wcslen(name) > 256) return false;
  return std::wcspbrk(name, L"/\\") == nullptr;
}

// Turns an optional text argument into a string, with null read as empty.
std::wstring Text(LPCWSTR text) { return text == nullptr ? std::wstring() : std::wstring(text); }

}  // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess) {
  // Only the local machine is served. Any non-empty machine name fails before access is
  // considered.
  if (machineName != nullptr && *machineName != L'\0') return Fail(ERROR_INVALID_NAME, nullptr);
  // A null database name means the active one. Any other name but ServicesActive, compared without
  // case, is refused.
  if (databaseName != nullptr && !platform::NamesEqualNoCase(databaseName, L"ServicesActive")) {
    return Fail(ERROR_DATABASE_DOES_NOT_EXIST, nullptr);
  }
  // Elevation is checked once here; the granted mask then travels with the handle.
  if (!Elevated() && (desiredAccess & ~kManagerReadRights) != 0) {
    return Fail(ERROR_ACCESS_DENIED, nullptr);
  }
  SetLastError(ERROR_SUCCESS);
  // The all-access constant is widened to every bit, so later (access & right) == right checks
  // pass for any right. The empty name marks a manager handle.
  return Register(desiredAccess == SC_MANAGER_ALL_ACCESS ? 0xFFFFFFFFu : desiredAccess, L"");
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName,
                         DWORD desiredAccess, DWORD serviceType, DWORD startType,
                         DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                         LPDWORD tagId, LPCWSTR, LPCWSTR, LPCWSTR) {
  auto object = Lookup(manager);
  if (!object || !object->IsManager()) return Fail(ERROR_INVALID_HANDLE, nullptr);
  // Creation depends only on the manager's granted rights. This function does no elevation check
  // of its own.
  if ((object->access & SC_MANAGER_CREATE_SERVICE) == 0) return Fail(ERROR_ACCESS_DENIED, nullptr);
  if (!ValidName(serviceName)) return Fail(ERROR_INVALID_NAME, nullptr);
  // Any tagId pointer is refused, as is an empty binary path or a start type above
  // SERVICE_DISABLED.
  if (binaryPathName == nullptr || *binaryPathName == L'\0' || startType > SERVICE_DISABLED ||
      tagId != nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, nullptr);
  }
  const std::wstring name = serviceName;
  // The existence test and the insert happen inside one locked update, so two creators of the same
  // name cannot both succeed.
  const DWORD error = Change(name, [&](std::optional<ServiceRecord>& record) -> DWORD {
    if (record)
      return record->markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
    record.emplace();
    record->name = name;
    record->displayName = displayName != nullptr ? displayName : name;
    record->type = serviceType;
    record->startType = startType;
    record->errorControl = errorControl;
    record->binaryPath = binaryPathName;
    record->loadOrderGroup = Text(loadOrderGroup);
    // A new service starts out stopped whatever its start type.
    record->state = SERVICE_STOPPED;
    return ERROR_SUCCESS;
  });
  // The attempt is logged whether or not it succeeded.
  TraceService("service-create", name, error);
  if (error != ERROR_SUCCESS) return Fail(error, nullptr);
  SetLastError(ERROR_SUCCESS);
  return Register(desiredAccess == SERVICE_ALL_ACCESS ? 0xFFFFFFFFu : desiredAccess, name);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess) {
  auto object = Lookup(manager);
  if (!object || !object->IsManager()) return Fail(ERROR_INVALID_HANDLE, nullptr);
  if (!ValidName(serviceName)) return Fail(ERROR_INVALID_NAME, nullptr);
  std::optional<ServiceRecord> record = Database().Find(serviceName);
  // Settling before the existence test makes a service that finished stopping while marked for
  // deletion count as missing.
  Settle(record);
  if (!record) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, nullptr);
  // The lookup comes before the rights test, so a missing name gives ERROR_SERVICE_DOES_NOT_EXIST
  // even to a request that would be denied.
  if (!Elevated() && (desiredAccess & ~kServiceReadRights) != 0) {
    return Fail(ERROR_ACCESS_DENIED, nullptr);
  }
  SetLastError(ERROR_SUCCESS);
  return Register(desiredAccess == SERVICE_ALL_ACCESS ? 0xFFFFFFFFu : desiredAccess, record->name);
}

BOOL StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) {
  auto object = ServiceHandle(service, SERVICE_START);
  if (!object) return FALSE;
  std::optional<ServiceRecord> started;
  DWORD error = Change(object->service, [&](std::optional<ServiceRecord>& record) -> DWORD {
    // The order of these tests decides the error. A disabled service that is running reports
    // ERROR_SERVICE_DISABLED, and one still stopping reports ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
    if (!record) return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (record->markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (record->startType == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
    if (record->state == SERVICE_RUNNING) return ERROR_SERVICE_ALREADY_RUNNING;
    if (record->state != SERVICE_STOPPED) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    // Only kernel drivers actually run, in the driver host. Any other type is refused with this
    // error and stays stopped.
    if (record->type != SERVICE_KERNEL_DRIVER) return ERROR_SERVICE_REQUEST_TIMEOUT;
    // The load happens inside the locked update, so it cannot interleave with another start of the
    // same name.
    const DWORD loaded = platform::ddk::StartDriver(record->name, record->binaryPath);
    // On a load failure the record stays stopped and the driver host's error becomes the call's
    // error.
    if (loaded == ERROR_SUCCESS) record->state = SERVICE_RUNNING;
    return loaded;
  });
  TraceService("service-start", object->service, error);
  if (error != ERROR_SUCCESS) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  // The needed right follows the control code. A handle lacking it fails with ERROR_ACCESS_DENIED
  // before the code itself is validated.
  const DWORD right = control == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                      : control == SERVICE_CONTROL_INTERROGATE ? 0x0080u   // interrogate
                                                               : 0x0100u;  // user-defined control
  auto object = ServiceHandle(service, right);
  if (!object) return FALSE;
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
    return Fail(ERROR_INVALID_SERVICE_CONTROL, FALSE);
  }
  const ULONGLONG delay = Database().StopDelayMs();
  DWORD error = Change(object->service, [&](std::optional<ServiceRecord>& record) -> DWORD {
    if (!record) return ERROR_SERVICE_DOES_NOT_EXIST;
    if (record->state == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    // A service that is stopping cannot take another control, but the caller still gets its
    // current status.
    if (record->state != SERVICE_RUNNING) {
      FillStatus(*record, status);
      return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    if (control == SERVICE_CONTROL_STOP) {
      // The driver is stopped at once, while the record stays pending until the delay runs out. A
      // delay of 3000 at boot time 10000 gives stopDueMs 13000.
      if (record->type == SERVICE_KERNEL_DRIVER) platform::ddk::StopDriver(record->name);
      record->state = SERVICE_STOP_PENDING;
      record->stopDueMs = platform::clock::MillisecondsSinceBoot() + delay;
      // A zero delay skips the pending state, so the status filled below already reads stopped.
      if (delay == 0) record->state = SERVICE_STOPPED;
    }
    FillStatus(*record, status);
    return ERROR_SUCCESS;
  });
  // Only stops are logged; interrogations are not.
  if (control == SERVICE_CONTROL_STOP) TraceService("service-stop", object->service, error);
  if (error != ERROR_SUCCESS) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  auto object = ServiceHandle(service, SERVICE_QUERY_STATUS);
  if (!object) return FALSE;
  // Unlike ControlService, this call requires a status buffer.
  if (status == nullptr) return Fail(ERROR_INVALID_ADDRESS, FALSE);
  const DWORD error = Change(object->service, [&](std::optional<ServiceRecord>& record) -> DWORD {
    if (!record) {
      // Deleted once it stopped: the handle still reports the stop.
      std::memset(status, 0, sizeof *status);
      status->dwCurrentState = SERVICE_STOPPED;
      return ERROR_SUCCESS;
    }
    FillStatus(*record, status);
    return ERROR_SUCCESS;
  });
  if (error != ERROR_SUCCESS) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                         LPDWORD bytesNeeded) {
  auto object = ServiceHandle(service, SERVICE_QUERY_CONFIG);
  if (!object) return FALSE;
  if (bytesNeeded == nullptr) return Fail(ERROR_INVALID_ADDRESS, FALSE);
  // Find followed by Settle reads without writing. A record that has just left the database is
  // reported as marked for deletion.
  std::optional<ServiceRecord> record = Database().Find(object->service);
  Settle(record);
  if (!record) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE, FALSE);
  // The texts follow the record in the caller's buffer; dependencies end in
  // an empty text of their own.
  const std::wstring texts[] = {record->binaryPath, record->loadOrderGroup, L"", L"",
                                record->displayName};
  DWORD needed = sizeof(QUERY_SERVICE_CONFIGW);
  // Each text costs its characters plus a terminator. Path C:\d.sys (8), an empty group, two
  // empties and display name D (1) give 9+1+1+1+2 = 14 WCHARs; the list end below makes it 30
  // bytes after the struct.
  for (const auto& text : texts) needed += static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  needed += sizeof(WCHAR);  // the dependencies' list terminator
  *bytesNeeded = needed;
  // bytesNeeded is already set on this failure, so a caller can ask with a null buffer and retry
  // with that size.
  if (config == nullptr || bufferSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
  // Zeroing the whole span supplies every terminator, including the dependency list's extra one.
  std::memset(config, 0, needed);
  config->dwServiceType = record->type;
  config->dwStartType = record->startType;
  config->dwErrorControl = record->errorControl;
  // The texts start right after the struct, inside the caller's buffer, so the returned pointers
  // point into that buffer.
  auto* cursor = reinterpret_cast<WCHAR*>(config + 1);
  LPWSTR* fields[] = {&config->lpBinaryPathName, &config->lpLoadOrderGroup, &config->lpDependencies,
                      &config->lpServiceStartName, &config->lpDisplayName};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    *fields[i] = cursor;
    std::memcpy(cursor, texts[i].c_str(), (texts[i].size() + 1) * sizeof(WCHAR));
    // Dependencies skip one extra WCHAR left zero by the memset, which makes the empty text a
    // double-NUL-terminated list.
    cursor += texts[i].size() + 1 + (fields[i] == &config->lpDependencies ? 1 : 0);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR,
                          LPCWSTR, LPCWSTR, LPCWSTR displayName) {
  auto object = ServiceHandle(service, SERVICE_CHANGE_CONFIG);
  if (!object) return FALSE;
  // SERVICE_NO_CHANGE passes through, but any other start type above SERVICE_DISABLED is refused
  // before the record is touched.
  if (tagId != nullptr || (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED)) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  const DWORD error = Change(object->service, [&](std::optional<ServiceRecord>& record) -> DWORD {
    if (!record || record->markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
    // Each field changes only when given, meaning not SERVICE_NO_CHANGE for numbers and not null
    // for texts. An empty text, unlike null, clears the field.
    if (serviceType != SERVICE_NO_CHANGE) record->type = serviceType;
    if (startType != SERVICE_NO_CHANGE) record->startType = startType;
    if (errorControl != SERVICE_NO_CHANGE) record->errorControl = errorControl;
    if (binaryPathName != nullptr) record->binaryPath = binaryPathName;
    if (loadOrderGroup != nullptr) record->loadOrderGroup = loadOrderGroup;
    if (displayName != nullptr) record->displayName = displayName;
    return ERROR_SUCCESS;
  });
  if (error != ERROR_SUCCESS) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
  // Deletion marks the record. A service that is running or stopping stays until a later settle
  // finds it stopped.
  auto object = ServiceHandle(service, SERVICE_DELETE_ACCESS);
  if (!object) return FALSE;
  const DWORD error = Change(object->service, [&](std::optional<ServiceRecord>& record) -> DWORD {
    if (!record || record->markedForDelete) return ERROR_SERVICE_MARKED_FOR_DELETE;
    record->markedForDelete = true;
    Settle(record);  // a stopped service goes at once
    return ERROR_SUCCESS;
  });
  TraceService("service-delete", object->service, error);
  if (error != ERROR_SUCCESS) return Fail(error, FALSE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  // The handle must be one of this file's objects, so a handle of another kind is refused without
  // being released.
  if (!Lookup(handle) || !platform::ReleaseHandle(handle)) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
