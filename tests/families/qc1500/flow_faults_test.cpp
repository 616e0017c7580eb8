// A failing step of each of the QC1500 line's chains: its text, a failed
// finish and no pass or resume state posted.
#include <filesystem>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "qc1500_fixture.h"
#include "sim/machine.h"

namespace qc1500_test {
namespace {

using drive_test::ControllerOf;
using drive_test::FlowPosts;
using drive_test::WordBytes;

// One failing chain: the drive, whether it boots full firmware, the device state the chain starts
// from, what makes it fail, and the text expected at the end.
struct ChainFault {
  const char* name;
  const char* drive;
  bool fullFirmware;
  int state;
  nlohmann::json fault;  // a drive fault, or a package file removed
  // A path under the package folder, deleted before the run; nullptr leaves the package whole.
  const char* removed;
  const char* text;
};

class FlowFaultsTest : public Qc1500Test {};

TEST_F(FlowFaultsTest, AFailedStepEndsItsChainWithItsText) {
  // The first 0xFB and the first 0xFC command are each answered with status code type 0, status
  // code 2.
  const nlohmann::json firstWrite = {
      {"kind", "nvme_status"}, {"nvme_opcode", "0xFB"}, {"nth", 1}, {"sct", 0}, {"sc", 2}};
  const nlohmann::json control = {
      {"kind", "nvme_status"}, {"nvme_opcode", "0xFC"}, {"nth", 1}, {"sct", 0}, {"sc", 2}};
  const ChainFault cases[] = {
      {"mode patch refused", kFullDrive, true, DEVICE_STATE_IDLE, firstWrite, nullptr,
       "-- Step 00 -- Switch To Llf Mode  ->   Write reg(0xff501020) fail"},
      {"LLF mode refused", kFullDrive, true, DEVICE_STATE_IDLE, control, nullptr,
       "-- Step 00 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
      {"system block kept", kSpiDrive, false, DEVICE_STATE_LLF_MODE_SET, control, nullptr,
       "Device operation fail"},
      {"SPI code missing", kSpiDrive, false, DEVICE_STATE_ROM_RESET_DONE, nullptr, "pkg/QC1500.bin",
       "-- Step 00 -- Download Spi  -> Check file(T:\\pkg\\QC1500.bin) fail"},
      {"banka1 missing", kSpiDrive, false, DEVICE_STATE_SPI_DONE, nullptr, "pkg/banka1_llf.ram",
       "-- Step 01 -- Download banka1  -> Check file(T:\\pkg\\banka1_llf.ram) fail"},
      {"bank image missing", kSpiDrive, false, DEVICE_STATE_SPI_DONE, nullptr, "pkg/bank_imem.ram",
       "-- Step 05 -- Do LLF  -> Check file(T:\\pkg\\bank_imem.ram) fail"},
  };
  ConfigureLine({"DL_MODE=1"});
  for (const ChainFault& each : cases) {
    SCOPED_TRACE(each.name);
    SetBoot(each.drive, true, each.fullFirmware);
    // Only the chains that start past the SPI step get the flash-type word at 0xA003FFE0 before
    // the flow is bound.
    if (each.state == DEVICE_STATE_SPI_DONE) {
      ASSERT_TRUE(ControllerOf(each.drive).WriteMemory(0xA003FFE0, WordBytes(kFlashType)));
    }
    if (each.removed != nullptr) std::filesystem::remove(Folder() / each.removed);
    auto& flow = Bind(each.drive);
    // The flow's mode tests only read: the faults fall on the steps.
    if (!each.fault.is_null()) AddFault(each.fault);
    // Every case must fail and return 0, whether a drive fault or a missing file stops it.
    EXPECT_EQ(flow.StartOperationWithoutBridge(each.state), 0);
    // Cleared on the machine itself, so no fault carries into the next case.
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(flow), each.text);
    // A failure posts only "finished 0 0" and "flow fail", never a state to resume from.
    EXPECT_EQ(FlowPosts(TakePosts()), (std::vector<std::string>{"finished 0 0", "flow fail"}));
    // Rewrites the package, which brings back the file a case removed.
    WritePackage();
  }
  // Puts both drives back to their usual boot, since the cases changed it.
  SetBoot(kSpiDrive, true, false);
  SetBoot(kFullDrive, true, true);
}

TEST_F(FlowFaultsTest, TheRomResetChainDestroysTheSystemOnlyOffTheFullFirmware) {
  ConfigureLine({"DL_MODE=1"});
  SetBoot(kSpiDrive, true, false);
  auto& flow = Bind(kSpiDrive);
  // Reads from the drive whether it runs in EA mode and stores the answer in m_bEaMode.
  ASSERT_EQ(flow.IsRunInEaMode(&flow.m_bEaMode), 1);
  flow.m_bWholeSystem = 0;
  ASSERT_EQ(flow.StartRomResetFlowWithoutBridge(), 1);
  EXPECT_EQ(FlowPosts(TakePosts()), (std::vector<std::string>{"finished 0 1", "state 0"}));
  EXPECT_EQ(Text(flow), "-- Step 03 -- Clear DL Tag and setting in SPI  -> Pass");
  // The download tag word is cleared.
  EXPECT_EQ(Word(kSpiDrive, 0xA003FFFC), 0u);
  bool destroyed = false;
  for (const VendorCommand& c : VendorCommands()) {
    // Opcode 0xFC with sub 0x44 is the command that destroys the system block.
    destroyed = destroyed || (c.opcode == 0xFC && c.sub == 0x44);
  }
  EXPECT_TRUE(destroyed);
  // The reset changed the drive, so its usual boot is set again for the later tests.
  SetBoot(kSpiDrive, true, false);
}

}  // namespace
}  // namespace qc1500_test
