// Opens, route selection and the request bytes of the three Windows routes,
// against the simulated drives.
#include <cstring>
#include <ostream>

#include "device_machine.h"
#include "nvme.h"
#include "ofa_nvme_ioctl.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace device_test {
namespace {

using nlohmann::json;

TEST_F(DeviceTest, ControllerOpensPickTheRouteFromTheService) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Inbox);
  EXPECT_EQ(device_.InboxFlag(), 1);
  EXPECT_NE(device_.DiskHandle(), INVALID_HANDLE_VALUE);
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Ofa);
  EXPECT_EQ(device_.ServiceKnownFlag(), 1);
  EXPECT_EQ(device_.InboxFlag(), 0);
  SetIrstMode(1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Irst);
  SetUsbMode(1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Usb);
}

TEST_F(DeviceTest, IrstOpenTakesTheAdapterAndPathId) {
  ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk + 1)), 1);
  EXPECT_EQ(device_.ScsiPathId(), 1);
  EXPECT_NE(device_.ControllerHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(device_.ServiceKnownFlag(), 1);
  EXPECT_EQ(device_.InboxFlag(), 0);
}

// an open whose disk number cannot be read opens no adapter.
TEST_F(DeviceTest, IrstOpenWithoutDiskNumberFails) {
  EXPECT_EQ(device_.OpenIrstDisk(ControllerOf(kOfaKey)), 0);
  EXPECT_EQ(device_.ControllerHandle(), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Requests(kIrstKey).empty());
}

TEST_F(DeviceTest, IrstScanKeepsTheMakersChipsAndSetsTheMode) {
  DevInstList list;
  ASSERT_EQ(ScanIrstDisks(list, 0), 1);
  // Path 0 carries a QC1100 (chip 0x1100), path 1 a QC1500.
  ASSERT_EQ(list.GetSize(), 1);
  EXPECT_EQ(list[0], DiskByNumber(kIrstFirstDisk + 1));
  EXPECT_EQ(GetIrstMode(), 1);
}

TEST_F(DeviceTest, MakerControllerIsKnownByItsId) {
  EXPECT_EQ(device_.IsQxController(ControllerOf(kOfaKey)), 1);
  EXPECT_EQ(device_.ControllerHandle(), INVALID_HANDLE_VALUE);  // left closed
}

struct IdentifyCase {
  const char* name;
  std::string controller;
  bool irst;
};

// gtest shows the case by its route's name rather than its bytes.
void PrintTo(const IdentifyCase& c, std::ostream* out) { *out << c.name; }

class IdentifyOnRoute : public DeviceTest, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(IdentifyOnRoute, ReadsTheModelWindow) {
  const IdentifyCase& c = GetParam();
  if (c.irst) {
    ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
    SetIrstMode(1);
  } else {
    ASSERT_EQ(device_.OpenController(ControllerOf(c.controller)), 1);
  }
  Mark();
  char model[41] = {};
  ASSERT_EQ(device_.Status(24, 40, model), 1);
  EXPECT_EQ(std::string(model, 16), "QRX QC1200 512GB");
  const auto decoded = Decoded(c.irst ? kIrstKey : c.controller);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "opcode"), 0x06u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), 1u);
  EXPECT_EQ(Hex(decoded[0], "nsid"), 0u);
  const auto records = Requests(c.irst ? kIrstKey : c.controller);
  ASSERT_FALSE(records.empty());
  if (c.irst) {
    EXPECT_EQ(records[0].value("in_size", 0), 8356);
    EXPECT_EQ(InField(records[0], 16, 4), 0xF0002808u);
    EXPECT_EQ(InField(records[0], 28, 4), 0x00000001u);  // version 1, path 0
    EXPECT_EQ(InField(records[0], 32, 1), 0x06u);
  } else if (c.controller == kOfaKey) {
    EXPECT_EQ(records[0].value("in_size", 0), 4248);
    EXPECT_EQ(InField(records[0], 0, 4), 28u);
    EXPECT_EQ(InField(records[0], 12, 4), 30u);
    EXPECT_EQ(InField(records[0], 16, 4), NVME_PASS_THROUGH_SRB_IO_CODE);
    EXPECT_EQ(InField(records[0], 24, 4), 4248u - 28u);
    EXPECT_EQ(InField(records[0], 52, 1), 0x06u);
  } else {
    EXPECT_EQ(records[0].value("in_size", 0), 4144);
    EXPECT_EQ(InField(records[0], 0, 4), 49u);  // the adapter protocol-specific property
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, IdentifyOnRoute,
                         ::testing::Values(IdentifyCase{"inbox", kInboxKey, false},
                                           IdentifyCase{"ofa", kOfaKey, false},
                                           IdentifyCase{"irst", "", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// windows and lengths outside the data are refused without I/O.
TEST_F(DeviceTest, WindowsOutsideTheirDataAreRefused) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  BYTE out[4096] = {};
  EXPECT_EQ(device_.Status(4090, 8, out), 0);
  EXPECT_EQ(device_.StatusLun(0, 1, 4096, out), 0);
  EXPECT_EQ(device_.GetLog(2, 2, out), 0);
  EXPECT_EQ(device_.GetLog(2, 0x4004, out), 0);
  EXPECT_EQ(device_.Identify(out, 513), 0);
  EXPECT_TRUE(Requests(kOfaKey).empty());
}

TEST_F(DeviceTest, NamespaceIdentifyAsksNamespaceIndexPlusOne) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  BYTE out[8] = {};
  EXPECT_EQ(device_.StatusLun(0, 0, 8, out), 1);
  const auto decoded = Decoded(kOfaKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "nsid"), 1u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), 0u);
}

TEST_F(DeviceTest, SmartLogCarriesNumdOnOfaAndIrst) {
  BYTE log[512] = {};
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  ASSERT_EQ(device_.GetLog(2, 512, log), 1);
  auto decoded = Decoded(kOfaKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), 0x007F0002u);
  EXPECT_EQ(Hex(decoded[0], "nsid"), 0xFFFFFFFFu);

  ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
  SetIrstMode(1);
  Mark();
  ASSERT_EQ(device_.GetLog(2, 512, log), 1);
  decoded = Decoded(kIrstKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), 0x007F0002u);
  EXPECT_EQ(Requests(kIrstKey)[0].value("in_size", 0), 512 + 4260);
}

TEST_F(DeviceTest, InboxLogPageGoesAsPropertyQuery) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  Mark();
  BYTE log[512];
  std::memset(log, 0xEE, sizeof log);
  ASSERT_EQ(device_.GetLog(2, 512, log), 1);
  const auto decoded = Decoded(kInboxKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "opcode"), 0x02u);
  EXPECT_EQ(Hex(decoded[0], "cdw10") & 0xFF, 2u);
  EXPECT_NE(log[0], 0xEE);  // the composite temperature was written
}

// The OFA Get Features returns dword 0 and dumps the data; the caller's
// buffer stays as it was.
TEST_F(DeviceTest, OfaGetFeatureDumpsLbaRangeAndLeavesDataAlone) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  std::remove("lbaRange.dat");
  BYTE data[512];
  std::memset(data, 0x5A, sizeof data);
  DWORD dw0 = 0xFFFFFFFF;
  ASSERT_EQ(device_.GetFeature(3, 512, data, &dw0), 1);
  EXPECT_NE(dw0, 0xFFFFFFFFu);
  EXPECT_EQ(data[0], 0x5A);
  FILE* file = std::fopen("lbaRange.dat", "rb");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 0, SEEK_END);
  EXPECT_EQ(std::ftell(file), 512);
  std::fclose(file);
}

// the Intel RST request holds the 0x3000 bytes it claims.
TEST_F(DeviceTest, IrstGetFeatureRequestHoldsItsDataLength) {
  ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
  SetIrstMode(1);
  Mark();
  DWORD dw0 = 0;
  BYTE data[4] = {};
  ASSERT_EQ(device_.GetFeature(0x0C, 4, data, &dw0), 1);
  const auto records = Requests(kIrstKey);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_GE(records[0].value("in_size", 0), 164 + 0x3000);
  EXPECT_EQ(InField(records[0], 32, 1), 0x0Au);
}

TEST_F(DeviceTest, SetFeatureOnlyOnOfa) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  Mark();
  EXPECT_EQ(device_.SetFeature(0x06, 1), 0);
  EXPECT_TRUE(Requests(kInboxKey).empty());
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  EXPECT_EQ(device_.SetFeature(0x06, 1), 1);
  const auto decoded = Decoded(kOfaKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "opcode"), 0x09u);
  EXPECT_EQ(Hex(decoded[0], "cdw11"), 1u);
}

TEST_F(DeviceTest, FailedDeviceIoControlFailsTheSender) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_MINIPORT, 1, ERROR_IO_DEVICE);
  BYTE out[8] = {};
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(device_.Status(0, 8, out), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_TRUE(Logged("PassThroughSrb -> DeviceIoControl fail, GetLastError: 1117"));
}

TEST_F(DeviceTest, DatasetManagementRangesAreCollectedAndSent) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  for (int i = 0; i < NvmeSSD::kMaxDsmRanges; ++i) ASSERT_EQ(device_.AddDsmRange(i * 8, 0, 8), 1);
  EXPECT_EQ(device_.AddDsmRange(0, 0, 8), 0);
  Mark();
  EXPECT_EQ(device_.DoDsm(), 1);
  const auto decoded = Decoded(kOfaKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), 0xFFu);
  EXPECT_EQ(Hex(decoded[0], "cdw11"), 4u);
  EXPECT_EQ(Requests(kOfaKey)[0].value("in_size", 0), 152 + 4096);
  EXPECT_EQ(device_.DoDsm(), 0);
}

}  // namespace
}  // namespace device_test
