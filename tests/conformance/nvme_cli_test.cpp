// nvme-cli against the simulated NVMe controllers: identify, logs, features
// and a firmware update with several transfer sizes, each field compared with
// the machine's description.
#include <fstream>
#include <string>
#include <vector>

#include "conformance_support.h"

namespace conformance {
namespace {

constexpr const char* kNvme = "nvme";
constexpr const char* kPackage = "nvme-cli";

struct ControllerCase {
  const char* key;   // controller in the default template
  const char* node;  // its node: NVMe controllers with a model, in PCI order
};

// gtest prints a case by its controller and node.
void PrintTo(const ControllerCase& c, std::ostream* out) { *out << c.key << " " << c.node; }

class NvmeCliIdentify : public ::testing::TestWithParam<ControllerCase> {};

TEST_P(NvmeCliIdentify, IdCtrlShowsTheControllersIdentity) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const auto& controller = machine.Controller(GetParam().key);
  const auto& model = controller.at("model");
  const ToolRun run = machine.Run(kNvme, {"id-ctrl", GetParam().node});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // VID and SSVID are the PCI header's vendor and subsystem vendor IDs.
  EXPECT_EQ(Number(Field(run.output, "vid").value_or("-1")),
            DescriptionNumber(controller.at("vendor_id")));
  EXPECT_EQ(Number(Field(run.output, "ssvid").value_or("-1")),
            DescriptionNumber(controller.at("subsystem_id")) & 0xFFFF);
  EXPECT_EQ(Field(run.output, "sn"), model.at("serial").get<std::string>());
  EXPECT_EQ(Field(run.output, "mn"), model.at("model").get<std::string>());
  EXPECT_EQ(Field(run.output, "fr"), model.at("firmwareRevision").get<std::string>());
  EXPECT_EQ(Field(run.output, "nn"), "1");
}

TEST_P(NvmeCliIdentify, IdNsOnTheNamespaceNodeShowsTheDiskSize) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const auto& disk = machine.Controller(GetParam().key).at("disks").at(0);
  const ToolRun run = machine.Run(kNvme, {"id-ns", std::string(GetParam().node) + "n1"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Number(Field(run.output, "nsze").value_or("-1")),
            DescriptionNumber(disk.at("sectors")));
  EXPECT_EQ(Number(Field(run.output, "ncap").value_or("-1")),
            DescriptionNumber(disk.at("sectors")));
  EXPECT_NE(run.output.find("lbads:9"), std::string::npos) << run.output;  // 512-byte blocks
}

INSTANTIATE_TEST_SUITE_P(DefaultMachine, NvmeCliIdentify,
                         ::testing::Values(ControllerCase{"nvme0", "/dev/nvme0"},
                                           ControllerCase{"nvme1", "/dev/nvme1"}),
                         [](const auto& instance) { return std::string(instance.param.key); });

// The controller node has no namespace of its own: without -n the tool asks
// the node for its namespace id and the driver refuses.
TEST(NvmeCli, IdNsOnTheControllerNodeNeedsANamespaceId) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const ToolRun refused = machine.Run(kNvme, {"id-ns", "/dev/nvme1"});
  EXPECT_NE(refused.exitCode, 0) << refused.output;
  const ToolRun named = machine.Run(kNvme, {"id-ns", "/dev/nvme1", "-n", "1"});
  EXPECT_EQ(named.exitCode, 0) << named.output;
  EXPECT_EQ(Number(Field(named.output, "nsze").value_or("-1")),
            DescriptionNumber(machine.Disk(1).at("sectors")));
}

TEST(NvmeCli, SmartLogCountsThePowerCyclesOfTheMachine) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const ToolRun before = machine.Run(kNvme, {"smart-log", "/dev/nvme1"});
  ASSERT_EQ(before.exitCode, 0) << before.output;
  EXPECT_EQ(Field(before.output, "critical_warning"), "0");
  EXPECT_EQ(Field(before.output, "available_spare"), "100%");
  EXPECT_EQ(Field(before.output, "media_errors"), "0");
  const auto cycles = Number(Field(before.output, "power_cycles").value_or("-1"));

  ASSERT_EQ(machine.PowerCycle().exitCode, 0);
  const ToolRun after = machine.Run(kNvme, {"smart-log", "/dev/nvme1"});
  ASSERT_EQ(after.exitCode, 0) << after.output;
  EXPECT_EQ(Number(Field(after.output, "power_cycles").value_or("-1")), cycles + 1);
}

TEST(NvmeCli, FwLogShowsTheFactoryRevisionActiveInSlotOne) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const ToolRun run = machine.Run(kNvme, {"fw-log", "/dev/nvme1"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Field(run.output, "afi"), "0x1");
  const std::string revision = machine.Controller("nvme1").at("model").at("firmwareRevision");
  EXPECT_NE(Field(run.output, "frs1").value_or("").find("(" + revision + ")"), std::string::npos)
      << run.output;
}

// Number of Queues: both counts 0-based and equal; Power Management: a power
// state the controller lists in id-ctrl.
TEST(NvmeCli, GetFeatureReportsQueuesAndAListedPowerState) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const ToolRun queues = machine.Run(kNvme, {"get-feature", "/dev/nvme1", "-f", "7"});
  ASSERT_EQ(queues.exitCode, 0) << queues.output;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      queues.output, match,
      std::regex(R"(0x07 \(Number of Queues\), Current value:\s*0x([0-9a-f]{8}))")))
      << queues.output;
  const auto value = std::stoul(match[1].str(), nullptr, 16);
  EXPECT_EQ(value >> 16, value & 0xFFFF);
  EXPECT_GE(value & 0xFFFF, 1u);

  const ToolRun power = machine.Run(kNvme, {"get-feature", "/dev/nvme1", "-f", "2"});
  ASSERT_EQ(power.exitCode, 0) << power.output;
  ASSERT_TRUE(std::regex_search(
      power.output, match,
      std::regex(R"(0x02 \(Power Management\), Current value:\s*(0x)?([0-9a-f]{8}))")))
      << power.output;
  const ToolRun identify = machine.Run(kNvme, {"id-ctrl", "/dev/nvme1"});
  EXPECT_LE(std::stoul(match[2].str(), nullptr, 16) & 0x1F,
            Number(Field(identify.output, "npss").value_or("0")));
}

// ---- Firmware update -----------------------------------------------------------

class NvmeCliFirmwareUpdate : public ::testing::TestWithParam<int> {};

// Download in pieces of the transfer size, commit to slot 2 for the next
// reset; the new revision runs only after the machine's power cycle.
TEST_P(NvmeCliFirmwareUpdate, CommittedImageRunsAfterThePowerCycle) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const std::string image = WriteImage(machine, Qc1200Image("C1200R20"));
  const ToolRun download = machine.Run(kNvme, {"fw-download", "/dev/nvme1", "--fw=" + image,
                                               "--xfer=" + std::to_string(GetParam())});
  ASSERT_EQ(download.exitCode, 0) << download.output;
  // The QC1200 stores the image and answers success: it runs from the next
  // reset.
  const ToolRun commit = machine.Run(kNvme, {"fw-commit", "/dev/nvme1", "--slot=2", "--action=1"});
  ASSERT_EQ(commit.exitCode, 0) << commit.output;
  ASSERT_NE(commit.output.find("Success committing firmware action:1 slot:2"), std::string::npos)
      << commit.output;

  EXPECT_EQ(Field(machine.Run(kNvme, {"id-ctrl", "/dev/nvme1"}).output, "fr"), "C1200R10");
  ASSERT_EQ(machine.PowerCycle().exitCode, 0);
  EXPECT_EQ(Field(machine.Run(kNvme, {"id-ctrl", "/dev/nvme1"}).output, "fr"), "C1200R20");
  const ToolRun log = machine.Run(kNvme, {"fw-log", "/dev/nvme1"});
  EXPECT_EQ(Field(log.output, "afi"), "0x2") << log.output;
  EXPECT_NE(Field(log.output, "frs2").value_or("").find("(C1200R20)"), std::string::npos)
      << log.output;
}

INSTANTIATE_TEST_SUITE_P(TransferSizes, NvmeCliFirmwareUpdate,
                         ::testing::Values(4096, 32768, 131072), [](const auto& instance) {
                           return "xfer" + std::to_string(instance.param);
                         });

TEST(NvmeCli, CommitRefusesAnImageWithABadCrcAndTheRevisionStays) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const std::string image = WriteImage(machine, Qc1200Image("C1200R20", /*corruptCrc=*/true));
  ASSERT_EQ(machine.Run(kNvme, {"fw-download", "/dev/nvme1", "--fw=" + image}).exitCode, 0);
  const ToolRun commit = machine.Run(kNvme, {"fw-commit", "/dev/nvme1", "--slot=2", "--action=1"});
  EXPECT_NE(commit.exitCode, 0) << commit.output;
  EXPECT_NE(commit.output.find("Invalid Firmware Image"), std::string::npos) << commit.output;
  ASSERT_EQ(machine.PowerCycle().exitCode, 0);
  EXPECT_EQ(Field(machine.Run(kNvme, {"id-ctrl", "/dev/nvme1"}).output, "fr"), "C1200R10");
}

// The driver's largest transfer is the controller's MDTS (2 MiB): a read of
// one block more is refused with EINVAL before the drive sees it, and the
// trace names the refusal.
TEST(NvmeCli, PassThroughBeyondMdtsIsRefusedByTheDriver) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  auto read = [&](unsigned blocks) {
    return machine.Run(kNvme, {"io-passthru", "/dev/nvme1n1", "--opcode=2", "--namespace-id=1",
                               "--read", "--data-len=" + std::to_string(blocks * 512),
                               "--cdw12=" + std::to_string(blocks - 1)});
  };
  const ToolRun whole = read(4096);
  EXPECT_EQ(whole.exitCode, 0) << whole.output;
  const ToolRun beyond = read(4097);
  EXPECT_NE(beyond.exitCode, 0) << beyond.output;
  EXPECT_NE(beyond.output.find("Invalid argument"), std::string::npos) << beyond.output;
  std::ifstream trace(machine.Folder() / "trace.jsonl");
  int refusals = 0;
  for (std::string line; std::getline(trace, line);) {
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && record.contains("decoded") && record["decoded"].is_object() &&
        record["decoded"].value("refused", "") == "transfer beyond MDTS") {
      ++refusals;
      EXPECT_EQ(record["decoded"]["transfer"].value("bytes", 0), 4097 * 512);
    }
  }
  EXPECT_EQ(refusals, 1);
}

}  // namespace
}  // namespace conformance
