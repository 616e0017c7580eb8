// The SCSI pass-through senders against the QC1200 disk (disk 1), with the
// one retry and the refusals.
#include <gtest/gtest.h>

#include <ntddscsi.h>
#include <winioctl.h>

#include <vector>

#include "discovery/DeviceOperation.h"
#include "discovery_machine.h"
#include "sim/faults.h"
#include "sim/machine.h"

using discovery_test::CountLines;
using discovery_test::Node;

namespace {

class ScsiSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, Node("nvme1.disk0"));
    ASSERT_NE(disk_, INVALID_HANDLE_VALUE);
    discovery_test::ClearLog();
    discovery_test::MarkTrace();
  }
  void TearDown() override {
    sim::Machine::Current().GetFaults().Clear();
    CloseHandle(disk_);
  }
  ScsiRequest Request(const std::vector<BYTE>& cdb, BYTE dataIn, void* buffer, DWORD length) {
    ScsiRequest request;
    request.cdbLength = static_cast<BYTE>(cdb.size());
    request.dataIn = dataIn;
    request.cdb = cdb.data();
    request.buffer = buffer;
    request.dataLength = length;
    request.device = disk_;
    return request;
  }
  static std::vector<nlohmann::json> Ioctls() {
    std::vector<nlohmann::json> ioctls;
    for (const auto& record : discovery_test::TraceSinceMark()) {
      if (record.value("op", "") == "ioctl") ioctls.push_back(record);
    }
    return ioctls;
  }

  HANDLE disk_ = INVALID_HANDLE_VALUE;
};

const std::vector<BYTE> kInquiry = {0x12, 0, 0, 0, 36, 0};
const std::vector<BYTE> kTestUnitReady = {0x00, 0, 0, 0, 0, 0};
const std::vector<BYTE> kInvalidOpcode = {0xFF, 0, 0, 0, 0, 0};

TEST_F(ScsiSenderTest, BufferedInquiryCopiesTheDataBack) {
  BYTE data[36] = {};
  ScsiRequest request = Request(kInquiry, SCSI_IOCTL_DATA_IN, data, sizeof(data));
  ASSERT_TRUE(DeviceOperation::ScsiPassThrough(request));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 4), "NVMe");
  const auto ioctls = Ioctls();
  ASSERT_EQ(ioctls.size(), 1u);
  EXPECT_EQ(ioctls[0].value("code", ""), "0x0004D004");
}

TEST_F(ScsiSenderTest, TestUnitReadyHasNoDataPhase) {
  ScsiRequest request = Request(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
  EXPECT_TRUE(DeviceOperation::ScsiPassThrough(request));
  EXPECT_TRUE(DeviceOperation::SendSCSICommandDirect(request));
}

TEST_F(ScsiSenderTest, DirectInquiryFillsTheCallersBuffer) {
  BYTE data[36] = {};
  ScsiRequest request = Request(kInquiry, SCSI_IOCTL_DATA_IN, data, sizeof(data));
  ASSERT_TRUE(DeviceOperation::SendSCSICommandDirect(request));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 4), "NVMe");
  const auto ioctls = Ioctls();
  ASSERT_EQ(ioctls.size(), 1u);
  EXPECT_EQ(ioctls[0].value("code", ""), "0x0004D014");
}

TEST_F(ScsiSenderTest, CheckConditionFailsAndLogsTheSense) {
  ScsiRequest request = Request(kInvalidOpcode, SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
  EXPECT_FALSE(DeviceOperation::ScsiPassThrough(request));
  EXPECT_EQ(
      CountLines("DeviceOperation::ScsiPassThrough -> Sense data return! Invalid scsi command!\n"),
      1);
  EXPECT_FALSE(DeviceOperation::SendSCSICommandDirect(request));
  EXPECT_EQ(
      CountLines(
          "DeviceOperation::SendSCSICommandDirect -> Sense data return! Invalid scsi command!\n"),
      1);
  EXPECT_EQ(CountLines("DeviceOperation::SendSCSICommandDirect -> Sense data length: 32\n") +
                CountLines("DeviceOperation::SendSCSICommandDirect -> Sense data length: 18\n"),
            1);
}

TEST_F(ScsiSenderTest, AFailedRequestIsSentOnceMore) {
  for (DWORD code : {DWORD{IOCTL_SCSI_PASS_THROUGH}, DWORD{IOCTL_SCSI_PASS_THROUGH_DIRECT}}) {
    discovery_test::MarkTrace();
    sim::Machine::Current().GetFaults().FailNth(code, 1, ERROR_IO_DEVICE);
    BYTE data[36] = {};
    ScsiRequest request = Request(kInquiry, SCSI_IOCTL_DATA_IN, data, sizeof(data));
    const BOOL ok = code == IOCTL_SCSI_PASS_THROUGH
                        ? DeviceOperation::ScsiPassThrough(request)
                        : DeviceOperation::SendSCSICommandDirect(request);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Ioctls().size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 4), "NVMe");
    sim::Machine::Current().GetFaults().Clear();
  }
}

TEST_F(ScsiSenderTest, TwoFailuresLogTheErrorAndTheSentSenseLength) {
  ScsiRequest request = Request(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
  request.device = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(DeviceOperation::ScsiPassThrough(request));
  EXPECT_EQ(CountLines("DeviceOperation::ScsiPassThrough -> Error, GetLastError: 6\n"), 1);
  EXPECT_EQ(
      CountLines("DeviceOperation::ScsiPassThrough -> Sense data return! Invalid scsi command!\n"),
      1);
}

TEST_F(ScsiSenderTest, RefusesBadLengthsWithoutSending) {
  const std::vector<BYTE> seventeen(17, 0);
  BYTE data[16] = {};
  struct Case {
    std::vector<BYTE> cdb;
    BYTE dataIn;
    void* buffer;
    DWORD length;
  };
  const Case cases[] = {
      {{}, SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0},         // CDB length 0
      {seventeen, SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0},  // CDB length 17
      {kInquiry, SCSI_IOCTL_DATA_IN, nullptr, 36},           // no buffer for the data
      {kInquiry, SCSI_IOCTL_DATA_IN, data, 0xFFFFFFF0u},     // request size overflows
  };
  for (const Case& c : cases) {
    ScsiRequest request = Request(c.cdb, c.dataIn, c.buffer, c.length);
    request.cdbLength = static_cast<BYTE>(c.cdb.size());
    EXPECT_FALSE(DeviceOperation::ScsiPassThrough(request)) << c.cdb.size() << " " << c.length;
    if (c.length != 0xFFFFFFF0u) {
      EXPECT_FALSE(DeviceOperation::SendSCSICommandDirect(request));
    }
  }
  EXPECT_TRUE(Ioctls().empty());
}

TEST_F(ScsiSenderTest, ScsiAddressOfTheDisk) {
  CString path;
  ASSERT_TRUE(
      DeviceOperation::GetDevPathForCreatefile(Node("nvme1.disk0"), &GUID_DEVINTERFACE_DISK, path));
  BYTE port = 0xFF, pathId = 0xFF, target = 0xFF, lun = 0xFF;
  ASSERT_TRUE(DeviceOperation::GetScsiAddress(path.GetString(), port, pathId, target, lun));
  EXPECT_EQ(lun, 0);
}

}  // namespace
