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
  const ToolRun run = machine.Run("sg_inq", {"--force", "-p", "0xb0", "/dev/sg1"});
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("page not supported"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace conformance
