// What the installer and the client do with what they find: a driver file
// or a service that is not theirs, a stop that takes time, a program path
// that does not fit, a write that stops early, and ranges that name nothing.
#include <windows.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "discovery/DriverImages.h"
#include "discovery/ProxyDriverClient.h"
#include "exports/QrxNvmeExportPcie.h"
#include "platform/path_map.h"
#include "proxy_machine.h"
#include "sim/machine.h"
#include "sim/service_database.h"

namespace proxy_test {
namespace {

// Installer adds helpers that set up what another program might leave behind: a service under the
// driver's name, and the image to compare files against.
class Installer : public ProxyDriverTest {
 protected:
  // Registers a service named like the driver with the given binary path and type, and returns its
  // handle for the caller to close; the manager handle is closed at once.
  static SC_HANDLE CreateDriverService(const wchar_t* binaryPath, DWORD type) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceW(manager, L"QrxPpx", L"QrxPpx", SERVICE_ALL_ACCESS, type,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binaryPath,
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    CloseServiceHandle(manager);
    return service;
  }
  // The embedded x64 image as a vector, for comparing with the file on disk.
  static std::vector<BYTE> X64Image() {
    return std::vector<BYTE>(kQrxPpxImageX64, kQrxPpxImageX64 + kQrxPpxImageX64Size);
  }
};

TEST_F(Installer, AnExistingFileThatIsNotTheImageIsWrittenAnew) {
  // Files both shorter (16 bytes) and longer (image size + 100) than the image are replaced. Each
  // pass uninstalls and clears the log so the next starts from the same state.
  for (std::size_t size : {std::size_t{16}, std::size_t{kQrxPpxImageX64Size} + 100}) {
    std::ofstream(DriverFile(), std::ios::binary) << std::string(size, 'Z');
    ASSERT_EQ(QrxPpxInit(), 1) << size;
    EXPECT_EQ(FileBytes(DriverFile()), X64Image()) << size;
    EXPECT_EQ(CountLine("-> CreateSysFile\n"), 1);
    ASSERT_EQ(QrxPpxUninit(), 1);
    platform::debug::ClearCaptured();
  }
  // The image itself is used as it stands.
  std::ofstream(DriverFile(), std::ios::binary)
      .write(reinterpret_cast<const char*>(kQrxPpxImageX64), kQrxPpxImageX64Size);
  ASSERT_EQ(QrxPpxInit(), 1);
  // A file already equal to the image is kept, so CreateSysFile is never entered.
  EXPECT_EQ(CountLine("-> CreateSysFile\n"), 0);
}

TEST_F(Installer, AServiceLeftByAnEarlierProcessIsOpenedAndStarted) {
  // A leftover service with the expected path and kernel-driver type is adopted: the create fails
  // with ERROR_SERVICE_EXISTS, and it is then opened and started.
  SC_HANDLE service =
      CreateDriverService(L"C:\\Program Files\\Flashwright\\QrxPpx.sys", SERVICE_KERNEL_DRIVER);
  ASSERT_NE(service, nullptr);
  CloseServiceHandle(service);
  ASSERT_EQ(QrxPpxInit(), 1);
  EXPECT_EQ(CountLine("CrateService() Faild Service is ERROR_SERVICE_EXISTS!\n"), 1);
  EXPECT_EQ(CountLine("OpenService() ok !\n"), 1);
  EXPECT_EQ(CountLine("StartService() ok !\n"), 1);
}

TEST_F(Installer, AServiceThatIsNotOursIsLeftAlone) {
  struct Foreign {
    const wchar_t* path;
    DWORD type;
  };
  // Two foreign cases: another binary path, or the right path with a non-driver type. Either one
  // makes init return 0.
  for (const Foreign& foreign :
       {Foreign{L"C:\\Windows\\System32\\drivers\\other.sys", SERVICE_KERNEL_DRIVER},
        Foreign{L"C:\\Program Files\\Flashwright\\QrxPpx.sys", SERVICE_WIN32_OWN_PROCESS}}) {
    SC_HANDLE service = CreateDriverService(foreign.path, foreign.type);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(QrxPpxInit(), 0);
    // Neither the install nor its clean-up starts, stops or deletes it.
    EXPECT_EQ(CountLine("The existing service is not the proxy driver of this program!\n"), 2);
    BYTE buffer[1024] = {};
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
    ASSERT_TRUE(QueryServiceConfigW(service, config, sizeof buffer, &needed));
    EXPECT_STREQ(config->lpBinaryPathName, foreign.path);
    EXPECT_EQ(config->dwServiceType, foreign.type);
    SERVICE_STATUS status = {};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    // The foreign service stays stopped with its own configuration, and no driver file is left
    // behind.
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_FALSE(std::filesystem::exists(DriverFile()));
    // The test deletes the foreign service and calls RemoveDriver, so the next iteration finds no
    // service.
    ASSERT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    RemoveDriver();
    platform::debug::ClearCaptured();
  }
}

TEST_F(Installer, UninstallWaitsForTheStopBeforeDeleting) {
  // A 1.5 s stop lies within the unload's wait, so the service and file are deleted after it
  // stops.
  sim::OverrideServiceStopDelay(1500);
  ASSERT_EQ(QrxPpxInit(), 1);
  ASSERT_EQ(QrxPpxUninit(), 1);
  EXPECT_EQ(CountLine("DeleleteSrevice() ok !\n"), 1);
  EXPECT_FALSE(std::filesystem::exists(DriverFile()));
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  EXPECT_EQ(OpenServiceW(manager, L"QrxPpx", SERVICE_QUERY_STATUS), nullptr);
  CloseServiceHandle(manager);
}

TEST_F(Installer, AStopThatOutlastsTheWaitFailsTheUninstallAndKeepsServiceAndFile) {
  // Far beyond the unload's wait of 5 s, however slowly this machine runs.
  sim::OverrideServiceStopDelay(24ull * 3600 * 1000);
  ASSERT_EQ(QrxPpxInit(), 1);
  platform::debug::ClearCaptured();
  // When the wait times out, uninit returns 0, the service stays in SERVICE_STOP_PENDING, and the
  // file still holds the image.
  EXPECT_EQ(QrxPpxUninit(), 0);
  EXPECT_EQ(CountLine("The service has not stopped, it and the sys file stay!\n"), 1);
  EXPECT_EQ(CountLine("DeleleteSrevice() ok !\n"), 0);
  EXPECT_EQ(CountLine("The sys file delete succeeded!\n"), 0);
  EXPECT_EQ(FileBytes(DriverFile()), X64Image());
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceW(manager, L"QrxPpx", SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status = {};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);

  // Once it has stopped, the next install starts the service it finds.
  sim::Machine::Current().PowerCycle();
  platform::debug::ClearCaptured();
  EXPECT_EQ(QrxPpxInit(), 1);
  EXPECT_EQ(CountLine("CrateService() Faild Service is ERROR_SERVICE_EXISTS!\n"), 1);
  EXPECT_EQ(CountLine("StartService() ok !\n"), 1);
}

TEST_F(Installer, AServiceAlreadyRunningCountsAsLoaded) {
  // With a matching file and a service already running, init treats ERROR_SERVICE_ALREADY_RUNNING
  // as loaded and returns 1; the next init then sees it loaded.
  std::ofstream(DriverFile(), std::ios::binary)
      .write(reinterpret_cast<const char*>(kQrxPpxImageX64), kQrxPpxImageX64Size);
  SC_HANDLE service =
      CreateDriverService(L"C:\\Program Files\\Flashwright\\QrxPpx.sys", SERVICE_KERNEL_DRIVER);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  CloseServiceHandle(service);
  EXPECT_EQ(QrxPpxInit(), 1);
  EXPECT_EQ(CountLine("StartService() Faild ERROR_SERVICE_ALREADY_RUNNING !\n"), 1);
  platform::debug::ClearCaptured();
  EXPECT_EQ(QrxPpxInit(), 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"-> Driver already load\n"});
}

TEST_F(Installer, AServiceDeletedUnderTheDriverFailsTheUninstall) {
  ASSERT_EQ(QrxPpxInit(), 1);
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = OpenServiceW(manager, L"QrxPpx", SERVICE_ALL_ACCESS);
  // Once deleted elsewhere, uninit's own delete fails, so it returns 0 and logs no successful
  // delete.
  ASSERT_TRUE(DeleteService(service));  // marked: it goes once it has stopped
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  EXPECT_EQ(QrxPpxUninit(), 0);
  EXPECT_EQ(CountLine("DeleteSrevice() Faild, error code: 1072 !\n"), 1);
  EXPECT_EQ(CountLine("DeleleteSrevice() ok !\n"), 0);
}

TEST_F(Installer, WhenTheDriverCannotStartTheExportsSendNothing) {
  OpenDriveSlot();
  // This machine runs 64-bit code only: the x86 image never starts.
  ChangeFacts([](platform::machine::OsFacts& facts) {
    facts.os64Bit = false;
    facts.wow64Process = false;
  });
  const std::uint64_t mark = TracePosition();
  BYTE buffer[256] = {};
  // The x86 image cannot start, so each first-family export logs the init failure, which gives two
  // lines for two calls. The second family puts the same text in its CString, and no request
  // reaches the driver.
  EXPECT_EQ(QrxReadHwData(0x1000, 0, 4, buffer), 0);
  EXPECT_EQ(NvmeReadPcieConfigSpace(0, 0, buffer, kSlot), 0);
  EXPECT_EQ(CountLine("Init QrxPpx fail\n"), 2);
  CString text;
  EXPECT_EQ(Qrx_ReadPcieConfigSpaceByBdf(&text, kDriveBus, 0, 0, 0, 0, buffer), 0);
  EXPECT_EQ(text, L"Init QrxPpx fail");
  text.Empty();
  EXPECT_EQ(Nvme_ReadPcieConfigSpace(&text, 0, 0, buffer, kSlot), 0);
  EXPECT_EQ(text, L"Init QrxPpx fail");
  EXPECT_TRUE(DriverRecords(mark).empty());
}

TEST_F(Installer, AProgramPathThatDoesNotFitFailsTheInstall) {
  // A directory name of 520 characters leaves no room for the driver file's path. Install and its
  // clean-up each log this, nothing is written, and no service is created.
  const std::wstring program = L"C:\\" + std::wstring(520, L'p') + L"\\Flashwright.exe";
  platform::SetModuleFileName(program);
  EXPECT_EQ(QrxPpxInit(), 0);
  // The usual module path is restored straight after the call, so nothing after it runs with the
  // long one.
  platform::SetModuleFileName(L"C:\\Program Files\\Flashwright\\Flashwright.exe");
  EXPECT_EQ(CountLine("The program's path is too long for the driver file!\n"), 2);
  EXPECT_EQ(CountLine("-> CreateSysFile\n"), 0);
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  EXPECT_EQ(OpenServiceW(manager, L"QrxPpx", SERVICE_QUERY_STATUS), nullptr);
  CloseServiceHandle(manager);
}

TEST_F(Installer, AConfigurationWriteThatStopsEarlyFails) {
  ASSERT_EQ(QrxPpxInit(), 1);
  // The device is exclusive: while this handle is open every request fails.
  HANDLE held = CreateFileW(L"\\\\.\\QrxPpx", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const BYTE bytes[4] = {1, 2, 3, 4};
  int written = -1;
  // The refused write reports 0 bytes and false. The export form returns 0 and logs the set-config
  // failure once.
  EXPECT_FALSE(QrxPpxWritePcieConfigSpace(kDriveBus, 0, 0, bytes, 0x60, 4, &written));
  EXPECT_EQ(written, 0);
  written = -1;
  EXPECT_FALSE(QrxPpxWriteHwData(0x3000, 0, 4, bytes, &written));
  EXPECT_EQ(written, 0);
  EXPECT_EQ(QrxWritePcieConfigSpaceByBdf(kDriveBus, 0, 0, 0x60, 4, bytes), 0);
  EXPECT_EQ(CountLine("Set pcie configure space fail"), 1);
  CloseHandle(held);
}

TEST_F(Installer, LengthsBelowOneAndNegativeOffsetsAreRefusedBeforeTheDriver) {
  ASSERT_EQ(QrxPpxInit(), 1);
  const std::uint64_t mark = TracePosition();
  BYTE buffer[8] = {};
  // Negative offsets and zero or negative lengths are refused in the client, as are the
  // out-of-range unsigned values passed to the exports; none of them produces a driver record.
  EXPECT_FALSE(QrxPpxReadPcieConfigSpace(kDriveBus, 0, 0, buffer, -1, 4, nullptr));
  EXPECT_FALSE(QrxPpxReadPcieConfigSpace(kDriveBus, 0, 0, buffer, 0, 0, nullptr));
  EXPECT_FALSE(QrxPpxReadPcieConfigSpace(kDriveBus, 0, 0, buffer, 0, -4, nullptr));
  EXPECT_FALSE(QrxPpxWritePcieConfigSpace(kDriveBus, 0, 0, buffer, -2, 4, nullptr));
  EXPECT_FALSE(QrxPpxWritePcieConfigSpace(kDriveBus, 0, 0, buffer, 0x10, 0, nullptr));
  EXPECT_FALSE(QrxPpxReadHwData(0x1000, 0, 0, buffer, nullptr));
  EXPECT_FALSE(QrxPpxReadHwData(0x1000, 0, -8, buffer, nullptr));
  EXPECT_FALSE(QrxPpxWriteHwData(0x1000, 0, 0, buffer, nullptr));
  EXPECT_EQ(QrxWriteHwData(0x1000, 0, 0x80000000u, buffer), 0);
  EXPECT_EQ(QrxWritePcieConfigSpaceByBdf(kDriveBus, 0, 0, 0xFFFFFFFFu, 4, buffer), 0);
  EXPECT_TRUE(DriverRecords(mark).empty());
  // The window is inclusive of its last byte.
  EXPECT_TRUE(QrxPpxReadPcieConfigSpace(kDriveBus, 0, 0, buffer, 0xFFC, 4, nullptr));
  EXPECT_FALSE(QrxPpxReadPcieConfigSpace(kDriveBus, 0, 0, buffer, 0xFFD, 4, nullptr));
  int parameterErrors = 0;
  // rfind at position 0 tests whether the line starts with the prefix.
  for (const auto& line : Lines()) parameterErrors += line.rfind("Parameter error! ", 0) == 0;
  EXPECT_EQ(parameterErrors, 3);  // the three refused writes
}

// Each export is called in both families with a null buffer and a nonzero length. Each must return
// 0 before anything is installed: no file, no service, no LoadDriver and no driver record.
TEST_F(Installer, ANullBufferWithALengthIsRefusedBeforeTheDriverIsInstalled) {
  OpenDriveSlot();
  struct Call {
    const char* name;
    std::function<int(CString*)> run;  // the second family's text, nullptr for the first
  };
  const Call calls[] = {
      {"ReadHwData",
       [](CString* t) {
         return t ? Qrx_ReadHwData(t, 0x1000, 0, 4, nullptr) : QrxReadHwData(0x1000, 0, 4, nullptr);
       }},
      {"WriteHwData",
       [](CString* t) {
         return t ? Qrx_WriteHwData(t, 0x1000, 0, 4, nullptr)
                  : QrxWriteHwData(0x1000, 0, 4, nullptr);
       }},
      {"ReadPcieConfigSpaceByBdf",
       [](CString* t) {
         return t ? Qrx_ReadPcieConfigSpaceByBdf(t, kDriveBus, 0, 0, 0, 0, nullptr)
                  : QrxReadPcieConfigSpaceByBdf(kDriveBus, 0, 0, 0, 0, nullptr);
       }},
      {"WritePcieConfigSpaceByBdf",
       [](CString* t) {
         return t ? Qrx_WritePcieConfigSpaceByBdf(t, kDriveBus, 0, 0, 0x60, 2, nullptr)
                  : QrxWritePcieConfigSpaceByBdf(kDriveBus, 0, 0, 0x60, 2, nullptr);
       }},
      {"ReadPcieConfigSpace",
       [](CString* t) {
         return t ? Nvme_ReadPcieConfigSpace(t, 0, 0, nullptr, kSlot)
                  : NvmeReadPcieConfigSpace(0, 0, nullptr, kSlot);
       }},
  };
  const std::uint64_t mark = TracePosition();
  for (const Call& call : calls) {
    for (bool second : {false, true}) {
      // SCOPED_TRACE labels any failure with the call and family being run.
      SCOPED_TRACE(std::string(call.name) + (second ? " (second family)" : ""));
      CString text(L"untouched");
      EXPECT_EQ(call.run(second ? &text : nullptr), 0);
      // Only the second family writes text, "Value invalid, fail!"; the first leaves the CString
      // as it was.
      EXPECT_EQ(text, second ? L"Value invalid, fail!" : L"untouched");
      EXPECT_FALSE(std::filesystem::exists(DriverFile()));
      SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
      EXPECT_EQ(OpenServiceW(manager, L"QrxPpx", SERVICE_QUERY_STATUS), nullptr);
      CloseServiceHandle(manager);
    }
  }
  EXPECT_EQ(CountLine("-> LoadDriver\n"), 0);
  EXPECT_TRUE(DriverRecords(mark).empty());
  // No length, nothing to hold: the call goes on to the driver.
  CString text;
  // With length 0 the null buffer passes the check, so LoadDriver runs once and the write fails at
  // the driver, reported with the set-config failure text.
  EXPECT_EQ(Qrx_WritePcieConfigSpaceByBdf(&text, kDriveBus, 0, 0, 0x60, 0, nullptr), 0);
  EXPECT_EQ(text, L"Set pcie configure space fail");
  EXPECT_EQ(CountLine("-> LoadDriver\n"), 1);
}

}  // namespace
}  // namespace proxy_test
