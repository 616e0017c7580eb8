// The NVMe disk's SCSI translation through pass-through, buffered and
// direct, sent with DeviceIoControl to \\.\PhysicalDrive1 of the default
// machine (its QC1200, 1000215216 blocks of 512 bytes).
#include "machine_route_support.h"
#include "update_images.h"

namespace {

using namespace machine_route_test;
using namespace route_test;

// Sense bytes follow the pass-through record and data follows the 32 sense bytes, the layout
// ScsiBuffered builds; Direct uses the same sense offset and sizes its record to end where
// buffered data would start.
constexpr DWORD kSenseAt = kScsiSenseAt;
constexpr DWORD kDataAt = kScsiDataAt;
// One less than the disk's 1000215216 blocks; Byte splits it into the big-endian CDB bytes 0x3B,
// 0x9E, 0x12, 0xAF.
constexpr DWORD kLastLba = 1000215215;  // 0x3B9E12AF

// Keeps the low 8 bits after the shift, so Byte(0x3B9E12AF, 16) is 0x9E; the tests use it to spell
// LBAs, offsets and lengths most significant byte first in CDBs.
BYTE Byte(DWORD value, int shift) { return static_cast<BYTE>(value >> shift); }

class ScsiRouteTest : public MachineRouteTest {
 protected:
  // Each test starts a fresh "default" machine and opens its PhysicalDrive1; a failed open stops
  // the test and prints the device's open error.
  void SetUp() override {
    Create("default");
    disk_ = std::make_unique<Device>(PhysicalDrive(1));
    ASSERT_TRUE(disk_->Valid()) << disk_->OpenError();
  }
  // The disk handle is closed before the base class tears the machine down.
  void TearDown() override {
    disk_.reset();
    MachineRouteTest::TearDown();
  }

  // Buffered pass-through: request holds record, sense and data together, and the call writes
  // status, sense and any returned data back into it.
  IoOutcome Buffered(Bytes& request) {
    return Ioctl(disk_->Get(), IOCTL_SCSI_PASS_THROUGH, request);
  }
  // Direct pass-through: record holds only the record and 32 sense bytes, while the data stays in
  // the caller's buffer, reached through DataBuffer; an empty buffer goes as a null pointer with
  // length 0. The CDB must fit the 16-byte Cdb field, and the caller reads status and sense from
  // record after the call.
  IoOutcome Direct(const std::vector<BYTE>& cdb, BYTE dataIn, Bytes& data, Bytes& record) {
    record.assign(kDataAt, 0);
    SCSI_PASS_THROUGH_DIRECT sptd{};
    sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd.CdbLength = static_cast<BYTE>(cdb.size());
    sptd.SenseInfoLength = 32;
    sptd.DataIn = dataIn;
    sptd.DataTransferLength = static_cast<DWORD>(data.size());
    sptd.DataBuffer = data.empty() ? nullptr : data.data();
    sptd.SenseInfoOffset = kSenseAt;
    std::copy(cdb.begin(), cdb.end(), sptd.Cdb);
    Put(record, 0, sptd);
    return Ioctl(disk_->Get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, record);
  }
  // SCSI_PASS_THROUGH and its direct form share their leading fields, so this offset reads
  // ScsiStatus from either record; 0 is GOOD and 2 is CHECK CONDITION.
  static BYTE Status(const Bytes& b) { return b[offsetof(SCSI_PASS_THROUGH, ScsiStatus)]; }
  // Fixed-format sense: the sense key is the low nibble of byte 2 and the additional sense code is
  // byte 12.
  static BYTE SenseKey(const Bytes& b) { return b[kSenseAt + 2] & 0x0F; }
  static BYTE Asc(const Bytes& b) { return b[kSenseAt + 12]; }

  std::unique_ptr<Device> disk_;
};

TEST_F(ScsiRouteTest, InquiryAndCapacityComeFromIdentify) {
  // INQUIRY with allocation length 36; vendor, product and revision sit at 8, 16 and 32 of the
  // answer, and Text drops their trailing spaces and NULs.
  Bytes inquiry = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
  ASSERT_TRUE(Buffered(inquiry).ok);
  EXPECT_EQ(Status(inquiry), 0);
  EXPECT_EQ(Text(inquiry, kDataAt + 8, 8), "NVMe");
  EXPECT_EQ(Text(inquiry, kDataAt + 16, 16), "QRX QC1200 512GB");
  EXPECT_EQ(Text(inquiry, kDataAt + 32, 4), "C120");

  // Unit serial number VPD page 0x80: byte 3 holds the serial's length, which sets how many bytes
  // Text reads.
  Bytes serial = ScsiBuffered({0x12, 1, 0x80, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255);
  ASSERT_TRUE(Buffered(serial).ok);
  EXPECT_EQ(Text(serial, kDataAt + 4, serial[kDataAt + 3]), "QC12A0000000001");

  // READ CAPACITY(10): bytes 0 to 3 hold the last LBA big-endian and bytes 4 to 7 the block
  // length, so 0x02, 0x00 at bytes 6 and 7 gives 512.
  Bytes cap10 = ScsiBuffered({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, SCSI_IOCTL_DATA_IN, 8);
  ASSERT_TRUE(Buffered(cap10).ok);
  const Bytes lastLba(cap10.begin() + kDataAt, cap10.begin() + kDataAt + 4);
  EXPECT_EQ(lastLba, (Bytes{0x3B, 0x9E, 0x12, 0xAF}));
  EXPECT_EQ(cap10[kDataAt + 6] * 256 + cap10[kDataAt + 7], 512);

  // READ CAPACITY(16), service action 0x10, allocation length 0x00000400 = 1024; the last LBA
  // fills 8 bytes, and the record's DataTransferLength shrinks from 1024 to the 32 bytes returned.
  Bytes cap16 = ScsiBuffered({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0},
                             SCSI_IOCTL_DATA_IN, 1024);
  ASSERT_TRUE(Buffered(cap16).ok);
  const Bytes lastLba16(cap16.begin() + kDataAt, cap16.begin() + kDataAt + 8);
  EXPECT_EQ(lastLba16, (Bytes{0, 0, 0, 0, 0x3B, 0x9E, 0x12, 0xAF}));
  EXPECT_EQ(Get<DWORD>(cap16, offsetof(SCSI_PASS_THROUGH, DataTransferLength)),
            32u);  // the bytes returned
}

TEST_F(ScsiRouteTest, WriteThenReadBackThroughDirect) {
  Bytes out(8 * 512), record;
  // A pattern that changes from byte to byte within each 256 bytes, so a shifted or zeroed
  // read-back fails the comparison.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<BYTE>(i ^ 0x5A);
  // WRITE(10) of 8 blocks at LBA 100: CDB byte 5 is the LBA's low byte and byte 8 the block
  // count's.
  ASSERT_TRUE(Direct({0x2A, 0, 0, 0, 0, 100, 0, 0, 8, 0}, SCSI_IOCTL_DATA_OUT, out, record).ok);
  EXPECT_EQ(Status(record), 0);
  Bytes in(8 * 512, 0);
  // READ(16) of the same range, LBA in bytes 2 to 9 and count in 10 to 13, so the read goes
  // through a different CDB form than the write.
  ASSERT_TRUE(
      Direct({0x88, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 8, 0, 0}, SCSI_IOCTL_DATA_IN, in, record)
          .ok);
  EXPECT_EQ(Status(record), 0);
  EXPECT_EQ(in, out);
}

// The port hands back what Windows hands back: for data in the record,
// sense and data; otherwise the record and its sense area only, so a
// separate output buffer keeps its own bytes where the payload was.
TEST_F(ScsiRouteTest, OnlyDataInComesBackWithItsPayload) {
  constexpr DWORD kBytes = 512;
  constexpr BYTE kUntouched = 0xCC;
  // Rows run in order: the first writes the payload to LBA 7, the second fails past the end, and
  // the third reads LBA 7 back, so reordering the rows breaks the last one.
  struct Case {
    const char* name;
    std::vector<BYTE> cdb;
    BYTE dataIn;
    BYTE status;
    DWORD returned;
    bool payloadBack;
  } cases[] = {
      {"WRITE(10)", {0x2A, 0, 0, 0, 0, 7, 0, 0, 1, 0}, SCSI_IOCTL_DATA_OUT, 0, kDataAt, false},
      {"WRITE(10) beyond the last LBA",
       {0x2A, 0, Byte(kLastLba, 24), Byte(kLastLba, 16), Byte(kLastLba, 8), Byte(kLastLba, 0), 0, 0,
        2, 0},
       SCSI_IOCTL_DATA_OUT,
       2,
       kDataAt,
       false},
      {"READ(10) of what was written",
       {0x28, 0, 0, 0, 0, 7, 0, 0, 1, 0},
       SCSI_IOCTL_DATA_IN,
       0,
       kDataAt + kBytes,
       true},
  };
  Bytes payload(kBytes);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i * 3 + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only data-out rows put the payload in the input; the others send zeros in the data area.
    Bytes in = ScsiBuffered(c.cdb, c.dataIn, kBytes);
    if (c.dataIn == SCSI_IOCTL_DATA_OUT)
      std::copy(payload.begin(), payload.end(), in.begin() + kDataAt);
    // The output buffer starts as 0xCC, so every byte the call does not write keeps 0xCC and shows
    // what the port copied back.
    Bytes out(in.size(), kUntouched);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(disk_->Get(), IOCTL_SCSI_PASS_THROUGH, in.data(),
                                static_cast<DWORD>(in.size()), out.data(),
                                static_cast<DWORD>(out.size()), &returned, nullptr));
    // Writes return kDataAt bytes, the record and sense only; the read returns kDataAt plus its
    // 512 data bytes.
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(Status(out), c.status);
    // A CHECK CONDITION here must carry ILLEGAL REQUEST.
    if (c.status == 2) {
      EXPECT_EQ(SenseKey(out), 0x05);
    }
    const Bytes data(out.begin() + kDataAt, out.end());
    EXPECT_EQ(data, c.payloadBack ? payload : Bytes(kBytes, kUntouched));
  }
}

TEST_F(ScsiRouteTest, WriteBufferThroughDirectDownloadsAndCommitsFirmware) {
  // A 0x100000-byte image with version C2300R50, sent in 16 pieces of 64 KiB.
  const Bytes image =
      test_images::TcrcImage("C2300R50", 0x100000, test_images::kVersionOffsetWithDram);
  const DWORD piece = 64 * 1024;
  Bytes record;
  // WRITE BUFFER mode 0x0E with the buffer offset in CDB bytes 3 to 5 and the piece length in 6 to
  // 8: at = 0x30000 gives 0x03, 0x00, 0x00 and 0x10000 bytes gives 0x01, 0x00, 0x00. The loop
  // expects the image to be a whole number of pieces.
  for (DWORD at = 0; at < image.size(); at += piece) {
    Bytes chunk(image.begin() + at, image.begin() + at + piece);
    ASSERT_TRUE(Direct({0x3B, 0x0E, 0, Byte(at, 16), Byte(at, 8), Byte(at, 0), Byte(piece, 16),
                        Byte(piece, 8), Byte(piece, 0), 0},
                       SCSI_IOCTL_DATA_OUT, chunk, record)
                    .ok);
    ASSERT_EQ(Status(record), 0) << "piece at " << at;
  }
  // Mode 0x0F, with no data and no direction, activates what was downloaded.
  Bytes none;
  ASSERT_TRUE(
      Direct({0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}, SCSI_IOCTL_DATA_UNSPECIFIED, none, record).ok);
  EXPECT_EQ(Status(record), 0);
  // The handle is closed before the power cycle and opened again after it; the INQUIRY revision
  // then reads C230 where it read C120.
  disk_.reset();
  PowerCycleInAnotherProcess();
  disk_ = std::make_unique<Device>(PhysicalDrive(1));
  ASSERT_TRUE(disk_->Valid()) << disk_->OpenError();
  Bytes inquiry = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
  ASSERT_TRUE(Buffered(inquiry).ok);
  EXPECT_EQ(Text(inquiry, kDataAt + 32, 4), "C230");
}

TEST_F(ScsiRouteTest, CommandErrorsComeBackAsSenseData) {
  // Every row expects CHECK CONDITION with ILLEGAL REQUEST, told apart by ASC: 0x20 invalid
  // operation code, 0x24 invalid field in the CDB, 0x21 LBA out of range. The READ past the end
  // asks 2 blocks starting at the last LBA; the oversized READ asks 4 blocks, 2048 bytes, into a
  // 1024-byte buffer.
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
       {0x28, 0, Byte(kLastLba, 24), Byte(kLastLba, 16), Byte(kLastLba, 8), Byte(kLastLba, 0), 0, 0,
        2, 0},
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
    const IoOutcome result = Buffered(request);
    // The IOCTL itself succeeds; the failure shows only in status and sense.
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Status(request), BYTE{0x02});
    // SenseInfoLength goes in as 32 and comes back as the 18 bytes of fixed sense written; 0x70 is
    // current, fixed-format sense.
    EXPECT_EQ(request[offsetof(SCSI_PASS_THROUGH, SenseInfoLength)], 18);  // on return
    EXPECT_EQ(request[kSenseAt], 0x70);
    EXPECT_EQ(SenseKey(request), 0x05);
    EXPECT_EQ(Asc(request), c.asc);
  }
}

TEST_F(ScsiRouteTest, MalformedRecordsFailTheCall) {
  // Each mangle overwrites raw record bytes; in the 64-bit record byte 0 is Length, 6 CdbLength, 7
  // SenseInfoLength, 8 DataIn, 12 DataTransferLength and 32 SenseInfoOffset, and the 36-byte data
  // area makes 4096 too long.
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
         // Sense offset 200 with 32 sense bytes lies past the end of the request.
         Put(b, 32, DWORD{200});
         b[7] = 32;
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes request = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
    c.mangle(request);
    // Copied after mangling: a refused call must leave every byte of the buffer as it was sent.
    const Bytes sent = request;
    const IoOutcome result = Buffered(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(request, sent);
  }
}

}  // namespace
