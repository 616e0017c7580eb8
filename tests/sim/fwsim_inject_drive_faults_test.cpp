// fwsim inject's drive faults (its commands run in this process): the entry
// each option set writes into machine.json, and faults so written firing on
// the drive when a machine opens the folder afterwards.
#include <gtest/gtest.h>

#include <fstream>

#include "fwsim_in_process.h"
#include "machine_route_support.h"
#include "sim/faults.h"

namespace {

namespace fs = std::filesystem;
using namespace machine_route_test;
using namespace route_test;
using sim_test::FwsimInProcess;
using sim_test::ToolRun;

// Parses the machine's machine.json with exceptions off and comments allowed, and returns its
// "faults" member, or a null value when there is no such key.
nlohmann::json Faults(const fs::path& dir) {
  std::ifstream file(dir / "machine.json");
  return nlohmann::json::parse(file, nullptr, false, true).value("faults", nlohmann::json());
}

TEST(FwsimInject, EachDriveFaultOptionWritesItsEntry) {
  test_support::TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  struct Case {
    std::vector<std::string> options;
    const char* entry;  // as machine.json holds it
  };
  // Each entry is the exact JSON one option set writes, defaults filled in. For example,
  // "--nvme-status 2" becomes opcode "0x02" on queue "admin" with sct 0. "--llf-error 0x102" is
  // stored as "0x0102". "--background-io 0x10" is stored as the number 16, with lasts 0. "--mask
  // 0x2000000" is padded to "0x02000000". "--firmware-info-more-data" alone gets nth 1.
  const Case cases[] = {
      {{"--nvme-status", "0x10", "--sct", "1", "--sc", "0x07", "--device", "nvme1"},
       R"({"kind":"nvme_status","nvme_opcode":"0x10","queue":"admin","sct":1,"sc":"0x07","nth":0,"device":"nvme1"})"},
      {{"--nvme-status", "2", "--queue", "io", "--sc", "0x81", "--nth", "3"},
       R"({"kind":"nvme_status","nvme_opcode":"0x02","queue":"io","sct":0,"sc":"0x81","nth":3})"},
      {{"--firmware-info-more-data"}, R"({"kind":"firmware_info_more_data","nth":1})"},
      {{"--firmware-info-more-data", "--nth", "2", "--device", "nvme1"},
       R"({"kind":"firmware_info_more_data","nth":2,"device":"nvme1"})"},
      {{"--llf-never-finish", "--device", "nvme1"},
       R"({"kind":"llf_fault","never_finish":true,"device":"nvme1"})"},
      {{"--llf-error", "0x102"}, R"({"kind":"llf_fault","error_code":"0x0102"})"},
      {{"--download-power-loss", "--nth", "2", "--device", "nvme1"},
       R"({"kind":"download_power_loss","nth":2,"device":"nvme1"})"},
      {{"--download-power-loss", "--nth", "14", "--nvme-opcode", "0xFB", "--device", "nvme1"},
       R"({"kind":"download_power_loss","nth":14,"nvme_opcode":"0xFB","device":"nvme1"})"},
      {{"--background-io", "2", "--lasts", "5", "--device", "nvme1"},
       R"({"kind":"background_io","io_per_command":2,"lasts":5,"device":"nvme1"})"},
      {{"--background-io", "0x10"}, R"({"kind":"background_io","io_per_command":16,"lasts":0})"},
      {{"--need-reboot", "nvme1"}, R"({"kind":"need_reboot","device":"nvme1"})"},
      {{"--zero-max-transfer", "nvme1"}, R"({"kind":"zero_max_transfer","device":"nvme1"})"},
      {{"--weak-spi-program", "--nth", "0", "--device", "nvme1"},
       R"({"kind":"weak_spi_program","nth":0,"device":"nvme1"})"},
      {{"--weak-spi-program", "--nth", "3", "--nvme-opcode", "0xFB"},
       R"({"kind":"weak_spi_program","nth":3,"nvme_opcode":"0xFB"})"},
      {{"--stuck-register-bits", "0xBFC80000", "--mask", "0x2000000", "--device", "nvme1"},
       R"({"kind":"stuck_register_bits","address":"0xBFC80000","mask":"0x02000000","device":"nvme1"})"},
  };
  // The faults are cleared before each case, so the array holds only this case's entry rather than
  // every entry written so far.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"inject", dir.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Failures inside the loop are reported with the expected entry, which shows which case broke.
    SCOPED_TRACE(c.entry);
    ASSERT_EQ(FwsimInProcess({"inject", dir.string(), "--clear"}).exitCode, 0);
    const ToolRun run = FwsimInProcess(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The entry is compared as parsed JSON, so key order and spacing in machine.json do not
    // matter.
    EXPECT_EQ(Faults(dir), nlohmann::json::array({nlohmann::json::parse(c.entry)}));
    // The machine reads the entry back as one rule.
    std::string error;
    // The machine is opened from the folder after inject, so the written entry must parse as a
    // rule the machine accepts.
    auto machine = sim::Machine::Open(dir, &error);
    ASSERT_TRUE(machine) << error;
    EXPECT_EQ(machine->GetFaults().Rules().size(), 1u);
  }
}

// A fault the machine cannot meet is refused (exit 1) and machine.json stays as it was.
TEST(FwsimInject, RefusesADeviceOrFaultTheMachineDoesNotHave) {
  // templateName is the template `new` builds the machine from. why is text the refusal must
  // print.
  struct Case {
    const char* templateName;
    std::vector<std::string> options;
    const char* why;
  };
  const Case cases[] = {
      {"default", {"--drop", "nvme9"}, "the machine has no device \"nvme9\""},
      {"default", {"--need-reboot", "nvme9"}, "the machine has no device \"nvme9\""},
      {"default",
       {"--zero-max-transfer", "volume.D"},
       "the machine has no controller or disk \"volume.D\""},
      {"default",
       {"--fail-nth", "1", "--code", "0x4D004", "--error", "31", "--device", "nosuch"},
       "the machine has no device \"nosuch\""},
      {"default",
       {"--nvme-status", "0x06", "--sc", "6", "--device", "nvme0.disk0"},
       "the machine has no NVMe drive \"nvme0.disk0\""},
      {"foreign-only", {"--llf-never-finish"}, "the machine has no drive with LLF jobs"},
      {"default",
       {"--background-io", "1", "--device", "nvme9"},
       "the machine has no drive with SMART counters \"nvme9\""},
      {"usb-asmedia",
       {"--firmware-info-more-data", "--device", "usb0.port1"},
       "the machine has no NVMe drive on a Windows firmware route \"usb0.port1\""},
  };
  // Each case builds its own folder, because the cases use different templates and each needs a
  // machine with no faults.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test_support::TempFolder folder;
    const fs::path dir = folder.Path() / "m";
    ASSERT_EQ(FwsimInProcess({"new", dir.string(), "--template", c.templateName}).exitCode, 0);
    std::vector<std::string> args = {"inject", dir.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = FwsimInProcess(args);
    // Exit code 1 marks a fault the machine cannot meet, unlike a usage error.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
    // A new machine holds an empty faults array, and a refused inject must leave it that way.
    EXPECT_EQ(Faults(dir), nlohmann::json::array());
  }
}

// The fixture's Create, Close and Reopen are used so the injected faults reach the drive only
// through the folder's machine.json.
class FwsimInjectOnDrive : public MachineRouteTest {};

TEST_F(FwsimInjectOnDrive, InjectedFaultsFireOnTheDrive) {
  Create("default");
  Close();
  // Two inject runs append one fault each without clearing, because inject takes one fault at a
  // time. Both target nvme1.
  for (const std::vector<std::string>& options : {
           std::vector<std::string>{"--nvme-status", "0xFA", "--sct", "1", "--sc", "0x07",
                                    "--device", "nvme1"},
           std::vector<std::string>{"--firmware-info-more-data", "--device", "nvme1"},
       }) {
    std::vector<std::string> args = {"inject", Dir().string()};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = FwsimInProcess(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  Reopen();

  // The vendor register read completes with the injected status.
  Device disk(PhysicalDrive(1));
  // Opcode 0xFA matches the injected --nvme-status fault, so this command is the one that fails.
  Bytes read = ProtocolCommand(Command(0xFA, 0, 1, 0, 0xFF501098, 4), 4, true);
  ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, read).ok);
  EXPECT_EQ(Get<DWORD>(read, offsetof(STORAGE_PROTOCOL_COMMAND, ReturnStatus)),
            DWORD{STORAGE_PROTOCOL_STATUS_ERROR});
  // ErrorCode carries sc in its low byte and sct in bits 8 to 10. With sct 1 and sc 0x07, those
  // bits read 0x107.
  const DWORD status = Get<DWORD>(read, offsetof(STORAGE_PROTOCOL_COMMAND, ErrorCode));
  EXPECT_EQ(status & 0xFF, 0x07u);
  EXPECT_EQ((status >> 8) & 7, 1u);

  // The first firmware-information request answers ERROR_MORE_DATA; the next one is served.
  Device port(PortPath("nvme1"));
  // With nth 1 (the default), the fault fires on the first GET_INFO request only.
  Bytes info = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 4096);
  const IoOutcome first = Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, info);
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.error, DWORD{ERROR_MORE_DATA});
  // A fresh request is built for the second call instead of reusing the buffer from the failed
  // one.
  info = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 4096);
  EXPECT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, info).ok);
}

}  // namespace
