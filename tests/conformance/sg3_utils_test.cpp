// sg3-utils on the SCSI generic nodes: the NVMe disks (through the disk's
// SCSI translation) and the disks behind the USB bridges (through the bridge).
#include <string>

#include "conformance_support.h"

namespace conformance {
namespace {

constexpr const char* kPackage = "sg3-utils";

// A description text as a fixed-width INQUIRY field shows it: at most
// `width` characters, trailing blanks dropped.
std::string Text(const nlohmann::json& value, std::size_t width) {
  std::string text = value.get<std::string>().substr(0, width);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct DiskCase {
  const char* name;
  const char* templateName;
  const char* node;
  unsigned diskNumber;
};

// gtest prints a case by its name.
void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class Sg3UtilsDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(Sg3UtilsDisk, StandardInquiryShowsTheDisksTexts) {
  SKIP_WITHOUT_TOOL("sg_inq", kPackage);
  const ToolMachine machine(GetParam().templateName);
  const auto& disk = machine.Disk(GetParam().diskNumber);
  const ToolRun run = machine.Run("sg_inq", {GetParam().node});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Peripheral device type: disk"), std::string::npos) << run.output;
  // The fields are 8, 16 and 4 bytes wide; longer texts are cut.
  EXPECT_EQ(Field(run.output, "Vendor identification"), Text(disk.at("vendor"), 8));
  EXPECT_EQ(Field(run.output, "Product identification"), Text(disk.at("product"), 16));
  EXPECT_EQ(Field(run.output, "Product revision level"), Text(disk.at("revision"), 4));
}

TEST_P(Sg3UtilsDisk, ReadCapacityTenAndSixteenGiveTheDisksSize) {
  SKIP_WITHOUT_TOOL("sg_readcap", kPackage);
  const ToolMachine machine(GetParam().templateName);
  const auto sectors = DescriptionNumber(machine.Disk(GetParam().diskNumber).at("sectors"));
  const std::string expected = "Last LBA=" + std::to_string(sectors - 1) + " ";
  for (const auto& args : {std::vector<std::string>{GetParam().node},
                           std::vector<std::string>{"--16", GetParam().node}}) {
    const ToolRun run = machine.Run("sg_readcap", args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Logical block length=512 bytes"), std::string::npos) << run.output;
  }
}

TEST_P(Sg3UtilsDisk, TestUnitReadyPasses) {
  SKIP_WITHOUT_TOOL("sg_turs", kPackage);
  const ToolMachine machine(GetParam().templateName);
  const ToolRun run = machine.Run("sg_turs", {"-v", GetParam().node});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("test unit ready cdb: [00 00 00 00 00 00]"), std::string::npos)
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(Disks, Sg3UtilsDisk,
                         ::testing::Values(DiskCase{"ForeignSystemDisk", "default", "/dev/sg0", 0},
                                           DiskCase{"Qc1200Disk", "default", "/dev/sg1", 1},
                                           DiskCase{"BehindJmicron", "usb-jmicron", "/dev/sg1", 1},
                                           DiskCase{"BehindAsmedia", "usb-asmedia", "/dev/sg1", 1}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The NVMe disk's vital product data: the pages it lists, its serial number
// (the controller's), and a T10 vendor designator of model and serial.
TEST(Sg3Utils, VitalProductDataOfAnNvmeDisk) {
  SKIP_WITHOUT_TOOL("sg_inq", kPackage);
  const ToolMachine machine("default");
  const auto& model = machine.Controller("nvme1").at("model");
  const std::string serial = model.at("serial");

  const ToolRun pages = machine.Run("sg_inq", {"-p", "0x00", "/dev/sg1"});
  ASSERT_EQ(pages.exitCode, 0) << pages.output;
  for (const char* page : {"Supported VPD pages", "Unit serial number", "Device identification"}) {
    EXPECT_NE(pages.output.find(page), std::string::npos) << page << "\n" << pages.output;
  }
  const ToolRun unitSerial = machine.Run("sg_inq", {"-p", "0x80", "/dev/sg1"});
  ASSERT_EQ(unitSerial.exitCode, 0) << unitSerial.output;
  EXPECT_EQ(Field(unitSerial.output, "Unit serial number"), serial);

  const ToolRun identification = machine.Run("sg_inq", {"-p", "0x83", "/dev/sg1"});
  ASSERT_EQ(identification.exitCode, 0) << identification.output;
  EXPECT_NE(identification.output.find("T10 vendor identification"), std::string::npos)
      << identification.output;
  EXPECT_EQ(Field(identification.output, "vendor specific"),
            model.at("model").get<std::string>() + " " + serial);
}

// A page the disk does not list is refused by the disk itself (--force
// sends it anyway) with ILLEGAL REQUEST, as sg_inq reports it.
TEST(Sg3Utils, UnlistedVitalProductDataPageIsRefused) {
  SKIP_WITHOUT_TOOL("sg_inq", kPackage);
  const ToolMachine machine("default");
  const ToolRun run = machine.Run("sg_inq", {"--force", "-p", "0xb1", "/dev/sg1"});
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("page not supported"), std::string::npos) << run.output;
}

// The disk reports logical block provisioning (LBPME), so it has the block
// limits and provisioning pages, and REQUEST SENSE finds nothing to report.
TEST(Sg3Utils, ProvisioningPagesAndRequestSenseOfAnNvmeDisk) {
  SKIP_WITHOUT_TOOL("sg_vpd", kPackage);
  const ToolMachine machine("default");
  const ToolRun limits = machine.Run("sg_vpd", {"-p", "bl", "/dev/sg1"});
  ASSERT_EQ(limits.exitCode, 0) << limits.output;
  EXPECT_EQ(Field(limits.output, "Maximum transfer length"), "4096 blocks") << limits.output;
  EXPECT_EQ(Field(limits.output, "Maximum unmap block descriptor count"), "256");
  const ToolRun provisioning = machine.Run("sg_vpd", {"-p", "lbpv", "/dev/sg1"});
  ASSERT_EQ(provisioning.exitCode, 0) << provisioning.output;
  EXPECT_EQ(Field(provisioning.output, "Unmap command supported (LBPU)"), "1");
  EXPECT_EQ(Field(provisioning.output, "Logical block provisioning read zeros (LBPRZ)"), "1");
  EXPECT_EQ(Field(provisioning.output, "Provisioning type"), "1 (resource provisioned)");
  const struct {
    std::vector<std::string> args;
    const char* format;
  } forms[] = {{{"/dev/sg1"}, "Fixed format"}, {{"--desc", "/dev/sg1"}, "Descriptor format"}};
  for (const auto& form : forms) {
    const ToolRun sense = machine.Run("sg_requests", form.args);
    ASSERT_EQ(sense.exitCode, 0) << sense.output;
    EXPECT_NE(sense.output.find(std::string(form.format) + ", current; Sense key: No Sense"),
              std::string::npos)
        << sense.output;
  }
}

// A bridge answers the pages it claims with SPC-4 itself: its USB serial
// number, and a T10 vendor designator of its texts and that serial number.
TEST(Sg3Utils, VitalProductDataOfABridgedDisk) {
  SKIP_WITHOUT_TOOL("sg_inq", kPackage);
  const ToolMachine machine("usb-asmedia");
  std::string serial;
  for (const auto& controller : machine.Description().at("pci")) {
    if (controller.value("kind", "") == "usb_host")
      serial = controller.at("usb").at("devices").at(0).at("serial");
  }
  ASSERT_FALSE(serial.empty());
  const ToolRun unitSerial = machine.Run("sg_inq", {"-p", "0x80", "/dev/sg1"});
  ASSERT_EQ(unitSerial.exitCode, 0) << unitSerial.output;
  EXPECT_EQ(Field(unitSerial.output, "Unit serial number"), serial);
  const ToolRun identification = machine.Run("sg_inq", {"-p", "0x83", "/dev/sg1"});
  ASSERT_EQ(identification.exitCode, 0) << identification.output;
  EXPECT_EQ(Field(identification.output, "vendor specific"), "2362 NVMe       " + serial);
  const ToolRun logs = machine.Run("sg_logs", {"/dev/sg1"});
  ASSERT_EQ(logs.exitCode, 0) << logs.output;
  EXPECT_NE(logs.output.find("Temperature [temp]"), std::string::npos) << logs.output;
}

}  // namespace
}  // namespace conformance
