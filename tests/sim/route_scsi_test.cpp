// The disk's SCSI translation through pass-through, buffered and direct.
#include "route_test_support.h"

namespace {

using namespace route_test;

constexpr DWORD kSenseAt = kScsiSenseAt;
constexpr DWORD kDataAt = kScsiDataAt;

class ScsiRouteTest : public RouteTest {
 protected:
  sim::IoResult Disk(DWORD code, Bytes& buffer) {
    sim::routes::NvmePort port{*maker_, sim::routes::NvmeDriver::Inbox, 128 * 1024, {}};
    return Send([&](const sim::IoRequest& r) { return sim::routes::HandleNvmeDisk(port, r); }, code,
                buffer);
  }
  sim::IoResult Direct(const std::vector<BYTE>& cdb, BYTE dataIn, Bytes& data, Bytes& record) {
    record.assign(kDataAt, 0);
    SCSI_PASS_THROUGH_DIRECT sptd{};
    sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd.CdbLength = static_cast<BYTE>(cdb.size());
    sptd.SenseInfoLength = 32;
    sptd.DataIn = dataIn;
    sptd.DataTransferLength = static_cast<DWORD>(data.size());
    sptd.DataBuffer = data.data();
    sptd.SenseInfoOffset = kSenseAt;
    std::copy(cdb.begin(), cdb.end(), sptd.Cdb);
    Put(record, 0, sptd);
    return Disk(IOCTL_SCSI_PASS_THROUGH_DIRECT, record);
  }
  static BYTE Status(const Bytes& b) { return b[2]; }
  static BYTE SenseKey(const Bytes& b) { return b[kSenseAt + 2] & 0x0F; }
  static BYTE Asc(const Bytes& b) { return b[kSenseAt + 12]; }
};

TEST_F(ScsiRouteTest, InquiryAndCapacityComeFromIdentify) {
  Bytes inquiry = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
  ASSERT_TRUE(Disk(IOCTL_SCSI_PASS_THROUGH, inquiry).ok);
  EXPECT_EQ(Status(inquiry), 0);
  EXPECT_EQ(Text(inquiry, kDataAt + 8, 8), "NVMe");
  EXPECT_EQ(Text(inquiry, kDataAt + 16, 16), "QUENRIX QC1100 N");
  EXPECT_EQ(Text(inquiry, kDataAt + 32, 4), "1.0.");

  Bytes serial = ScsiBuffered({0x12, 1, 0x80, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255);
  ASSERT_TRUE(Disk(IOCTL_SCSI_PASS_THROUGH, serial).ok);
  EXPECT_EQ(Text(serial, kDataAt + 4, serial[kDataAt + 3]), "QX0000000001");

  Bytes cap10 = ScsiBuffered({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, SCSI_IOCTL_DATA_IN, 8);
  ASSERT_TRUE(Disk(IOCTL_SCSI_PASS_THROUGH, cap10).ok);
  EXPECT_EQ(cap10[kDataAt + 2] * 256 + cap10[kDataAt + 3], 4095);  // last LBA
  EXPECT_EQ(cap10[kDataAt + 6] * 256 + cap10[kDataAt + 7], 512);

  Bytes cap16 = ScsiBuffered({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0},
                             SCSI_IOCTL_DATA_IN, 1024);
  ASSERT_TRUE(Disk(IOCTL_SCSI_PASS_THROUGH, cap16).ok);
  EXPECT_EQ(cap16[kDataAt + 6] * 256 + cap16[kDataAt + 7], 4095);
  EXPECT_EQ(Get<DWORD>(cap16, 12), 32u);  // DataTransferLength: the bytes returned
}

TEST_F(ScsiRouteTest, WriteThenReadBackThroughDirect) {
  Bytes out(8 * 512), record;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<BYTE>(i ^ 0x5A);
  ASSERT_TRUE(Direct({0x2A, 0, 0, 0, 0, 100, 0, 0, 8, 0}, SCSI_IOCTL_DATA_OUT, out, record).ok);
  EXPECT_EQ(Status(record), 0);
  Bytes in(8 * 512, 0);
  ASSERT_TRUE(
      Direct({0x88, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 8, 0, 0}, SCSI_IOCTL_DATA_IN, in, record)
          .ok);
  EXPECT_EQ(Status(record), 0);
  EXPECT_EQ(in, out);
}

TEST_F(ScsiRouteTest, WriteBufferDownloadsAndCommitsFirmware) {
  const Bytes image = FirmwareImage("4.2.0");
  const DWORD piece = 8192;
  Bytes record;
  for (DWORD at = 0; at < image.size(); at += piece) {
    Bytes chunk(image.begin() + at, image.begin() + at + piece);
    ASSERT_TRUE(Direct({0x3B, 0x0E, 0, BYTE(at >> 16), BYTE(at >> 8), BYTE(at), BYTE(piece >> 16),
                        BYTE(piece >> 8), BYTE(piece), 0},
                       SCSI_IOCTL_DATA_OUT, chunk, record)
                    .ok);
    ASSERT_EQ(Status(record), 0) << "piece at " << at;
  }
  Bytes none;
  ASSERT_TRUE(
      Direct({0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}, SCSI_IOCTL_DATA_UNSPECIFIED, none, record).ok);
  EXPECT_EQ(Status(record), 0);
  maker_->PowerCycle();
  Bytes inquiry = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
  ASSERT_TRUE(Disk(IOCTL_SCSI_PASS_THROUGH, inquiry).ok);
  EXPECT_EQ(Text(inquiry, kDataAt + 32, 4), "4.2.");
}

TEST_F(ScsiRouteTest, CommandErrorsComeBackAsSenseData) {
  struct Case {
    const char* name;
    std::vector<BYTE> cdb;
    BYTE dataIn;
    DWORD bytes;
    BYTE asc;
  } cases[] = {
      {"unknown opcode", {0xC7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, SCSI_IOCTL_DATA_IN, 512, 0x20},
      {"VPD page 0x99", {0x12, 1, 0x99, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255, 0x24},
      {"READ beyond the last LBA",
       {0x28, 0, 0, 0, 0x0F, 0xFF, 0, 0, 2, 0},
       SCSI_IOCTL_DATA_IN,
       1024,
       0x21},
      {"READ larger than the buffer",
       {0x28, 0, 0, 0, 0, 0, 0, 0, 4, 0},
       SCSI_IOCTL_DATA_IN,
       1024,
       0x24},
      {"READ with data out", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, SCSI_IOCTL_DATA_OUT, 512, 0x24},
      {"REPORT LUNS allocation below 16",
       {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0},
       SCSI_IOCTL_DATA_IN,
       8,
       0x24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes request = ScsiBuffered(c.cdb, c.dataIn, c.bytes);
    const auto result = Disk(IOCTL_SCSI_PASS_THROUGH, request);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(Status(request), BYTE{0x02});
    EXPECT_EQ(request[7], 18);  // SenseInfoLength on return
    EXPECT_EQ(request[kSenseAt], 0x70);
    EXPECT_EQ(SenseKey(request), 0x05);
    EXPECT_EQ(Asc(request), c.asc);
  }
}

TEST_F(ScsiRouteTest, MalformedRecordsFailTheCall) {
  struct Case {
    const char* name;
    void (*mangle)(Bytes&);
    DWORD error;
  } cases[] = {
      {"32-bit record length 44", [](Bytes& b) { Put(b, 0, WORD{44}); }, ERROR_REVISION_MISMATCH},
      {"CDB length 17", [](Bytes& b) { b[6] = 17; }, ERROR_INVALID_PARAMETER},
      {"CDB length 0", [](Bytes& b) { b[6] = 0; }, ERROR_INVALID_PARAMETER},
      {"direction 3", [](Bytes& b) { b[8] = 3; }, ERROR_INVALID_PARAMETER},
      {"data beyond the buffer", [](Bytes& b) { Put(b, 12, DWORD{4096}); },
       ERROR_INVALID_PARAMETER},
      {"sense beyond the buffer",
       [](Bytes& b) {
         Put(b, 32, DWORD{200});
         b[7] = 32;
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes request = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
    c.mangle(request);
    const Bytes sent = request;
    const auto result = Disk(IOCTL_SCSI_PASS_THROUGH, request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(request, sent);
  }
}

}  // namespace
