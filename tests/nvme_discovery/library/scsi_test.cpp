// The SCSI pass-through senders against the QC1200 disk (disk 1), with the
// one retry and the refusals.
#include <gtest/gtest.h>

#include <ntddscsi.h>
#include <winioctl.h>

#include <ostream>
#include <vector>

#include "discovery/DeviceOperation.h"
#include "discovery_machine.h"
#include "request_record.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/topology.h"

using discovery_test::CountLines;
using discovery_test::Node;

namespace {

// Each test gets a handle to nvme1's disk, an empty log and a fresh trace mark, so Ioctls sees
// only that test's requests.
class ScsiSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, Node("nvme1.disk0"));
    ASSERT_NE(disk_, INVALID_HANDLE_VALUE);
    discovery_test::ClearLog();
    discovery_test::MarkTrace();
  }
  void TearDown() override {
    // Faults are cleared before the handle closes, so a fault armed in one test cannot hit a later
    // one.
    sim::Machine::Current().GetFaults().Clear();
    CloseHandle(disk_);
  }
  // The request points at the caller's CDB vector and buffer without copying them, so both must
  // outlive every send.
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
  // Keeps only the ioctl records since the last MarkTrace.
  static std::vector<nlohmann::json> Ioctls() {
    std::vector<nlohmann::json> ioctls;
    for (const auto& record : discovery_test::TraceSinceMark()) {
      if (record.value("op", "") == "ioctl") ioctls.push_back(record);
    }
    return ioctls;
  }

  HANDLE disk_ = INVALID_HANDLE_VALUE;
};

using test_support::Record;

// The 36 in byte 4 matches the 36-byte buffers the Inquiry tests pass.
const std::vector<BYTE> kInquiry = {0x12, 0, 0, 0, 36, 0};
const std::vector<BYTE> kTestUnitReady = {0x00, 0, 0, 0, 0, 0};
const std::vector<BYTE> kInvalidOpcode = {0xFF, 0, 0, 0, 0, 0};

// The buffered sender uses one ioctl and copies the returned data into the caller's buffer; the
// vendor text starts at byte 8.
TEST_F(ScsiSenderTest, BufferedInquiryCopiesTheDataBack) {
  BYTE data[36] = {};
  ScsiRequest request = Request(kInquiry, SCSI_IOCTL_DATA_IN, data, sizeof(data));
  ASSERT_TRUE(DeviceOperation::ScsiPassThrough(request));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 4), "NVMe");
  const auto ioctls = Ioctls();
  ASSERT_EQ(ioctls.size(), 1u);
  EXPECT_EQ(ioctls[0].value("code", ""), "0x0004D004");
}

// The pass-through record as sent: Length 56 (the 64-bit record), path,
// target 0, the caller's LUN, the CDB length, 32 sense bytes at 56,
// direction, data length, time-out 60 s; the buffered request's data at 88
// (the caller's bytes going out, zeros otherwise), the direct request's
// data pointer (at 24) to the caller's buffer.
Record PassThroughRecord(bool direct, const std::vector<BYTE>& cdb, BYTE dataIn, DWORD length,
                         BYTE lun, const std::vector<BYTE>& out = {}) {
  // The buffered record carries its data after an 88-byte header, e.g. 88 + 36 = 124 bytes for
  // Inquiry and 600 for WriteBuffer. The direct record is the 88-byte header alone.
  Record record(direct ? 88 : 88 + length);
  record.Put(0, 56, 2).Put(5, lun, 1).Put(6, cdb.size(), 1).Put(7, 32, 1).Put(8, dataIn, 1);
  record.Put32(12, length).Put32(16, 60).Put32(32, 56).Bytes(36, cdb);
  // Only the buffered form stores the data's offset, 88, at 24. The direct form's field there
  // holds an address that this record leaves unset.
  if (!direct) record.Put(24, 88, 8).Bytes(88, out);
  return record;
}

struct HeaderCase {
  const char* name;
  std::vector<BYTE> cdb;
  BYTE dataIn;
  DWORD length;
  BYTE lun;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class PassThroughHeader : public ScsiSenderTest,
                          public ::testing::WithParamInterface<HeaderCase> {};

const std::vector<BYTE> kWriteBuffer = {0x3B, 0x02, 0, 0, 0, 0, 0, 0x02, 0x00, 0};

// Data bytes run 1, 2, 3... so outgoing bytes are distinguishable from the zero fill. They are
// expected in the record only for DATA_OUT; otherwise the buffered data area must be zero.
TEST_P(PassThroughHeader, IsSentWhole) {
  const HeaderCase& c = GetParam();
  std::vector<BYTE> data(c.length);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i + 1);
  const std::vector<BYTE> out = c.dataIn == SCSI_IOCTL_DATA_OUT ? data : std::vector<BYTE>();
  // TestUnitReady has length 0 and so passes a null buffer.
  ScsiRequest request = Request(c.cdb, c.dataIn, data.empty() ? nullptr : data.data(), c.length);
  request.lun = c.lun;
  (void)DeviceOperation::ScsiPassThrough(request);
  (void)DeviceOperation::SendSCSICommandDirect(request);
  const auto ioctls = Ioctls();
  ASSERT_EQ(ioctls.size(), 2u);
  EXPECT_EQ(ioctls[0].value("code", ""), "0x0004D004");
  EXPECT_EQ(test_support::RecordDifference(
                PassThroughRecord(false, c.cdb, c.dataIn, c.length, c.lun, out), ioctls[0]),
            "");
  EXPECT_EQ(ioctls[1].value("code", ""), "0x0004D014");
  // The range {24, 32} is passed for the direct record, because PassThroughRecord leaves the
  // pointer field there unset.
  EXPECT_EQ(test_support::RecordDifference(
                PassThroughRecord(true, c.cdb, c.dataIn, c.length, c.lun), ioctls[1], {24, 32}),
            "");
}

// The name generator makes each instance appear as, e.g.,
// Commands/PassThroughHeader.IsSentWhole/Inquiry.
INSTANTIATE_TEST_SUITE_P(
    Commands, PassThroughHeader,
    ::testing::Values(HeaderCase{"TestUnitReady", kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, 0,
                                 0},
                      HeaderCase{"Inquiry", kInquiry, SCSI_IOCTL_DATA_IN, 36, 0},
                      HeaderCase{"InquiryOfLun2", kInquiry, SCSI_IOCTL_DATA_IN, 36, 2},
                      HeaderCase{"WriteBuffer", kWriteBuffer, SCSI_IOCTL_DATA_OUT, 512, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The direct sender sends one ioctl with a different code, and the disk writes the caller's buffer
// in place.
TEST_F(ScsiSenderTest, DirectInquiryFillsTheCallersBuffer) {
  BYTE data[36] = {};
  ScsiRequest request = Request(kInquiry, SCSI_IOCTL_DATA_IN, data, sizeof(data));
  ASSERT_TRUE(DeviceOperation::SendSCSICommandDirect(request));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 4), "NVMe");
  const auto ioctls = Ioctls();
  ASSERT_EQ(ioctls.size(), 1u);
  EXPECT_EQ(ioctls[0].value("code", ""), "0x0004D014");
}

// The invalid opcode makes each sender fail and log its sense line once. The direct sender also
// logs the 18-byte sense length.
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
  // The fixed-format sense data the disk returns.
  EXPECT_EQ(CountLines("DeviceOperation::SendSCSICommandDirect -> Sense data length: 18\n"), 1);
}

// FailNth makes the first send of the given code fail. The sender retries once, so there are two
// ioctls and the Inquiry data still arrives.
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
    // Clearing inside the loop keeps the first iteration's fault from carrying into the second.
    sim::Machine::Current().GetFaults().Clear();
  }
}

// An invalid handle fails both tries. The error 6 is logged once, after the retry, and is followed
// by the sense line.
TEST_F(ScsiSenderTest, TwoFailuresLogTheErrorAndTheSentSenseLength) {
  ScsiRequest request = Request(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
  request.device = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(DeviceOperation::ScsiPassThrough(request));
  EXPECT_EQ(CountLines("DeviceOperation::ScsiPassThrough -> Error, GetLastError: 6\n"), 1);
  EXPECT_EQ(
      CountLines("DeviceOperation::ScsiPassThrough -> Sense data return! Invalid scsi command!\n"),
      1);
}

// Each case is refused before any ioctl: a CDB of 0 or 17 bytes, a data length without a buffer,
// or a length whose buffered record size, 88 + 0xFFFFFFF0 = 0x100000048, does not fit 32 bits.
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
    // The overflow case is left out for the direct sender, whose record stays 88 bytes whatever
    // the length.
    if (c.length != 0xFFFFFFF0u) {
      EXPECT_FALSE(DeviceOperation::SendSCSICommandDirect(request));
    }
  }
  EXPECT_TRUE(Ioctls().empty());
}

struct AddressCase {
  const char* disk;
  const char* adapter;
  BYTE pathId;
};

// Port (the adapter's \\.\ScsiN: number), path, target and LUN of a disk;
// a disk behind Intel RST sits on the path of its port on the adapter.
TEST(ScsiAddress, OfEachKindOfDisk) {
  // A plain NVMe disk sits on path 0. An RST disk sits on the path of its port on the adapter,
  // here 1.
  const AddressCase cases[] = {{"nvme1.disk0", "nvme1", 0}, {"rst0.disk1", "rst0", 1}};
  for (const AddressCase& c : cases) {
    CString path;
    ASSERT_TRUE(
        DeviceOperation::GetDevPathForCreatefile(Node(c.disk), &GUID_DEVINTERFACE_DISK, path));
    // Fields start at 0xFF, so any field the call leaves unwritten fails the checks below.
    BYTE port = 0xFF, pathId = 0xFF, target = 0xFF, lun = 0xFF;
    ASSERT_TRUE(DeviceOperation::GetScsiAddress(path.GetString(), port, pathId, target, lun));
    const sim::ControllerInfo* adapter =
        sim::Machine::Current().GetTopology().FindController(c.adapter);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(port, adapter->scsiPort) << c.disk;
    EXPECT_EQ(pathId, c.pathId) << c.disk;
    EXPECT_EQ(target, 0) << c.disk;
    EXPECT_EQ(lun, 0) << c.disk;
  }
  BYTE port = 0, pathId = 0, target = 0, lun = 0;
  // A path that opens no device makes GetScsiAddress fail.
  EXPECT_FALSE(DeviceOperation::GetScsiAddress(L"\\\\.\\NoSuchDevice", port, pathId, target, lun));
}

}  // namespace
