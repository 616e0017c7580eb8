/*
 * Sets up tests that run the QC1100 flows on a simulated drive. SetUp writes the five patterned
 * package files under "pkg/", puts the configuration image beside the program, fixes the flash
 * type and loads the default configuration. BindFlow and BindSataFlow go through Adopt or
 * AdoptSata to Take, which keeps the flow, points it at the dialog and drive, and clears earlier
 * posts and captured log lines. FlowPosts and ProgressPosts reduce the captured posts to lists
 * that are easy to compare. KeptSettings saves a NOR sector when it is built and writes it back
 * when it is destroyed.
 */
#include "flow_fixture.h"

#include <utility>

#include "General.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "opened_drive_path.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

// Writes `bytes` beside the program, where the flow request leaves the
// drive's configuration image.
void WriteProgramFile(const wchar_t* name, const std::vector<BYTE>& bytes) {
  CString folder;
  CGeneral::GetExeDir(folder);
  ASSERT_TRUE(
      CGeneral::WriteBufferToFile(folder + name, bytes.data(), static_cast<DWORD>(bytes.size())));
}

}  // namespace

// Keeps only finished, device-state and flow-fail posts, in the order they were posted. For
// example, WM_MP_FINISHED with wParam 0 and lParam 1 becomes "finished 0 1".
std::vector<std::string> FlowPosts(const std::vector<engine_test::Posted>& posts) {
  std::vector<std::string> flow;
  for (const engine_test::Posted& post : posts) {
    if (post.message == WM_MP_FINISHED) {
      flow.push_back("finished " + std::to_string(post.wParam) + " " + std::to_string(post.lParam));
    } else if (post.message == WM_SET_DEVICE_STATE) {
      flow.push_back("state " + std::to_string(post.wParam));
    } else if (post.message == WM_MP_FLOW_FAIL) {
      flow.push_back("flow fail");
    }
  }
  return flow;
}

std::vector<int> ProgressPosts(const std::vector<engine_test::Posted>& posts) {
  std::vector<int> percents;
  for (const engine_test::Posted& post : posts) {
    if (post.message == WM_UPDATE_PROGRESS) percents.push_back(static_cast<int>(post.wParam));
  }
  return percents;
}

// The buffer is sized to 512 bytes before the read, so ReadMemory takes one whole sector. A failed
// read is recorded as a test failure and does not stop the test.
KeptSettings::KeptSettings(std::string key) : key_(std::move(key)), sector_(512) {
  EXPECT_TRUE(ControllerOf(key_).ReadMemory(kSettingsSector, sector_));
}

// Writes back the sector saved at construction, whatever the test wrote there meanwhile.
KeptSettings::~KeptSettings() {
  EXPECT_TRUE(ControllerOf(key_).WriteMemory(kSettingsSector, sector_));
}

void FlowTest::SetUp() {
  DriveTest::SetUp();
  // Each package file is written as a string built byte for byte from the pattern.
  auto write = [this](const std::string& name, const std::vector<BYTE>& bytes) {
    WriteFile("pkg/" + name, std::string(bytes.begin(), bytes.end()));
  };
  write("QC1100.bin", spiImage_);
  write("banka1_llf.ram", banka1_);
  write("nvme_bank_dram_pm.ram", bankImage_);
  write("sata_bank_dram_pm.ram", bankImage_);
  write("unlock_spi_0.ram", unlock_);
  // The configuration image goes beside the program, not under "pkg/".
  WriteProgramFile(L"config.bin", config_);
  // The flash type the configuration's generation found for the drive.
  NandFlashConfig::FlashTypeValue = 0x18A25;
  // Loads the defaults; a test can call Configure again with its own parameters.
  Configure({});
}

void FlowTest::Configure(const std::vector<std::string>& parameters) {
  std::vector<std::string> lines{"[TEST_PARAMETER]", "LLF_INIT_WAIT_TIME=1", "LLF_INIT_TIMEOUT=60",
                                 "LLF_ALL_TIMEOUT=200", "REBOOT_TIMEOUT=10"};
  lines.insert(lines.end(), parameters.begin(), parameters.end());
  // The caller's parameters come before the FW_SECTION header, so they fall inside TEST_PARAMETER.
  lines.insert(lines.end(), {"[FW_SECTION]", "0x000_1_SmartInfo=1"});
  LoadConfig(lines);
}

void FlowTest::Adopt(const std::string& key, std::unique_ptr<MPTestOperation> flow) {
  BindNvme(key);
  Take(std::move(flow));
}

void FlowTest::AdoptSata(DWORD number, std::unique_ptr<MPTestOperation> flow) {
  BindSata(number);
  Take(std::move(flow));
}

void FlowTest::Take(std::unique_ptr<MPTestOperation> flow) {
  // flow_ owns the object, so the reference BindFlow returned stays valid until the next Take.
  flow_ = std::move(flow);
  flow_->m_pOwnerWnd = &Dialog();
  flow_->ResetState(0);
  flow_->SetSsdDevice(0, &Drive());
  (void)TakePosts();
  platform::debug::ClearCaptured();
  Mark();
}

void FlowTest::ArmFault(nlohmann::json entry) {
  const std::string kind = entry.value("kind", "");
  // An open_fail without a path gets the bound drive's opened path, and a drop gets its key. Both
  // are parsed into a FaultRule and added straight to the machine's faults, and a parse error
  // fails with its text. Any other kind goes to AddFault.
  if (kind == "open_fail" && !entry.contains("path")) {
    entry["path"] = test_support::OpenedDrivePath(Drive().m_devInst);
  } else if (kind == "drop") {
    entry["device"] = Key();
  }
  if (kind == "open_fail" || kind == "drop") {
    std::string error;
    const auto rule = sim::FaultRule::FromJson(entry, &error);
    ASSERT_TRUE(rule.has_value()) << error;
    sim::Machine::Current().GetFaults().Add(*rule);
    return;
  }
  AddFault(entry);
}

void FlowTest::PowerCycle(const std::string& key) { ControllerOf(key).PowerCycle(); }

}  // namespace drive_test
