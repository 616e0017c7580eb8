// The drives' ATA command set as a Windows caller reaches it: ATA
// PASS-THROUGH(16) in IOCTL_SCSI_PASS_THROUGH_DIRECT on the disk. Commands
// whose protocol, direction or length disagrees with what they move are
// refused before they run.
#include <ntddscsi.h>

#include <cstddef>
#include <vector>

#include "sata_machine.h"
#include "sim/machine.h"

namespace sata_test {
namespace {

// The sense buffer follows the record in one block, so SenseInfoOffset can point at it and one
// buffer serves DeviceIoControl as both input and output.
struct Request {
  SCSI_PASS_THROUGH_DIRECT record;
  BYTE sense[32];
};

// Sends one 48-bit ATA command; the SCSI status, or -1 when the request failed.
int SendAta(BYTE command, BYTE protocol, bool toHost, WORD count, ULONGLONG lba,
            std::vector<BYTE>& data, BYTE dataIn) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(kQc1300Disk);
  HANDLE handle =
      CreateFileW(disk->interfacePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // Failing to open the disk is reported as -1, the same as a failed request.
  if (handle == INVALID_HANDLE_VALUE) return -1;
  Request request{};
  request.record.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  request.record.CdbLength = 16;
  request.record.SenseInfoLength = sizeof request.sense;
  // With no data, the direction is unspecified and the buffer is null, whatever dataIn says.
  request.record.DataIn = data.empty() ? SCSI_IOCTL_DATA_UNSPECIFIED : dataIn;
  request.record.DataTransferLength = static_cast<DWORD>(data.size());
  request.record.TimeOutValue = 10;
  request.record.DataBuffer = data.empty() ? nullptr : data.data();
  request.record.SenseInfoOffset = offsetof(Request, sense);
  BYTE* cdb = request.record.Cdb;
  // ATA PASS-THROUGH(16), with the extend bit set for a 48-bit command; the protocol goes in bits
  // 4:1 of byte 1.
  cdb[0] = 0x85;
  cdb[1] = static_cast<BYTE>(protocol << 1 | 1);
  // 0x06 says the length is counted in blocks and carried in the count field, and 0x08 adds the
  // to-host direction.
  cdb[2] = static_cast<BYTE>((toHost ? 0x08 : 0) | 0x06);
  cdb[5] = static_cast<BYTE>(count >> 8);
  cdb[6] = static_cast<BYTE>(count);
  // LBA bits 7:0, 15:8 and 23:16 go to bytes 8, 10 and 12, and bits 31:24 to byte 7. Bytes 9 and
  // 11 stay zero, so bits above 31 are dropped. For example, 0x12345 gives 0x45, 0x23, 0x01 and 0.
  cdb[8] = static_cast<BYTE>(lba);
  cdb[10] = static_cast<BYTE>(lba >> 8);
  cdb[12] = static_cast<BYTE>(lba >> 16);
  cdb[7] = static_cast<BYTE>(lba >> 24);
  // 0x40 sets the LBA bit of the device register.
  cdb[13] = 0x40;
  cdb[14] = command;
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
                                  &request, sizeof request, &returned, nullptr);
  CloseHandle(handle);
  // The SCSI status is 0 on success and 2 (CHECK CONDITION) when the drive refuses.
  return ok ? request.record.ScsiStatus : -1;
}

TEST_F(SataTest, DmaReadAndWriteMoveTheSectorsTheyName) {
  std::vector<BYTE> data(3 * 512);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 11 + 7);
  // Three sectors are written at 0x12345, then two are read from 0x12346; they must equal the
  // written data's last 1024 bytes.
  ASSERT_EQ(SendAta(0x35, 6, false, 3, 0x12345, data, SCSI_IOCTL_DATA_OUT), 0);
  std::vector<BYTE> back(2 * 512);
  ASSERT_EQ(SendAta(0x25, 6, true, 2, 0x12346, back, SCSI_IOCTL_DATA_IN), 0);
  EXPECT_EQ(back, std::vector<BYTE>(data.begin() + 512, data.end()));
}

TEST_F(SataTest, AtaCommandsOfTheWrongShapeAreRefused) {
  struct Case {
    const char* what;
    BYTE command;
    BYTE protocol;
    bool toHost;
    WORD count;
    std::size_t bytes;
    BYTE dataIn;
  } cases[] = {
      {"identify without data-in", 0xEC, 5, false, 1, 512, SCSI_IOCTL_DATA_OUT},
      {"identify of 256 bytes", 0xEC, 4, true, 1, 256, SCSI_IOCTL_DATA_IN},
      {"read shorter than its count", 0x25, 6, true, 4, 3 * 512, SCSI_IOCTL_DATA_IN},
      {"write as a read", 0x35, 6, true, 1, 512, SCSI_IOCTL_DATA_IN},
      {"vendor read of no whole dword", 0xFA, 4, true, 4, 6, SCSI_IOCTL_DATA_IN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Marking before each case makes AtaRequests hold only that case's request.
    Mark();
    std::vector<BYTE> data(c.bytes);
    // Each case is refused with CHECK CONDITION, and exactly one request is logged with its sense.
    EXPECT_EQ(SendAta(c.command, c.protocol, c.toHost, c.count, 0, data, c.dataIn), 2);
    const auto requests = AtaRequests(kQc1300Disk);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["sense_key"], 5);  // ILLEGAL REQUEST
    EXPECT_EQ(requests[0]["asc"], 0x24);     // INVALID FIELD IN CDB
  }
}

}  // namespace
}  // namespace sata_test
