// DiskOperation: disk numbers, the system disk, partitions and drive letters.
#include <gtest/gtest.h>

#include <ntdddisk.h>

#include "discovery/DiskOperation.h"
#include "discovery_machine.h"

using discovery_test::CountLines;
using discovery_test::Node;

namespace {

// Disk 0 is the system disk. A letter with no volume (Q) and a controller without a disk
// (nvme_empty) both give -1.
TEST(DiskOperation, DiskNumbersByDeviceAndLetter) {
  EXPECT_EQ(DiskOperation::GetSystemDiskNum(), 0);
  EXPECT_EQ(DiskOperation::GetDiskNum(L'D'), 1);
  EXPECT_EQ(DiskOperation::GetDiskNum(L'Q'), -1);
  EXPECT_EQ(DiskOperation::GetDiskNum(Node("nvme_4c21.disk0")), 2);
  EXPECT_EQ(DiskOperation::GetDiskNum(Node("nvme_empty")), -1);
}

TEST(DiskOperation, SystemDiskTest) {
  EXPECT_TRUE(DiskOperation::IsSystemDisk(Node("nvme0.disk0")));
  EXPECT_FALSE(DiskOperation::IsSystemDisk(Node("nvme1.disk0")));
  // A device that cannot be opened is not the system disk.
  EXPECT_FALSE(DiskOperation::IsSystemDisk(Node("nvme_empty")));
}

TEST(DiskOperation, PartitionsAndDriveLetters) {
  // The machine's volume letters are its drives: C:, D: and E:, none other
  // below Z: (the host's root).
  constexpr DWORD kBelowZ = (1u << ('Z' - 'A')) - 1;
  // kBelowZ keeps bits 0 to 24, A: to Y:, which masks out the host's Z:. C:, D: and E: are bits 2,
  // 3 and 4, so the expected value is 0x1C.
  EXPECT_EQ(GetLogicalDrives() & kBelowZ,
            (1u << ('C' - 'A')) | (1u << ('D' - 'A')) | (1u << ('E' - 'A')));
  int disk = -1, partition = -1;
  ASSERT_TRUE(DiskOperation::GetPartitionLocation(L'E', disk, partition));
  EXPECT_EQ(disk, 2);
  EXPECT_EQ(partition, 1);
  int index = -1;
  // The index counts A: as 0. Partition 3 of disk 0 holds C:, index 2, and partition 1 of disk 2
  // holds E:, index 4.
  ASSERT_TRUE(DiskOperation::GetPartitionDriveLetter(0, 3, index));
  EXPECT_EQ(index, 2);
  ASSERT_TRUE(DiskOperation::GetPartitionDriveLetter(2, 1, index));
  EXPECT_EQ(index, 4);

  discovery_test::ClearLog();
  index = -1;
  // Disk 3 has no lettered partition. The call fails and leaves index at -1, yet the scan logs
  // each lettered volume it passes exactly once: C:, D: and E:.
  EXPECT_FALSE(DiskOperation::GetPartitionDriveLetter(3, 1, index));
  EXPECT_EQ(index, -1);
  constexpr const char* kName = "DiskOperation::GetPartitionDriveLetter";
  EXPECT_EQ(
      CountLines(std::string(kName) + " -> driveLetter: C, diskIndex: 0, partitionIndex: 3\n"), 1);
  EXPECT_EQ(
      CountLines(std::string(kName) + " -> driveLetter: D, diskIndex: 1, partitionIndex: 1\n"), 1);
  EXPECT_EQ(
      CountLines(std::string(kName) + " -> driveLetter: E, diskIndex: 2, partitionIndex: 1\n"), 1);
}

TEST(DiskOperation, DriveLayoutCopyIsBounded) {
  HANDLE disk = DiskOperation::OpenDiskByNum(2);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  BYTE layout[5001] = {};
  // A 48-byte request succeeds. The layout starts with the partition style as a DWORD at offset 0,
  // and the partition count as a DWORD at offset 4.
  ASSERT_TRUE(DiskOperation::GetDiskLayout(disk, layout, 48));
  DWORD partitionStyle = 0xFF;
  std::memcpy(&partitionStyle, layout, sizeof(partitionStyle));
  EXPECT_EQ(partitionStyle, 1u);  // PARTITION_STYLE_GPT
  DWORD count = 0;
  std::memcpy(&count, layout + 4, sizeof(count));
  EXPECT_EQ(count, 1u);
  // Asking for 5001 bytes, the whole buffer, is refused rather than filled.
  EXPECT_FALSE(DiskOperation::GetDiskLayout(disk, layout, 5001));
  CloseHandle(disk);
}

TEST(DiskOperation, OpenByNumberAndPath) {
  discovery_test::ClearLog();
  HANDLE disk = DiskOperation::OpenDiskByNum(0);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  CloseHandle(disk);
  EXPECT_EQ(CountLines("DiskOperation::OpenDiskByNum -> disk path: \\\\.\\PhysicalDrive0\n"), 1);
  // PhysicalDrive99 does not exist, and the logged error 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(DiskOperation::OpenDevice(L"\\\\.\\PhysicalDrive99"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CountLines("DiskOperation::OpenDevice -> Open disk Fail, Getlasterror: 2!\n"), 1);
}

}  // namespace
