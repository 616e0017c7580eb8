// The service control manager: each call from a sentinel last error, its
// result and the exact error, in Windows' order of checks.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_test_drive.h"
#include "sim/machine.h"
#include "sim/os_facts.h"

namespace {

using flashwright_test::TestDrive;

// Fixture for the service tests. SetUp opens one full-access manager handle that every test shares
// through Create and manager_. TearDown stops, deletes and closes FwSvcA and FwSvcB, so each test
// starts with both names free.
class ServiceControlTest : public TestDrive {
 protected:
  void SetUp() override {
    TestDrive::SetUp();
    // A null machine and database name mean the local active database. Full access is needed
    // because Create calls CreateServiceW on this handle.
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    // The override is cleared before the cleanup below, so the stop and delete run under the
    // machine's own facts rather than a test's changed ones.
    sim::OverrideOsFacts(nullptr);
    // A name a test never created, or already deleted, fails to open and is skipped. The stop
    // result is ignored because a stopped service answers ERROR_SERVICE_NOT_ACTIVE, and deleting a
    // marked service answers ERROR_SERVICE_MARKED_FOR_DELETE.
    for (const wchar_t* name : {L"FwSvcA", L"FwSvcB"}) {
      SC_HANDLE service = OpenServiceW(manager_, name, SERVICE_ALL_ACCESS);
      if (service == nullptr) continue;
      SERVICE_STATUS status = {};
      (void)ControlService(service, SERVICE_CONTROL_STOP, &status);
      (void)DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager_);
    TestDrive::TearDown();
  }
  // Only the name, path and type vary between tests. The display name is always "Display", with
  // demand start, normal error control, and no group, dependencies or account. It returns null on
  // failure, leaving the last error for the caller to check.
  SC_HANDLE Create(const wchar_t* name, const wchar_t* path,
                   DWORD type = SERVICE_KERNEL_DRIVER) const {
    return CreateServiceW(manager_, name, L"Display", SERVICE_ALL_ACCESS, type,
                          SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
  }
  // Both checks are EXPECTs, so an unexpected success is reported and the test goes on. Callers
  // set the sentinel first, so an error the call never wrote shows up as the sentinel.
  static void ExpectError(BOOL result, DWORD error) {
    EXPECT_FALSE(result);
    EXPECT_EQ(GetLastError(), error);
  }

  // Owned by the fixture: opened in SetUp and closed last in TearDown, after the per-service
  // cleanup that uses it.
  SC_HANDLE manager_ = nullptr;
};

// A remote machine name is refused as an invalid name, and an unknown database name as a missing
// database. Only the local active database opens.
TEST_F(ServiceControlTest, ManagerOpensLocallyOnly) {
  // The sentinel makes the expected error provable as this call's own, not one left over from
  // SetUp.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(OpenSCManagerW(L"\\\\OTHER", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(OpenSCManagerW(nullptr, L"ServicesFailed", SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));
  // An empty machine name counts as local. The database name matches regardless of case, as
  // "servicesactive" still opens.
  SC_HANDLE active = OpenSCManagerW(L"", L"servicesactive", SC_MANAGER_CONNECT);
  EXPECT_NE(active, nullptr);
  // A connection that may not create.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(CreateServiceW(active, L"FwSvcA", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                           SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, L"C:\\x.sys", nullptr,
                           nullptr, nullptr, nullptr, nullptr),
            nullptr);
  // The access check is what fails, so FwSvcA is never created by this call.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseServiceHandle(active));
  SetLastError(0xDEADBEEF);
  // The first close freed the handle, so the same value is now unknown to the manager.
  ExpectError(CloseServiceHandle(active), ERROR_INVALID_HANDLE);
}

TEST_F(ServiceControlTest, NonElevatedProcessesConnectAndQueryOnly) {
  // The service is made while the process is still elevated. Only afterwards is elevation taken
  // away.
  SC_HANDLE service = Create(L"FwSvcA", L"T:\\a.sys");
  ASSERT_NE(service, nullptr);
  CloseServiceHandle(service);
  // Only the elevated flag changes; the rest of the machine's facts are kept. TearDown removes the
  // override by passing nullptr.
  sim::OsFacts facts = sim::CurrentOsFacts();
  facts.elevated = false;
  sim::OverrideOsFacts(&facts);
  SetLastError(0xDEADBEEF);
  // Full access needs elevation, so the manager refuses it, while a connect-only open below
  // succeeds.
  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SC_HANDLE reader = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(reader, nullptr);
  SetLastError(0xDEADBEEF);
  // Rights are checked when the service is opened: SERVICE_START is refused before any handle
  // exists.
  EXPECT_EQ(OpenServiceW(reader, L"FwSvcA", SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The lowercase name still finds FwSvcA, so service lookup ignores case.
  SC_HANDLE query = OpenServiceW(reader, L"fwsvca", SERVICE_QUERY_STATUS);
  ASSERT_NE(query, nullptr);
  SetLastError(0xDEADBEEF);
  // The handle holds only query rights, so starting through it is denied even though the service
  // exists.
  ExpectError(StartServiceW(query, 0, nullptr), ERROR_ACCESS_DENIED);
  CloseServiceHandle(query);
  CloseServiceHandle(reader);
}

TEST_F(ServiceControlTest, CreateRefusesBadNamesAndDuplicates) {
  struct Case {
    const wchar_t* name;
    const wchar_t* path;
    DWORD error;
  };
  // Names that are null, empty or contain a backslash fail as ERROR_INVALID_NAME. A valid name
  // with a null or empty binary path fails as ERROR_INVALID_PARAMETER.
  const Case cases[] = {{nullptr, L"T:\\a.sys", ERROR_INVALID_NAME},
                        {L"", L"T:\\a.sys", ERROR_INVALID_NAME},
                        {L"Fw\\Svc", L"T:\\a.sys", ERROR_INVALID_NAME},
                        {L"FwSvcA", nullptr, ERROR_INVALID_PARAMETER},
                        {L"FwSvcA", L"", ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(Create(c.name, c.path), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SC_HANDLE first = Create(L"FwSvcA", L"T:\\a.sys");
  ASSERT_NE(first, nullptr);
  SetLastError(0xDEADBEEF);
  // The duplicate check ignores case: "FWSVCA" collides with FwSvcA even though the path differs.
  EXPECT_EQ(Create(L"FWSVCA", L"T:\\b.sys"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(OpenServiceW(manager_, L"FwSvcB", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  CloseServiceHandle(first);
}

TEST_F(ServiceControlTest, ConfigurationNegotiatesItsSizeAndChanges) {
  SC_HANDLE service = Create(L"FwSvcA", L"T:\\a.sys");
  ASSERT_NE(service, nullptr);
  DWORD needed = 0;
  SetLastError(0xDEADBEEF);
  // A null buffer of size zero fails but still writes the size the whole configuration needs into
  // needed.
  ExpectError(QueryServiceConfigW(service, nullptr, 0, &needed), ERROR_INSUFFICIENT_BUFFER);
  // The strings the structure points to live in the same buffer after it, so the size must exceed
  // the bare structure.
  ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGW));
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  SetLastError(0xDEADBEEF);
  // One byte short still fails, which shows needed is the exact minimum and not a loose upper
  // bound.
  ExpectError(QueryServiceConfigW(service, config, needed - 1, &needed), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
  EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  EXPECT_STREQ(config->lpBinaryPathName, L"T:\\a.sys");
  EXPECT_STREQ(config->lpDisplayName, L"Display");
  // With no dependencies given, the field is an empty string, not a null pointer.
  EXPECT_STREQ(config->lpDependencies, L"");

  // SERVICE_NO_CHANGE keeps the type and error control. Only the start type and path change, and
  // the null strings keep their current values.
  ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                   L"T:\\b.sys", nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr));
  (void)QueryServiceConfigW(service, nullptr, 0, &needed);
  buffer.assign(needed, 0);
  config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  ASSERT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
  EXPECT_STREQ(config->lpBinaryPathName, L"T:\\b.sys");
  EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DISABLED));
  EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  SetLastError(0xDEADBEEF);
  // A disabled start type makes StartServiceW fail with ERROR_SERVICE_DISABLED before anything is
  // loaded.
  ExpectError(StartServiceW(service, 0, nullptr), ERROR_SERVICE_DISABLED);
  CloseServiceHandle(service);
}

TEST_F(ServiceControlTest, StartLoadsOnlyAModuleThatExistsAndIsOne) {
  // A plain text file that the cases reach as T:\text.sys.
  std::ofstream(Host("text.sys")) << "not a module";
  struct Case {
    const wchar_t* path;
    DWORD type;
    DWORD error;
  };
  // A missing file gives ERROR_FILE_NOT_FOUND. The same text file is rejected as a bad format when
  // it is a kernel driver, but as an own-process service the start times out instead.
  const Case cases[] = {
      {L"T:\\missing.sys", SERVICE_KERNEL_DRIVER, ERROR_FILE_NOT_FOUND},
      {L"T:\\text.sys", SERVICE_KERNEL_DRIVER, ERROR_BAD_EXE_FORMAT},
      {L"T:\\text.sys", SERVICE_WIN32_OWN_PROCESS, ERROR_SERVICE_REQUEST_TIMEOUT}};
  for (const Case& c : cases) {
    // Each case recreates FwSvcA. The delete at the end of the loop frees the name again, since a
    // stopped service goes at once.
    SC_HANDLE service = Create(L"FwSvcA", c.path, c.type);
    ASSERT_NE(service, nullptr);
    SetLastError(0xDEADBEEF);
    ExpectError(StartServiceW(service, 0, nullptr), c.error);
    SERVICE_STATUS status = {};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    // A failed start leaves the service stopped, so stopping it next reports
    // ERROR_SERVICE_NOT_ACTIVE.
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    SetLastError(0xDEADBEEF);
    ExpectError(ControlService(service, SERVICE_CONTROL_STOP, &status), ERROR_SERVICE_NOT_ACTIVE);
    SetLastError(0xDEADBEEF);
    // The service is stopped, yet this call reports an invalid control rather than a stopped
    // service. The control code is checked before the service's state.
    ExpectError(ControlService(service, 0x80, &status), ERROR_INVALID_SERVICE_CONTROL);
    ASSERT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
  }
}

TEST_F(ServiceControlTest, DeletionMarksAndTheRecordGoesOnceStopped) {
  SC_HANDLE service = Create(L"FwSvcA", L"T:\\a.sys");
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(DeleteService(service));
  // A stopped service goes at once: its name is free again.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(OpenServiceW(manager_, L"FwSvcA", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  SetLastError(0xDEADBEEF);
  // The handle outlives the record: a second delete is answered with
  // ERROR_SERVICE_MARKED_FOR_DELETE instead of failing as an invalid handle.
  ExpectError(DeleteService(service), ERROR_SERVICE_MARKED_FOR_DELETE);
  SetLastError(0xDEADBEEF);
  ExpectError(StartServiceW(service, 0, nullptr), ERROR_SERVICE_MARKED_FOR_DELETE);
  SERVICE_STATUS status = {};
  // Status queries still succeed through the marked handle and report it stopped.
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  CloseServiceHandle(service);
  // After the last handle is closed, the name can be created anew.
  SC_HANDLE again = Create(L"FwSvcA", L"T:\\a.sys");
  EXPECT_NE(again, nullptr);
  CloseServiceHandle(again);
}

TEST_F(ServiceControlTest, RecordsPersistInTheMachineFolder) {
  SC_HANDLE service = Create(L"FwSvcB", L"T:\\b.sys");
  ASSERT_NE(service, nullptr);
  CloseServiceHandle(service);
  // Records are kept in Folder()/state/services/services.json, which the test reads directly after
  // closing the handle.
  std::ifstream file(sim::Machine::Current().Folder() / "state" / "services" / "services.json");
  const nlohmann::json db = nlohmann::json::parse(file);
  // Keys are the upper-cased name, while "name" keeps the case it was created with. Type and state
  // are stored as the numeric constants.
  ASSERT_TRUE(db.contains("FWSVCB"));
  EXPECT_EQ(db["FWSVCB"]["name"], "FwSvcB");
  EXPECT_EQ(db["FWSVCB"]["binary_path"], "T:\\b.sys");
  EXPECT_EQ(db["FWSVCB"]["type"], SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(db["FWSVCB"]["state"], SERVICE_STOPPED);
}

}  // namespace
