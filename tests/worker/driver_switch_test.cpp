// The NVMe driver switch through the machine's certutil and devcon: the
// command lines, the earlier driver kept in the registry, the controller's
// service after the switch, the drives and cases that are left alone, and
// the switch an update's separate SPI step needs.
#include <cfgmgr32.h>

#include <chrono>
#include <thread>

#include "DriveMark.h"
#include "platform/clock.h"
#include "platform/gui_testing.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "test_bytes.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

// The package's driver folder lives on the machine's C: as the program's does.
constexpr const wchar_t* kToolDir = L"C:\\FwDriverTest\\";

// The NVMe commands of an update and of its SPI step: the firmware commit
// and the vendor control whose sub-command sets the NOR protection (0 lifts
// it, 255 sets it).
constexpr DWORD kFirmwareCommit = 0x10;
constexpr DWORD kVendorControl = 0xFC;
constexpr DWORD kNorLock = 0x05;

std::filesystem::path DriveC() { return sim::Machine::Current().Folder() / "drive_c"; }

// The service the machine binds a controller to, as a new process sees it.
std::wstring ControllerService(const std::string& key) {
  std::string error;
  const auto machine = sim::Machine::Open(sim::Machine::Current().Folder(), &error);
  if (!machine) return L"open failed: " + std::wstring(error.begin(), error.end());
  for (const auto& controller : machine->GetTopology().controllers) {
    if (controller.key == key) return controller.service;
  }
  return L"none";
}

class DriverSwitch : public WorkerTest {
 protected:
  // The package's driver folder, as the command lines name it.
  inline static const std::string kFolder = "C:\\FwDriverTest\\Res\\Driver\\";
  static constexpr double kSwitchScale = 10.0;
  double suiteScale_ = 1.0;
  // The percents of the progress posts since the last look.
  static std::vector<WPARAM> ProgressPosts() {
    std::vector<WPARAM> percents;
    for (const Posted& post : Only(TakePosts(), WM_UPDATE_PROGRESS))
      percents.push_back(post.wParam);
    return percents;
  }
  void SetUp() override {
    WorkerTest::SetUp();
    // devcon rebinds the controller in a process of its own, which takes real
    // time; the switch confirms the driver within a minute of machine time.
    // On the suite's fast clock that minute is 60 ms of real time, which a
    // loaded host's process start exceeds: these cases run the clock at a
    // pace that leaves devcon seconds.
    suiteScale_ = platform::clock::Scale();
    platform::clock::SetScale(kSwitchScale);
    const auto driver = DriveC() / "FwDriverTest" / "Res" / "Driver";
    std::filesystem::create_directories(driver / "inf" / "X64_Sign" / "Windows10");
    std::ofstream(driver / "Quenrix.cer") << "Subject: CN=Quenrix Drivers\r\n";
    std::ofstream(driver / "Quenrix_old.cer") << "Subject: CN=Quenrix Old\r\n";
    std::ofstream(driver / "inf" / "X64_Sign" / "Windows10" / "nvme.inf")
        << Inf("%QRX%", "nvme", "[Strings]\r\nQRX = \"Quenrix Drivers\"\r\n");
    ASSERT_TRUE(sim::InstallProgram(driver / "devcon_x64.exe", "devcon"));
    // The inbox driver's information file is the machine's own.
    dialog_.m_strToolDir = kToolDir;
    worker_.m_pCurDevice = worker_.DeviceAt(kFirstNvme);
    dialog_.m_strDriverName = worker_.m_pCurDevice->m_strDriverName;
  }
  void TearDown() override {
    platform::gui::SetMessageBoxAnswerer({});
    std::filesystem::remove_all(DriveC() / "FwDriverTest");
    platform::clock::SetScale(suiteScale_);
    WorkerTest::TearDown();
  }
  std::string Inf(const std::string& provider, const std::string& service,
                  const std::string& strings) const {
    const QrxSSD* device = worker_.DeviceAt(kFirstNvme);
    return "[Version]\r\nProvider=" + provider + "\r\n[Models.NTamd64]\r\n%Desc%=Inst, PCI\\VEN_" +
           platform::ToUtf8(device->m_strVendorId.GetString()) + "&DEV_" +
           platform::ToUtf8(device->m_strDeviceId.GetString()) +
           "\r\n[Inst.Services]\r\nAddService = " + service + ", 0x2, Svc\r\n" + strings;
  }
  std::string HardwareId() const {
    const QrxSSD* device = worker_.DeviceAt(kFirstNvme);
    return "PCI\\VEN_" + platform::ToUtf8(device->m_strVendorId.GetString()) + "\"&\"DEV_" +
           platform::ToUtf8(device->m_strDeviceId.GetString());
  }
  // Waits (on the machine clock) until devcon, which runs on its own, has
  // bound the controller to `service`, then until the controller is back
  // and the device tree has found it again, as Windows does.
  static void WaitForRebind(const std::string& key, const std::wstring& service) {
    // devcon is a process of its own: its start and end take real time,
    // however fast the machine's clock runs.
    const auto start = std::chrono::steady_clock::now();
    while (ControllerService(key) != service &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ControllerService(key), service);
    Sleep(4000);
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeW(&root, nullptr, 0), CR_SUCCESS);
    ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
  }
  // The command lines of a switch to the OFA driver and of one back to the
  // inbox driver.
  std::vector<std::string> ToOfaCommands() const {
    return {"certutil -addstore TrustedPublisher \"" + kFolder + "Quenrix.cer\"\n",
            "certutil -addstore TrustedPublisher \"" + kFolder + "Quenrix_old.cer\"\n",
            "\"" + kFolder + "devcon_x64.exe\" update \"" + kFolder +
                "inf\\X64_Sign\\Windows10\\nvme.inf\" " + HardwareId() + "\n"};
  }
  std::string ToInboxCommand() const {
    return "\"" + kFolder + "devcon_x64.exe\" update \"c:\\windows\\inf\\stornvme.inf\" " +
           HardwareId() + "\n";
  }
  // The command lines the switch ran, in order.
  static std::vector<std::string> CommandLines() {
    const std::string prefix = "CGeneral::ExecCmd -> CommandLine: ";
    std::vector<std::string> lines;
    for (const std::string& line : test_support::DebugLines()) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
  }
};

TEST_F(DriverSwitch, TheOfaDriverAndBackRebindTheController) {
  ASSERT_EQ(dialog_.m_strDriverName, L"stornvme");
  ASSERT_TRUE(worker_.TryToUpdateDriver(1, 1));
  EXPECT_EQ(CommandLines(), ToOfaCommands());
  // The controller came back as the same device under the OFA driver.
  EXPECT_TRUE(LoggedStart("CTestThread::ConfirmDriverReady ->update ofa driver done : "));
  EXPECT_EQ(worker_.m_pCurDevice->m_strDriverName, L"nvme");
  EXPECT_EQ(dialog_.m_strDriverName, L"nvme");
  EXPECT_EQ(RegistryText(L"DriverName"), L"stornvme");
  WaitForRebind("nvme1", L"nvme");
  EXPECT_EQ(ControllerService("nvme2"), L"stornvme");

  platform::debug::ClearCaptured();
  ASSERT_TRUE(worker_.TryToUpdateDriver(1, 1));
  EXPECT_TRUE(CommandLines().empty());
  EXPECT_TRUE(Logged("CTestThread::TryToUpdateDriver -> No need to update driver\n"));

  platform::debug::ClearCaptured();
  ASSERT_TRUE(worker_.TryToUpdateDriver(0, 1));
  EXPECT_EQ(CommandLines(), std::vector<std::string>{ToInboxCommand()});
  EXPECT_EQ(dialog_.m_strDriverName, L"stornvme");
  // The earlier driver stays what the first switch recorded.
  EXPECT_EQ(RegistryText(L"DriverName"), L"stornvme");
  WaitForRebind("nvme1", L"stornvme");
}

// The restore switches back to the driver the registry recorded: only the
// exact service name "nvme" is the OFA driver; any other text, "NVME"
// included, is the inbox driver. Either way the drive counts as one to
// switch back whatever its driver.
TEST_F(DriverSwitch, TheRestoreTakesOnlyTheExactNameNvmeForTheOfaDriver) {
  SetRegistryText(L"UpdatedDriveMark", MarkOf(*worker_.m_pCurDevice).Text().GetString());
  SetRegistryText(L"DriverName", L"nvme");
  worker_.m_bTroubleWithOS = 0;
  dialog_.RestoreDriver();
  EXPECT_EQ(worker_.m_bTroubleWithOS, 1);
  EXPECT_EQ(CommandLines(), ToOfaCommands());
  EXPECT_EQ(dialog_.m_strDriverName, L"nvme");
  WaitForRebind("nvme1", L"nvme");

  platform::debug::ClearCaptured();
  SetRegistryText(L"DriverName", L"NVME");
  worker_.m_bTroubleWithOS = 0;
  dialog_.RestoreDriver();
  EXPECT_EQ(worker_.m_bTroubleWithOS, 1);
  EXPECT_EQ(CommandLines(), std::vector<std::string>{ToInboxCommand()});
  EXPECT_EQ(dialog_.m_strDriverName, L"stornvme");
  // The value recorded stays as it was.
  EXPECT_EQ(RegistryText(L"DriverName"), L"NVME");
  WaitForRebind("nvme1", L"stornvme");
}

// No record, no switch by the program: the restore changes nothing, also
// for a drive under the OFA driver, and marks nothing to switch back.
TEST_F(DriverSwitch, WithoutARecordTheRestoreSwitchesNothing) {
  for (const wchar_t* driver : {L"nvme", L"stornvme"}) {
    platform::debug::ClearCaptured();
    ResetRegistryKey();
    dialog_.m_strDriverName = driver;
    worker_.m_bTroubleWithOS = 0;
    dialog_.RestoreDriver();
    EXPECT_TRUE(CommandLines().empty());
    EXPECT_EQ(worker_.m_bTroubleWithOS, 0);
    EXPECT_EQ(dialog_.m_strDriverName, driver);
    EXPECT_EQ(RegistryText(L"DriverName"), L"");
    EXPECT_TRUE(
        Logged("CFlashwrightDlg::RestoreDriver -> no driver recorded, the drive keeps its "
               "driver\n"));
  }
}

// What is kept beside another listed drive's pending work is that drive's:
// a switch whose earlier driver cannot be kept for this drive is not made
// (nothing would switch it back), and a restore switches back only the
// drive the kept work is for.
TEST_F(DriverSwitch, AnotherDrivesKeptWorkSwitchesNothingOfThisDrive) {
  const CString otherMark = MarkOf(*worker_.DeviceAt(kSecondNvme)).Text();
  for (const DWORD pending : {3u, 0u}) {
    SCOPED_TRACE(pending);
    platform::debug::ClearCaptured();
    ResetRegistryKey();
    SetRegistryDword(L"DeviceState", pending);
    SetRegistryText(L"UpdatedDriveMark", otherMark.GetString());
    SetRegistryText(L"DriverName", L"nvme");
    worker_.m_bTroubleWithOS = 0;
    dialog_.RestoreDriver();
    EXPECT_TRUE(CommandLines().empty());
    EXPECT_EQ(worker_.m_bTroubleWithOS, 0);
    EXPECT_TRUE(LoggedStart("CFlashwrightDlg::RestoreDriver -> the work kept is "));
    if (pending == 0) continue;
    EXPECT_FALSE(worker_.TryToUpdateDriver(1, 1));
    EXPECT_TRUE(CommandLines().empty());
    EXPECT_EQ(dialog_.m_strDriverName, L"stornvme");
    EXPECT_EQ(RegistryText(L"DriverName"), L"nvme");
    EXPECT_EQ(RegistryText(L"UpdatedDriveMark"), otherMark);
    EXPECT_TRUE(
        Logged("CTestThread::TryToUpdateDriver -> the driver before the switch cannot be "
               "kept, no switch\n"));
  }
}

// Drives and requests the switch leaves alone, and those it refuses.
TEST_F(DriverSwitch, OnlyAPcieNvmeDriveUnderAnNvmeDriverIsSwitched) {
  const struct {
    const char* row;
    int index;  // -1: no drive selected
    const wchar_t* dialogDriver;
    int trouble;
    const wchar_t* vendorId;
    int kind;
    BOOL result;
    const char* logged;
  } cases[] = {
      {"another driver", kFirstNvme, L"storahci", 0, nullptr, 1, TRUE,
       "CTestThread::TryToUpdateDriver -> Not nvme disk\n"},
      {"a SATA drive restored", kFirstSata, L"storahci", 1, nullptr, 0, TRUE,
       "CTestThread::TryToUpdateDriver -> Not nvme disk\n"},
      {"a kind of no driver", kFirstNvme, L"stornvme", 0, nullptr, 2, TRUE, nullptr},
      {"no drive", -1, L"stornvme", 0, nullptr, 1, FALSE,
       "CTestThread::TryToUpdateDriver -> no device selected\n"},
      {"an ID that is no hex", kFirstNvme, L"stornvme", 0, L"1F&B", 1, FALSE,
       "CTestThread::TryToUpdateDriver -> no hardware ID of four hex digits each: 1F&B "},
      {"an ID of five digits", kFirstNvme, L"stornvme", 0, L"1FAB0", 1, FALSE,
       "CTestThread::TryToUpdateDriver -> no hardware ID of four hex digits each: 1FAB0 "},
      {"no controller IDs (Intel RST)", kFirstNvme, L"stornvme", 0, L"", 1, TRUE,
       "CTestThread::TryToUpdateDriver -> Not nvme disk\n"},
  };
  for (const auto& each : cases) {
    platform::debug::ClearCaptured();
    ResetRegistryKey();
    worker_.m_pCurDevice = each.index >= 0 ? worker_.DeviceAt(each.index) : nullptr;
    CString savedVendor;
    if (worker_.m_pCurDevice != nullptr) savedVendor = worker_.m_pCurDevice->m_strVendorId;
    if (each.vendorId != nullptr) worker_.m_pCurDevice->m_strVendorId = each.vendorId;
    dialog_.m_strDriverName = each.dialogDriver;
    worker_.m_bTroubleWithOS = each.trouble;
    EXPECT_EQ(worker_.TryToUpdateDriver(each.kind, 1), each.result) << each.row;
    if (worker_.m_pCurDevice != nullptr) worker_.m_pCurDevice->m_strVendorId = savedVendor;
    EXPECT_TRUE(CommandLines().empty()) << each.row;
    EXPECT_EQ(dialog_.m_strDriverName, each.dialogDriver) << each.row;
    EXPECT_EQ(RegistryText(L"DriverName"), L"") << each.row;
    if (each.logged != nullptr) {
      EXPECT_TRUE(LoggedStart(each.logged)) << each.row;
    }
  }
}

TEST_F(DriverSwitch, MissingDriverFilesFailTheSwitch) {
  std::filesystem::remove(DriveC() / "FwDriverTest" / "Res" / "Driver" / "devcon_x64.exe");
  EXPECT_FALSE(worker_.TryToUpdateDriver(1, 1));
  EXPECT_TRUE(CommandLines().empty());
  EXPECT_EQ(dialog_.m_strDriverName, L"stornvme");
  EXPECT_TRUE(Logged("CTestThread::TryToUpdateDriver -> update driver fail : 1\n"));
  EXPECT_TRUE(LoggedStart("CTestThread::UpdateDriver -> No driver resourse : "));
  EXPECT_EQ(ControllerService("nvme1"), L"stornvme");
}

TEST_F(DriverSwitch, TheDriverMessageSwitchesToTheKindItNames) {
  worker_.OnUpdateDriverMsg(1, 0);
  EXPECT_EQ(dialog_.m_strDriverName, L"nvme");
  WaitForRebind("nvme1", L"nvme");
  worker_.OnUpdateDriverMsg(0, 0);
  EXPECT_EQ(dialog_.m_strDriverName, L"stornvme");
  WaitForRebind("nvme1", L"stornvme");
}

// An LLF request switches the drive to the OFA driver first; when the flow
// does not start (here the drive refuses its mode reads), the drive goes back to the
// driver the registry recorded.
TEST_F(DriverSwitch, AnLlfRequestThatDoesNotStartPutsTheDriverBack) {
  worker_.m_pCurDevice->m_bLlfInfoValid = FALSE;
  dialog_.m_bFwFound = 0;
  dialog_.m_bPendingWork = 1;
  // The configuration image goes beside the program.
  std::filesystem::create_directories(DriveC() / "Program Files" / "Flashwright");
  // The drive refuses every vendor register read, so the flow's mode reads
  // fail and the flow does not start.
  RefuseVendorReads("nvme1");
  worker_.OnLlfUpdate(0, DEVICE_STATE_LLF_MODE_SET);
  sim::Machine::Current().GetFaults().Clear();
  // The switch done, the window's progress starts again from nothing.
  EXPECT_EQ(ProgressPosts(), std::vector<WPARAM>{0});
  EXPECT_TRUE(LoggedStart("CTestThread::ConfirmDriverReady ->update ofa driver done : "));
  EXPECT_TRUE(LoggedStart("MPTestOperation::IsDeviceWholeSystem -> [DUT 0] Get device capacity: "));
  std::vector<std::string> toOfaAndBack = ToOfaCommands();
  toOfaAndBack.push_back(ToInboxCommand());
  EXPECT_EQ(CommandLines(), toOfaAndBack);
  EXPECT_EQ(dialog_.m_strDriverName, L"stornvme");
  EXPECT_EQ(RegistryText(L"DriverName"), L"stornvme");
  WaitForRebind("nvme1", L"stornvme");
}

// An LLF request whose switch to the OFA driver fails says so, runs
// nothing, and still goes through the driver restore.
TEST_F(DriverSwitch, AnLlfRequestWhoseSwitchFailsSaysSoAndRestores) {
  std::filesystem::remove(DriveC() / "FwDriverTest" / "Res" / "Driver" / "devcon_x64.exe");
  std::vector<std::wstring> boxes;
  platform::gui::SetMessageBoxAnswerer([&boxes](const platform::gui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    return IDOK;
  });
  worker_.m_bTroubleWithOS = 0;
  worker_.OnLlfUpdate(0, DEVICE_STATE_IDLE);
  EXPECT_EQ(boxes, std::vector<std::wstring>{
                       L"Install Driver Fail\r\nPlease confirm that no other app using the disk"});
  EXPECT_EQ(ProgressPosts(), std::vector<WPARAM>{0});
  EXPECT_TRUE(CommandLines().empty());
  // The restore marks the drive as one to switch back whatever its driver.
  EXPECT_EQ(worker_.m_bTroubleWithOS, 1);
  EXPECT_FALSE(LoggedStart("MPTestOperation::IsDeviceWholeSystem -> [DUT "));
}

// An update with the driver switch on, of a drive whose SPI code goes apart
// (a revision with a fourth character '0'): the firmware goes in through
// the inbox driver, then the controller is switched to the OFA driver, and
// only then does the SPI step unlock the NOR, write the code and lock it
// again, through the OFA driver.
TEST_F(DriverSwitch, AnUpdateWithASeparateSpiStepSwitchesToTheOfaDriverFirst) {
  WritePackage();
  const std::vector<BYTE> code = test_support::TestBytes(0x3000, 1200);
  WriteFile("Res/B47R/QC1200.bin", std::string(code.begin(), code.end()));
  ASSERT_EQ(worker_.DeviceAt(kFirstNvme)->m_szFwRevision[3], '0');
  worker_.OnSelectDevice(kFirstNvme, 0);
  ASSERT_EQ(Only(TakePosts(), WM_SELECT_DEVICE_RESULT).at(0).wParam, 1u);
  // The selection leaves the switch off; the user turns it on.
  dialog_.m_bDriverSwitch = 1;
  platform::debug::ClearCaptured();
  const test_support::TraceWindow window;

  worker_.OnUpdateFw(kFirstNvme, 0);

  EXPECT_EQ(worker_.m_pMpTestOperation->m_bSeparateSpiUpdate, 1);
  EXPECT_EQ(CommandLines(), ToOfaCommands());
  EXPECT_TRUE(LoggedStart("CTestThread::ConfirmDriverReady ->update ofa driver done : "));
  EXPECT_EQ(dialog_.m_strDriverName, L"nvme");
  EXPECT_EQ(RegistryText(L"DriverName"), L"stornvme");
  EXPECT_EQ(platform::ToUtf8(worker_.m_pMpTestOperation->m_szMessage), "Update Spi Succeed");
  const auto results = Only(TakePosts(), WM_UPDATE_FW_RESULT);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].wParam, 0u);
  // The machine's trace, devcon's process included: the drive's controller
  // and disk, in order, with the driver route of each command.
  std::vector<std::string> steps;
  for (const nlohmann::json& record : window.RecordsOfEveryProcess()) {
    const std::string device = record.value("device", std::string());
    if (device != "nvme1" && device.rfind("nvme1.", 0) != 0) continue;
    if (record.value("type", std::string()) == "driver-rebind") {
      steps.push_back("rebind to " + record.value("service", std::string()));
    }
    for (const nlohmann::json& command : TraceCommands(record)) {
      const DWORD opcode = CommandNumber(command, "opcode");
      const std::string route = " via " + command.value("route", std::string());
      if (opcode == kFirmwareCommit) steps.push_back("commit" + route);
      if (opcode == kVendorControl && CommandNumber(command, "sub") == kNorLock) {
        steps.push_back("nor lock " + std::to_string(CommandNumber(command, "cdw13") & 0xFF) +
                        route);
      }
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"commit via inbox_firmware", "rebind to nvme",
                                             "nor lock 0 via ofa", "nor lock 255 via ofa"}));

  // The next cases start from the inbox driver.
  ASSERT_TRUE(worker_.TryToUpdateDriver(0, 1));
  WaitForRebind("nvme1", L"stornvme");
}

}  // namespace
}  // namespace worker_test
