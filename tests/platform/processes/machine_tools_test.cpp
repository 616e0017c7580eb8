// The machine's tools as the program runs them: schtasks, certutil, devcon
// and the logon that runs the registered tasks.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fwsim_runner.h"
#include "process_machine.h"
#include "sim/pnp.h"
#include "sim/trace.h"
#include "test_machine.h"

namespace {

using process_test::RunCommand;

// Creates a task with a quoted name and command, then checks both the message and what
// RegisteredTasks reads back from the machine folder. The schedule and run level are kept
// upper-cased.
TEST(Schtasks, CreateQueryDeleteWithWindowsTexts) {
  const auto create = RunCommand(
      L"schtasks /create /tn \"mp_autorun\" /tr \"C:\\Program Files\\Flashwright.exe\" /sc onlogon "
      L"/rl highest /f");
  EXPECT_EQ(create.output,
            "SUCCESS: The scheduled task \"mp_autorun\" has successfully been created.\r\n");
  EXPECT_EQ(create.exitCode, 0u);
  const auto tasks = sim::RegisteredTasks(sim::Machine::Current().Folder());
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].command, L"C:\\Program Files\\Flashwright.exe");
  EXPECT_EQ(tasks[0].schedule, L"ONLOGON");
  EXPECT_EQ(tasks[0].runLevel, L"HIGHEST");

  // A second create of the same name, this time without /f, fails with exit code 1 and the
  // file-exists text.
  const auto again = RunCommand(L"schtasks /create /tn mp_autorun /tr x.exe /sc onlogon");
  EXPECT_EQ(again.output, "ERROR: Cannot create a file when that file already exists.\r\n");
  EXPECT_EQ(again.exitCode, 1u);

  // The query goes through cmd.exe and gives the name in another case. It finds the task and
  // prints its stored spelling in fixed-width columns, with N/A as a logon task's next run.
  const auto query = RunCommand(L"cmd.exe /c schtasks /query /tn MP_AUTORUN");
  EXPECT_EQ(query.output,
            "\r\nFolder: \\\r\n"
            "TaskName                                 Next Run Time          Status         \r\n"
            "======================================== ====================== ===============\r\n"
            "mp_autorun                               N/A                    Ready          \r\n");
  const auto remove = RunCommand(L"schtasks /delete /tn mp_autorun /f");
  EXPECT_EQ(remove.output,
            "SUCCESS: The scheduled task \"mp_autorun\" was successfully deleted.\r\n");
  // After the delete, a query fails with 1, and the machine folder lists no tasks.
  const auto gone = RunCommand(L"schtasks /query /tn mp_autorun");
  EXPECT_EQ(gone.output, "ERROR: The system cannot find the file specified.\r\n");
  EXPECT_EQ(gone.exitCode, 1u);
  EXPECT_TRUE(sim::RegisteredTasks(sim::Machine::Current().Folder()).empty());
}

TEST(Schtasks, RefusesWhatWindowsRefuses) {
  // A missing /sc and an unknown option each get their own two-line message with a usage hint. The
  // unknown option exits with 1.
  const auto missing = RunCommand(L"schtasks /create /tn t /tr x.exe");
  EXPECT_EQ(missing.output,
            "ERROR: Invalid syntax. Mandatory option '/sc' is missing.\r\n"
            "Type \"SCHTASKS /CREATE /?\" for usage.\r\n");
  const auto unknown = RunCommand(L"schtasks /create /tn t /tr x.exe /sc onlogon /zz");
  EXPECT_EQ(
      unknown.output,
      "ERROR: Invalid argument/option - '/zz'.\r\nType \"SCHTASKS /CREATE /?\" for usage.\r\n");
  EXPECT_EQ(unknown.exitCode, 1u);
}

// Of the three tasks, only the two created with /sc onlogon run, and a_write comes first. The task
// whose program is missing is still reported, with ERROR_PATH_NOT_FOUND. The daily task's file is
// never written.
TEST(Logon, RunsEachTaskRegisteredForLogon) {
  ASSERT_EQ(
      RunCommand(
          L"schtasks /create /tn a_write /tr \"cmd.exe /c echo ran> C:\\logon.txt\" /sc onlogon /f")
          .exitCode,
      0u);
  ASSERT_EQ(RunCommand(L"schtasks /create /tn b_missing /tr \"C:\\gone\\tool.exe\" /sc onlogon /f")
                .exitCode,
            0u);
  ASSERT_EQ(
      RunCommand(
          L"schtasks /create /tn c_daily /tr \"cmd.exe /c echo no> C:\\daily.txt\" /sc daily /f")
          .exitCode,
      0u);
  const auto runs = sim::RunLogonTasks();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].task, L"a_write");
  EXPECT_EQ(runs[0].startError, 0u);
  EXPECT_EQ(runs[1].task, L"b_missing");
  EXPECT_EQ(runs[1].startError, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(process_test::ReadFileOnC("logon.txt"), "ran\r\n");
  EXPECT_FALSE(std::filesystem::exists(process_test::DriveC() / "daily.txt"));
  // The tasks are deleted so later tests on the same machine start without them.
  for (const char* task : {"a_write", "b_missing", "c_daily"}) {
    RunCommand(L"schtasks /delete /f /tn " + std::wstring(task, task + std::strlen(task)));
  }
}

// The logon starts a task's program in the system folder, and a program
// that starts another one without naming a folder starts it there too. Each
// process of the machine has an id of its own, whichever process of the
// machine started it: here fwsim's logon starts the task's program, and
// that program cmd.exe, each the first process its starter starts. Each
// start names its starter, and the logon's task record the logon: whoever
// started the logon tells its records from another logon's.
TEST(Logon, ATasksProgramAndWhatItStartsRunInTheSystemFolderWithIdsOfTheirOwn) {
  // The program is a symlink to a test probe. Any old link is removed first, since create_symlink
  // throws when the name already exists.
  const std::filesystem::path program = process_test::DriveC() / "Tools" / "starter.exe";
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::remove(program);
  std::filesystem::create_symlink(sim_test::TestProgramPath("process_start_probe"), program);
  ASSERT_EQ(
      RunCommand(L"schtasks /create /tn starter /tr \"C:\\Tools\\starter.exe\" /sc onlogon /f")
          .exitCode,
      0u);
  // The trace file is read before the logon, and only records past that count belong to this run.
  const std::filesystem::path traceFile = sim::Machine::Current().GetTrace().File();
  const std::size_t before = sim::Trace::ReadFile(traceFile).size();
  // The logon runs as a tool process of its own, so its pid and those of the processes it starts
  // differ from this test's.
  const sim_test::ToolRun logon =
      sim_test::Fwsim({"logon", sim::Machine::Current().Folder().string()});
  EXPECT_EQ(logon.exitCode, 0) << logon.output;
  const std::vector<nlohmann::json> records = sim::Trace::ReadFile(traceFile);
  std::vector<std::string> images;
  std::vector<std::string> folders;
  std::set<std::uint64_t> started;
  std::vector<std::uint64_t> ended;
  std::vector<std::uint64_t> starters;
  std::vector<std::uint64_t> logons;
  // In trace order, this collects each started image with its current directory and starter, the
  // set of started pids, every ended pid, and the logon pid from the logon-task record.
  for (std::size_t i = before; i < records.size(); ++i) {
    const nlohmann::json& record = records[i];
    if (record.value("type", "") == "logon-task") {
      logons.push_back(record.value("logon_pid", std::uint64_t{0}));
    } else if (record.value("type", "") == "process-start") {
      images.push_back(record.value("image", ""));
      folders.push_back(record.value("current_directory", ""));
      started.insert(record.value("pid", std::uint64_t{0}));
      starters.push_back(record.value("parent_pid", std::uint64_t{0}));
    } else if (record.value("type", "") == "process-exit") {
      ended.push_back(record.value("pid", std::uint64_t{0}));
    }
  }
  EXPECT_EQ(images,
            (std::vector<std::string>{"C:\\Tools\\starter.exe", "C:\\Windows\\system32\\cmd.exe"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"C:\\Windows\\system32", "C:\\Windows\\system32"}));
  // Two distinct pids started, and the ended list has two entries whose set equals the started
  // set, so each process ended exactly once.
  EXPECT_EQ(started.size(), 2u);
  EXPECT_EQ(std::set<std::uint64_t>(ended.begin(), ended.end()), started);
  EXPECT_EQ(ended.size(), 2u);
  // The logon, a process of its own, started the task's program; that
  // program, another, started cmd.exe.
  ASSERT_EQ(logons.size(), 1u);
  ASSERT_EQ(starters.size(), 2u);
  // The first start, the probe, names the logon as its starter, while cmd.exe names a different
  // process.
  EXPECT_EQ(starters[0], logons[0]);
  EXPECT_NE(starters[1], starters[0]);
  for (const std::uint64_t starter : starters) {
    // No starter is 0, the fallback value when parent_pid is missing, and none is this test's own
    // process.
    EXPECT_NE(starter, 0u);
    EXPECT_NE(starter, static_cast<std::uint64_t>(GetCurrentProcessId()));
  }
  (void)RunCommand(L"schtasks /delete /f /tn starter");
  std::filesystem::remove(program);
}

// Each test starts from empty certificate stores and writes a package. It holds a certificate file
// with a Subject line, one without, a second with one, an INF whose hardware ID names the default
// machine's nvme1 controller, and a devcon program.
class DriverTools : public testing::Test {
 protected:
  void SetUp() override {
    // The certificate stores as a fresh machine has them, empty, whichever
    // test of the machine added to them before.
    std::filesystem::remove(sim::Machine::Current().Folder() / "state" / "certificates.json");
    process_test::WriteFileOnC("Pkg/Quenrix.cer", "Subject: CN=Quenrix Technology, O=Quenrix\r\n");
    process_test::WriteFileOnC("Pkg/bad.cer", "no subject here");
    process_test::WriteFileOnC("Pkg/Drivers.cer", "Subject: CN=Quenrix Drivers\r\n");
    process_test::WriteFileOnC(
        "Pkg/inf/nvme.inf",
        "[Version]\r\nProvider=%QRX%\r\n[Models.NTamd64]\r\n"
        "%Desc%=Inst, PCI\\VEN_1FAB&DEV_" +
            DeviceId() +
            "\r\n"
            "[Inst.Services]\r\nAddService = nvme, 0x2, Svc\r\n"
            "[Strings]\r\nQRX = \"Quenrix Drivers\"\r\nDesc = \"QRX NVMe\"\r\n");
    ASSERT_TRUE(sim::InstallProgram(process_test::DriveC() / "Pkg" / "devcon_x64.exe", "devcon"));
  }

  // The maker's controller of the default machine, as its ID text.
  static std::string DeviceId() {
    // Finds the controller keyed nvme1 in the machine description. Its device_id may be a hex
    // string or a number, and either way it comes out as at least four upper-case hex digits: a
    // string "1f2" gives 01F2.
    for (const auto& controller : sim::Machine::Current().Description()["pci"]) {
      if (controller["key"] == "nvme1") {
        // Eight chars hold four digits and the terminator, and snprintf cuts anything longer.
        char text[8];
        const auto& id = controller["device_id"];
        std::snprintf(text, sizeof text, "%04X",
                      id.is_string()
                          ? static_cast<unsigned>(std::stoul(id.get<std::string>(), nullptr, 16))
                          : id.get<unsigned>());
        return text;
      }
    }
    return "????";
  }
  // Widens one char at a time, which keeps ASCII text such as the hex ID unchanged.
  static std::wstring Wide(const std::string& text) { return {text.begin(), text.end()}; }
  // Only the & of the hardware ID is in quotes, and the expected outputs show the ID printed
  // without them.
  std::wstring UpdateLine() {
    return L"\"C:\\Pkg\\devcon_x64.exe\" update \"C:\\Pkg\\inf\\nvme.inf\" PCI\\VEN_1FAB\"&\"DEV_" +
           Wide(DeviceId());
  }
};

TEST_F(DriverTools, CertutilAddsToTheStoreOnce) {
  // Adding a certificate names it by its CN and reports success.
  const auto first = RunCommand(L"certutil -addstore TrustedPublisher \"C:\\Pkg\\Quenrix.cer\"");
  EXPECT_EQ(first.output,
            "TrustedPublisher \"Trusted Publishers\"\r\nSignature matches Public Key\r\n"
            "Certificate \"Quenrix Technology\" added to store.\r\n"
            "CertUtil: -addstore command completed successfully.\r\n");
  EXPECT_EQ(first.exitCode, 0u);
  // A second add of the same file says the certificate is already there and leaves one entry.
  const auto second = RunCommand(L"certutil -addstore TrustedPublisher \"C:\\Pkg\\Quenrix.cer\"");
  EXPECT_NE(second.output.find("Certificate \"Quenrix Technology\" already in store.\r\n"),
            std::string::npos);
  // The store added as TrustedPublisher is read back under the name trustedpublisher.
  EXPECT_EQ(sim::StoreCertificates(sim::Machine::Current().Folder(), L"trustedpublisher"),
            std::vector<std::wstring>{L"Quenrix Technology"});
  // A missing file exits with 0x80070002, the code the message itself ties to
  // ERROR_FILE_NOT_FOUND.
  const auto missing = RunCommand(L"certutil -addstore TrustedPublisher C:\\Pkg\\none.cer");
  EXPECT_EQ(missing.output,
            "CertUtil: -addstore command FAILED: 0x80070002 (WIN32: 2 ERROR_FILE_NOT_FOUND)\r\n"
            "CertUtil: The system cannot find the file specified.\r\n");
  EXPECT_EQ(missing.exitCode, 0x80070002u);
  // bad.cer has no Subject line and is refused with its own code.
  const auto bad = RunCommand(L"certutil -addstore TrustedPublisher C:\\Pkg\\bad.cer");
  EXPECT_EQ(bad.exitCode, 0x80092002u);
}

// Refused while the maker is no trusted publisher; once it is, the
// controller leaves, and comes back under the INF's service after the delay
// as the same device instance (a driver update keeps the instance).
TEST_F(DriverTools, DevconUpdateRebindsTheMatchingControllerOnceTheProviderIsTrusted) {
  // The instance ID and devInst are read under the machine lock before any update, so the later
  // checks can compare them.
  sim::Machine& machine = sim::Machine::Current();
  std::wstring before;
  DWORD beforeDevInst = 0;
  {
    std::lock_guard lock(machine.Lock());
    before = machine.Devices().FindByKey("nvme1")->instanceId;
    beforeDevInst = machine.Devices().FindByKey("nvme1")->devInst;
  }
  // The INF's Provider string is the same text as the CN of Drivers.cer. Until that certificate is
  // in TrustedPublisher, devcon prints its first line and fails with 1.
  const auto untrusted = RunCommand(UpdateLine());
  EXPECT_EQ(untrusted.output, "Updating drivers for PCI\\VEN_1FAB&DEV_" + DeviceId() +
                                  " from C:\\Pkg\\inf\\nvme.inf.\r\ndevcon failed.\r\n");
  EXPECT_EQ(untrusted.exitCode, 1u);
  ASSERT_EQ(RunCommand(L"certutil -addstore TrustedPublisher C:\\Pkg\\Drivers.cer").exitCode, 0u);
  const auto trusted = RunCommand(UpdateLine());
  EXPECT_EQ(trusted.output,
            "Updating drivers for PCI\\VEN_1FAB&DEV_" + DeviceId() +
                " from C:\\Pkg\\inf\\nvme.inf.\r\nDrivers installed successfully.\r\n");
  EXPECT_EQ(trusted.exitCode, 0u);
  // Back after its driver stack restarted, without a re-enumeration, as the
  // same device instance under the INF's service. (Whether it is still away
  // now depends on how much of the delay the fast clock has run meanwhile.)
  const auto present = [&machine] {
    std::lock_guard lock(machine.Lock());
    sim::ApplyDuePnpEvents(machine, false, machine.Devices().Root());
    for (DWORD devInst : machine.Devices().PresentInOrder()) {
      if (machine.Devices().Find(devInst)->deviceKey == "nvme1") return devInst;
    }
    return DWORD{0};
  };
  // The wait lets the rebind delay pass before the controller is looked for.
  Sleep(3000);
  ASSERT_EQ(present(), beforeDevInst);
  std::lock_guard lock(machine.Lock());
  // The node under the old devInst keeps its instance ID. The check then expects nvme, the name
  // from the INF's AddService line.
  const sim::DevNode* node = machine.Devices().Find(beforeDevInst);
  EXPECT_EQ(node->instanceId, before);
  EXPECT_EQ(node->properties.at(0x04).strings.at(0), L"nvme");
  std::string error;
  // Reopening the machine from its folder shows the new service was saved, on the second
  // controller of the topology.
  const auto reopened = sim::Machine::Open(machine.Folder(), &error);
  ASSERT_TRUE(reopened) << error;
  EXPECT_EQ(reopened->GetTopology().controllers[1].service, L"nvme");
}

TEST_F(DriverTools, DevconDisablesAndEnablesByHardwareId) {
  sim::Machine& machine = sim::Machine::Current();
  // instance applies the PnP events now due and returns nvme1's instance ID, narrowed one char at
  // a time, with its disabled flag. If the controller is absent, it returns an empty ID.
  const auto instance = [&]() -> std::pair<std::string, bool> {
    std::lock_guard lock(machine.Lock());
    sim::ApplyDuePnpEvents(machine, true, machine.Devices().Root());
    for (DWORD devInst : machine.Devices().PresentInOrder()) {
      const sim::DevNode* node = machine.Devices().Find(devInst);
      if (node->deviceKey == "nvme1") {
        return {std::string(node->instanceId.begin(), node->instanceId.end()), node->disabled};
      }
    }
    return {"", false};
  };
  const std::wstring id = L"PCI\\VEN_1FAB&DEV_" + Wide(DeviceId());
  // devcon prints each device it changes by instance ID, then a count.
  const auto disable = RunCommand(L"C:\\Pkg\\devcon_x64.exe disable " + id);
  EXPECT_EQ(disable.output, instance().first + ": Disabled\r\n1 device(s) disabled.\r\n");
  EXPECT_TRUE(instance().second);
  const auto enable = RunCommand(L"C:\\Pkg\\devcon_x64.exe enable " + id);
  EXPECT_EQ(enable.output, instance().first + ": Enabled\r\n1 device(s) enabled.\r\n");
  EXPECT_FALSE(instance().second);
  // A hardware ID that no device has prints no-match and exits with 1.
  const auto none = RunCommand(L"C:\\Pkg\\devcon_x64.exe disable PCI\\VEN_FFFF");
  EXPECT_EQ(none.output, "No matching devices found.\r\n");
  EXPECT_EQ(none.exitCode, 1u);
}

}  // namespace
