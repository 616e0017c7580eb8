// Pending work whose package cannot be read at the starts that resume it:
// the bank image damaged (cut to half), the package's LLF folder gone, or
// its configuration file gone. Each such start tells the package's failure
// ("No firmware version in the package!", never that the drive is up to
// date) and counts; past REBOOT_RETRY (2) the logon task goes, so the PC is
// no longer started for the work, but the state and every value the flow
// needs stay kept for the drive. The package mended at any start, before
// or after the count ran out, the next start (the logon's task, or the
// person's where the task went) resumes the flow, which ends as a clean
// flow does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "le_words.h"
#include "otp_registers.h"
#include "platform/text.h"

namespace road_test {
namespace {

using test_support::LeWordAt;

constexpr char kNoPackage[] = "Label 1004: \"No firmware version in the package!\"";
constexpr char kUpToDate[] = "FW on device is already up to date!";
constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kModeRegister = 0xFF501098;
constexpr DWORD kLlfModeBits = 0xE0;
// REBOOT_RETRY at its default: the starts counted before the task goes.
constexpr int kRetries = 2;
constexpr int kMostStartsToTheEnd = 4;

enum class Break { BankImageCut, LlfFolderGone, ConfigGone };

struct MendRow {
  std::string name;
  test_support::MachineEdit drive;
  LlfPackage package;
  Break damage;
  int failedStarts;  // the starts that find the package broken, then it is mended
  // The QC1500's padded part: no SPI stage, its OTP settings written at the
  // start after its first stage; else the flow leaves the package's SPI code
  // in the NOR.
  bool otp = false;
  friend void PrintTo(const MendRow& row, std::ostream* out) { *out << row.name; }
};

// Breaks the installed package as the row says; false when it could not.
bool BreakThePackage(const RoadMachine& machine, const MendRow& row) {
  const std::filesystem::path folder = LlfFirmwareFolder(machine.ProgramFolder(), row.package.nand);
  std::error_code ec;
  switch (row.damage) {
    case Break::BankImageCut: {
      const std::filesystem::path image = folder / row.package.bankImageFile;
      const auto bytes = std::filesystem::file_size(image, ec);
      if (ec) return false;
      std::filesystem::resize_file(image, bytes / 2, ec);
      return !ec;
    }
    case Break::LlfFolderGone:
      return std::filesystem::remove_all(machine.ProgramFolder() / "Res" / "LLF", ec) > 0 && !ec;
    case Break::ConfigGone: return std::filesystem::remove(folder / kLlfConfigName, ec) && !ec;
  }
  return false;
}

// The values the flow needs to finish, as the registry keeps them.
std::map<std::wstring, std::string> KeptValues(const RoadMachine& machine) {
  std::map<std::wstring, std::string> values;
  for (const wchar_t* name : {L"SerialNum", L"ModeName", L"DriverName", L"nandType", L"config",
                              L"FwVerFile", L"FwVerDevice", L"PackagePath", L"UpdatedDriveMark",
                              L"KeptWorkId", L"OtpUpdatePaddingFlashId"}) {
    values[name] = machine.RegistryText(name);
  }
  values[L"OtpUpdatePadding"] = std::to_string(machine.RegistryDword(L"OtpUpdatePadding"));
  return values;
}

class ResumedWorkMended : public ::testing::TestWithParam<MendRow> {};

TEST_P(ResumedWorkMended, TheNextStartFinishesTheFlow) {
  const MendRow& row = GetParam();
  FlowRoad road({row.drive, row.package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  if (row.otp) {
    ASSERT_TRUE(TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R"));
  }

  // The flow's first stage, then the package breaks.
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  const long long pending = machine.RegistryDword(L"DeviceState");
  ASSERT_NE(pending, 0) << road.Debug();
  ASSERT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  const std::map<std::wstring, std::string> kept = KeptValues(machine);
  const std::vector<BYTE> memoryBefore = road.Memory(kSpiWindow, 0x40000);
  ASSERT_TRUE(BreakThePackage(machine, row));

  for (int start = 1; start <= row.failedStarts; ++start) {
    SCOPED_TRACE("failed start " + std::to_string(start));
    // The start ends once the window counted it.
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    road.Mark();
    const auto counted = DebugGains(machine, " -> the pending work did not go on");
    if (machine.LogonTaskCommands().empty()) {
      ASSERT_TRUE(RunProgramUntil(machine, counted).reached) << road.Debug();
    } else {
      ASSERT_TRUE(Logon(machine, counted).reached) << road.Debug();
    }
    const std::string debug = road.Debug();
    EXPECT_NE(debug.find(kNoPackage), std::string::npos) << debug;
    EXPECT_EQ(debug.find(kUpToDate), std::string::npos) << debug;
    EXPECT_TRUE(road.StepTexts().empty()) << debug;
    // Nothing of the stage reached the drive.
    EXPECT_EQ(road.Memory(kSpiWindow, 0x40000), memoryBefore);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), pending);
    EXPECT_EQ(KeptValues(machine), kept);
    EXPECT_EQ(machine.RegistryDword(L"ResumeFailTimes"), std::min(start, kRetries));
    // Within the count the task starts the program at the next logon;
    // past it the PC is free of the work.
    EXPECT_EQ(machine.LogonTaskCommands().empty(), start > kRetries) << debug;
    if (start > kRetries) {
      EXPECT_NE(debug.find("the pending work did not go on past 2 starts: its logon task "
                           "removed, the work kept for its drive\n"),
                std::string::npos)
          << debug;
    }
    EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  }

  // Mended, the next start resumes the flow, and the flow runs to its end.
  ASSERT_TRUE(InstallLlfPackage(machine.ProgramFolder(), row.package));
  if (row.otp) {
    ASSERT_TRUE(TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R"));
  }
  bool passed = false;
  for (int start = 0; start < kMostStartsToTheEnd && machine.RegistryDword(L"DeviceState") != 0;
       ++start) {
    if (machine.LogonTaskCommands().empty()) {
      ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
      (void)road.Start();
    } else {
      (void)road.PowerCycleAndLogon();
    }
    EXPECT_EQ(road.Debug().find(kNoPackage), std::string::npos) << road.Debug();
    EXPECT_FALSE(road.StepTexts().empty()) << road.Debug();
    passed = passed || road.Debug().find(kFlowPassLabel) != std::string::npos;
  }
  EXPECT_TRUE(passed) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  for (const wchar_t* emptied :
       {L"nandType", L"config", L"UpdatedDriveMark", L"ResumeFailTimes", L"RebootTimes"}) {
    EXPECT_EQ(machine.RegistryText(emptied), "") << platform::ToUtf8(emptied);
  }
  if (!row.otp) {
    const LlfImages& images = road.Images();
    EXPECT_EQ(road.Memory(kSpiWindow, static_cast<DWORD>(images.spi.size())), images.spi);
  } else {
    EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme),
              test_support::SettingsOtp(kLineFlashType, kLineBankMapping, kLineRomConfig));
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    EXPECT_EQ(LeWordAt(road.Memory(kModeRegister, 4)) & kLlfModeBits, 0u);
  }
}

// A resumed flow that goes on and then fails is no start that could not go
// on: the log says what it was, nothing counts against the wait, and the
// failure leaves the state for the drive with no logon task. The person's
// next start, the drive's fault gone, resumes the flow to its end.
TEST(ResumedFlowFails, CountsNothingAndThePersonsNextStartResumesIt) {
  FlowRoad road({WithQc1100Nvme({.spiCode = false}), Qc1100NvmePackage({"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 4) << road.Debug();
  // The drive's LLF fails; once the request has ended, the person asks for
  // a rescan, whose list the window takes after anything the request posted.
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array({{{"kind", "llf_fault"}, {"error_code", "0x0900"}}});
    m["user_actions"] = nlohmann::json::array(
        {{{"after_debug_output", "CTestThread::OnLlfUpdate -> The "}, {"click", IDC_BTN_RESCAN}}});
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const auto listedAgain = Named("the list after the rescan", [&road] {
    const std::string debug = road.Debug();
    const std::size_t first = debug.find("CFlashwrightDlg::OnUpdateQxDeviceList -> devId");
    return first != std::string::npos &&
           debug.find("CFlashwrightDlg::OnUpdateQxDeviceList -> devId", first + 1) !=
               std::string::npos;
  });
  const ToolEnd failed = Logon(machine, listedAgain);
  ASSERT_TRUE(failed.reached) << failed.output << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find("Label 1004: \"Device operation fail\""), std::string::npos) << debug;
  EXPECT_NE(debug.find("CTestThread::OnLlfUpdate -> The flow ended without a pass\n"),
            std::string::npos)
      << debug;
  EXPECT_EQ(debug.find("The request ended with no flow to resume"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("the pending work did not go on"), std::string::npos) << debug;
  EXPECT_EQ(machine.RegistryText(L"ResumeFailTimes"), "");
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());

  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array();
    m.erase("user_actions");
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const ProgramEnd resumed = road.Start();
  ASSERT_TRUE(resumed.ended) << resumed.output << road.Debug();
  EXPECT_NE(road.Debug().find(kFlowPassLabel), std::string::npos) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
}

// Only a start whose resumed flow could not go on counts: a request on the
// drive afterwards (the person chose it again), failing for the same
// reason, is no such start and counts nothing, and the logon task stays for
// the next logon.
TEST(ResumedWorkNotGoneOn, ThePersonsRequestAfterwardsCountsNothing) {
  const MendRow row{"Qc1200", WithQc1200Nvme({.dramLess = true}),
                    Qc1200NvmePackage(true, {"DL_MODE=1"}), Break::BankImageCut, 1};
  FlowRoad road({row.drive, row.package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 3) << road.Debug();
  ASSERT_TRUE(BreakThePackage(machine, row));
  // The person chooses the drive again, which starts the unattended run's
  // request on it; once that request has ended, a rescan, whose list the
  // window takes after anything the request posted.
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["user_actions"] = nlohmann::json::array(
        {{{"after_debug_output", " -> the pending work did not go on"},
          {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}},
         {{"after_debug_output", "CTestThread::OnLlfUpdate -> The request ended"},
          {"click", IDC_BTN_RESCAN}}});
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const auto listedAfter = Named("the list after the person's request", [&road] {
    const std::string debug = road.Debug();
    const std::size_t second =
        debug.find("CTestThread::OnLlfUpdate -> The request ended",
                   debug.find("CTestThread::OnLlfUpdate -> The request ended") + 1);
    return second != std::string::npos &&
           debug.find("CFlashwrightDlg::OnUpdateQxDeviceList -> devId", second) !=
               std::string::npos;
  });
  const ToolEnd logon = Logon(machine, listedAfter);
  ASSERT_TRUE(logon.reached) << logon.output << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find("UserAction: choose entry 0 of control 1001\n"), std::string::npos) << debug;
  EXPECT_EQ(machine.RegistryDword(L"ResumeFailTimes"), 1) << debug;
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

const LlfPackage kQc1200Package = Qc1200NvmePackage(true, {"DL_MODE=1"});
const LlfPackage kQc1100Package = Qc1100NvmePackage({"DL_MODE=1"});

MendRow Qc1500(const std::string& name, Break damage, int failedStarts) {
  return {name, PaddedPartDrive(), PaddedPartPackage(), damage, failedStarts, true};
}
MendRow Qc1200(const std::string& name, Break damage, int failedStarts) {
  return {name, WithQc1200Nvme({.dramLess = true}), kQc1200Package, damage, failedStarts};
}
MendRow Qc1100(const std::string& name, Break damage, int failedStarts) {
  return {name, WithQc1100Nvme({.spiCode = false}), kQc1100Package, damage, failedStarts};
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ResumedWorkMended,
    ::testing::Values(Qc1500("Qc1500BankImageCutOnce", Break::BankImageCut, 1),
                      Qc1500("Qc1500BankImageCutPastTheCount", Break::BankImageCut, 3),
                      Qc1500("Qc1500LlfFolderGoneTwice", Break::LlfFolderGone, 2),
                      Qc1200("Qc1200BankImageCutPastTheCount", Break::BankImageCut, 3),
                      Qc1200("Qc1200LlfFolderGoneOnce", Break::LlfFolderGone, 1),
                      Qc1200("Qc1200ConfigGonePastTheCount", Break::ConfigGone, 3),
                      Qc1100("Qc1100BankImageCutPastTheCount", Break::BankImageCut, 3),
                      Qc1100("Qc1100ConfigGoneOnce", Break::ConfigGone, 1)),
    RowName());

}  // namespace
}  // namespace road_test
