// The maker's-bridge test of the USB scan through the simulated bridge: the
// bridge library's INQUIRY and signature-block read on the disk, the log
// line of a bridge that does not answer, and the handle closed after each.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "discovery/DeviceOperation.h"
#include "discovery_machine.h"
#include "platform/kernel_object.h"

using discovery_test::Node;

namespace {

std::vector<std::string> CdbsSinceMark(const std::string& device) {
  std::vector<std::string> cdbs;
  for (const nlohmann::json& record : discovery_test::TraceSinceMark()) {
    if (record.value("type", "") != "io" || record.value("device", "") != device) continue;
    const nlohmann::json decoded = record.value("decoded", nlohmann::json());
    if (decoded.is_object()) cdbs.push_back(decoded.value("cdb", std::string()));
  }
  return cdbs;
}

int LinesContaining(const std::string& text) {
  int count = 0;
  for (const std::string& line : discovery_test::LogLines())
    count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

using BridgeTest = bool (*)(DEVINST);

struct TestCase {
  const char* name;
  BridgeTest test;
  const char* qualifiedName;
};

void PrintTo(const TestCase& c, std::ostream* out) { *out << c.name; }

class MakerBridgeTest : public ::testing::TestWithParam<TestCase> {
 protected:
  void SetUp() override {
    discovery_test::ClearLog();
    discovery_test::MarkTrace();
    baseline_ = platform::OpenHandleCount();
  }
  std::size_t baseline_ = 0;
};

// INQUIRY for the revision, then one vendor read of the 96-byte signature
// block at 0xAC004000.
TEST_P(MakerBridgeTest, MakersBridgeAnswersTheSignatureRead) {
  EXPECT_TRUE(GetParam().test(Node("usb0.port1.disk")));
  EXPECT_EQ(CdbsSinceMark("usb0.port1.disk"), (std::vector<std::string>{"120000002400000000000000",
                                                                        "E2000000920000000040"
                                                                        "00AC60000000"}));
  EXPECT_EQ(LinesContaining("Get bridge fw info fail"), 0);
  EXPECT_EQ(platform::OpenHandleCount(), baseline_);
}

// A disk behind another bridge, or one that only carries the maker's name,
// refuses the vendor read: false, with the status in the log.
TEST_P(MakerBridgeTest, OtherBridgesFailWithTheReadStatus) {
  for (const char* disk : {"usb0.port2.disk", "usb0.port4.disk"}) {
    discovery_test::ClearLog();
    EXPECT_FALSE(GetParam().test(Node(disk))) << disk;
    EXPECT_EQ(LinesContaining(std::string(GetParam().qualifiedName) +
                              " -> Get bridge fw info fail, status: 0x"),
              1)
        << disk;
  }
  EXPECT_EQ(platform::OpenHandleCount(), baseline_);
}

// A device without a disk interface has no path to open: false, silently.
TEST_P(MakerBridgeTest, DeviceWithoutDiskPathIsNotTheMakersBridge) {
  EXPECT_FALSE(GetParam().test(Node("nvme1")));
  EXPECT_EQ(LinesContaining("Get bridge fw info fail"), 0);
  EXPECT_EQ(platform::OpenHandleCount(), baseline_);
}

INSTANTIATE_TEST_SUITE_P(Tests, MakerBridgeTest,
                         ::testing::Values(TestCase{"IsQx", &DeviceOperation::IsQxUsbNvmeDisk,
                                                    "DeviceOperation::IsQxUsbNvmeDisk"},
                                           TestCase{"UnlockQx",
                                                    &DeviceOperation::UnlockQxUsbNvmeDisk,
                                                    "DeviceOperation::UnlockQxUsbNvmeDisk"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
