// smartctl against a simulated NVMe controller and against the NVMe drives
// behind the simulated JMicron and ASMedia USB bridges (identify and health
// information tunnelled through the bridge).
#include <string>

#include "conformance_support.h"

namespace conformance {
namespace {

constexpr const char* kSmartctl = "smartctl";
constexpr const char* kPackage = "smartmontools";

struct SmartctlCase {
  const char* name;
  const char* templateName;
  const char* deviceType;  // smartctl -d
  const char* node;
  const char*
      controllerKey;  // the drive's model: this controller's, or (empty) the bridged drive's
};

// gtest prints a case by its name.
void PrintTo(const SmartctlCase& c, std::ostream* out) { *out << c.name; }

class SmartctlInformation : public ::testing::TestWithParam<SmartctlCase> {};

TEST_P(SmartctlInformation, IdentifyAndHealthMatchTheDrive) {
  SKIP_WITHOUT_TOOL(kSmartctl, kPackage);
  const SmartctlCase& c = GetParam();
  const ToolMachine machine(c.templateName);
  const auto& drive = *c.controllerKey != '\0' ? machine.Controller(c.controllerKey).at("model")
                                               : machine.BridgedDrive();
  const ToolRun run = machine.Run(kSmartctl, {"-d", c.deviceType, "-a", c.node});
  ASSERT_EQ(run.exitCode, 0) << run.output;  // 0: every SMART command served, health good
  EXPECT_EQ(Field(run.output, "Model Number"), drive.at("model").get<std::string>());
  EXPECT_EQ(Field(run.output, "Serial Number"), drive.at("serial").get<std::string>());
  EXPECT_EQ(Field(run.output, "Firmware Version"), drive.at("firmwareRevision").get<std::string>());
  const std::string size = Field(run.output, "Namespace 1 Size/Capacity").value_or("0");
  EXPECT_EQ(Number(size.substr(0, size.find(' '))),
            DescriptionNumber(drive.at("capacityBlocks")) * 512);
  EXPECT_EQ(Field(run.output, "SMART overall-health self-assessment test result"), "PASSED");
  EXPECT_EQ(Field(run.output, "Critical Warning"), "0x00");
  EXPECT_EQ(Field(run.output, "Available Spare"), "100%");
  EXPECT_EQ(Field(run.output, "Media and Data Integrity Errors"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Drives, SmartctlInformation,
    ::testing::Values(SmartctlCase{"NvmeController", "default", "nvme", "/dev/nvme1", "nvme1"},
                      SmartctlCase{"JmicronBridge", "usb-jmicron", "sntjmicron", "/dev/sg1", ""},
                      SmartctlCase{"AsmediaBridge", "usb-asmedia", "sntasmedia", "/dev/sg1", ""}),
    [](const auto& instance) { return std::string(instance.param.name); });

// smartctl asks the controller node for a namespace; the driver has none
// there, so the tool falls back to the broadcast namespace and still reads
// the health log.
TEST(Smartctl, HealthOnlyRunPassesOnTheControllerNode) {
  SKIP_WITHOUT_TOOL(kSmartctl, kPackage);
  const ToolMachine machine("default");
  const ToolRun run = machine.Run(kSmartctl, {"-d", "nvme", "-H", "/dev/nvme0"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Field(run.output, "SMART overall-health self-assessment test result"), "PASSED");
}

}  // namespace
}  // namespace conformance
