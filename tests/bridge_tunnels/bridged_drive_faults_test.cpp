// The machine's drive faults reach the drive behind a USB bridge, named by
// the bridge's key: a status fault on Identify fails the tunnelled command
// as a refused command would, on that bridge only.
#include <string>
#include <vector>

#include "tunnel_machine.h"

namespace {

using namespace tunnel_test;

constexpr BYTE kIdentify = 0x06;
constexpr BYTE kInternalError = 0x06;  // generic status: Internal Error

using StandardRead = int (VendorOperation::*)(HANDLE, DWORD, BYTE, DWORD, DWORD, DWORD, void*,
                                              DWORD);

struct FaultedBridge {
  const char* name;
  const char* driveKey;  // the bridge's key: its drive's key in the faults
  const char* disk;
  const char* otherDisk;  // the other bridge, whose drive the fault spares
  StandardRead identify;
  StandardRead otherIdentify;
  const wchar_t* failureLine;  // what the library logs for the failed status
};

void PrintTo(const FaultedBridge& value, std::ostream* out) { *out << value.name; }

// The JMicron form logs the two bytes of the completion entry's status word
// as SC and SCT: SC 6 above the clear phase tag (12) and DNR (128).
const FaultedBridge kFaultedBridges[] = {
    {"Jmicron", "usb0.port2", kJmicronDisk, kAsmediaDisk, &VendorOperation::JmUsbNvmeStandardRead,
     &VendorOperation::AsUsbNvmeStandardRead,
     L"VendorOperation::JmUsbNvmeStandardRead -> DW0: 0x00000000, SC: 12, SCT: 128\n"},
    {"Asmedia", "usb0.port1", kAsmediaDisk, kJmicronDisk, &VendorOperation::AsUsbNvmeStandardRead,
     &VendorOperation::JmUsbNvmeStandardRead,
     L"VendorOperation::AsUsbNvmeStandardRead -> Get cpl error! pCplDword3->SF.SC: 6\n"},
};

class BridgedDriveFaults : public TunnelTest, public ::testing::WithParamInterface<FaultedBridge> {
 protected:
  void TearDown() override { sim::Machine::Current().GetFaults().Clear(); }

  static void FailIdentifyOn(const std::string& driveKey) {
    sim::FaultRule rule;
    rule.kind = sim::FaultRule::Kind::NvmeStatus;
    rule.device = driveKey;
    rule.nvmeOpcode = kIdentify;
    rule.sc = kInternalError;
    rule.nth = 0;  // every Identify
    sim::Machine::Current().GetFaults().Add(rule);
  }
  int Identify(StandardRead form, const BridgedDisk& disk, std::vector<BYTE>& data) {
    return (tunnel_.*form)(disk.Handle(), 0, kIdentify, 1, 0, 0, data.data(),
                           static_cast<DWORD>(data.size()));
  }
  // The status the bridged controller completed the tunnelled command with.
  static nlohmann::json ExecutedCommand() {
    for (const nlohmann::json& request : BridgeRequests()) {
      if (request.value("step", "") == "execute") return request.value("nvme", nlohmann::json());
    }
    return {};
  }
};

TEST_P(BridgedDriveFaults, StatusFaultFailsIdentifyThroughTheTunnel) {
  BridgedDisk disk(GetParam().disk);
  BridgedDisk other(GetParam().otherDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  ASSERT_NE(other.Handle(), INVALID_HANDLE_VALUE);
  FailIdentifyOn(GetParam().driveKey);

  std::vector<BYTE> identify(4096, 0xCC);
  EXPECT_EQ(Identify(GetParam().identify, disk, identify), -1);
  EXPECT_TRUE(Logged(GetParam().failureLine)) << "missing the failed status in the library's log";
  EXPECT_EQ(ExecutedCommand().value("sc", ""), "0x6");
  EXPECT_EQ(SentCdbs().size(), 3u);  // the tunnel ran all its steps; the drive refused

  // The other bridge's drive is not the fault's device.
  ClearTraces();
  std::vector<BYTE> spared(4096, 0xCC);
  ASSERT_EQ(Identify(GetParam().otherIdentify, other, spared), 0);
  EXPECT_EQ(FieldText(spared, 24, 40), kDriveModel);

  // With the fault gone the same drive answers again.
  sim::Machine::Current().GetFaults().Clear();
  ASSERT_EQ(Identify(GetParam().identify, disk, identify), 0);
  EXPECT_EQ(FieldText(identify, 24, 40), kDriveModel);
}

INSTANTIATE_TEST_SUITE_P(Bridges, BridgedDriveFaults, ::testing::ValuesIn(kFaultedBridges),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
