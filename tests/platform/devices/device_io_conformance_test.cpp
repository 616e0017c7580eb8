// CreateFileW on the device namespace and DeviceIoControl on the generic
// storage answers of disks, volumes and storage ports.
#include <ntddscsi.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_manager_fixture.h"

namespace {

using sim_test::DeviceManagerTest;

// Stored with SetLastError before a call, so a matching error code afterwards proves the call
// itself set it.
constexpr DWORD kSentinel = 0xDEADBEEF;

// Opens an existing name with read/write access and full sharing by default; callers pass narrower
// access or share modes to test conflicts.
HANDLE Open(const std::wstring& path, DWORD access = GENERIC_READ | GENERIC_WRITE,
            DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

class DeviceIoTest : public DeviceManagerTest {
 protected:
  // Returns the path of the first interface of the node whose device key matches, or an empty
  // string when that node has no interface.
  std::wstring DiskPath(const std::string& key) {
    for (const auto& iface : Tree().Find(KeyNode(key))->interfaces) return iface.path;
    return {};
  }
};

// An exclusive endpoint for driver links.
struct ControlDevice : sim::Endpoint {
  std::string TraceName() const override { return "control"; }
  // Answers every request with success.
  sim::IoResult Handle(const sim::IoRequest&) override { return {TRUE, 0, 0, {}}; }
  // Not shareable, so a second open of the link fails with ERROR_ACCESS_DENIED even when it asks
  // for full sharing.
  bool Shareable() const override { return false; }
};

TEST_F(DeviceIoTest, NamesReachTheirDevices) {
  // The disk's interface path in upper case checks that names match without regard to case.
  std::wstring upperPath = DiskPath("nvme1.disk0");
  for (auto& c : upperPath) c = static_cast<wchar_t>(std::towupper(c));
  // Each name comes with the disk and partition numbers it must report; the drive names report
  // partition 0, the volume letters the partition of their volume.
  struct Case {
    std::wstring path;
    DWORD disk;
    DWORD partition;
  } cases[] = {
      {L"\\\\.\\PhysicalDrive1", 1, 0},
      {L"\\\\.\\physicaldrive0", 0, 0},
      {L"\\\\.\\D:", 1, 1},
      {L"\\\\.\\c:", 0, 3},
      {upperPath, 1, 0},
  };
  for (const Case& c : cases) {
    // Narrows each wide character for the trace; the paths here are ASCII.
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    HANDLE h = Open(c.path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                sizeof(number), &returned, nullptr));
    EXPECT_EQ(returned, sizeof(number));
    EXPECT_EQ(number.DeviceType, static_cast<DWORD>(FILE_DEVICE_DISK));
    EXPECT_EQ(number.DeviceNumber, c.disk);
    EXPECT_EQ(number.PartitionNumber, c.partition);
    EXPECT_TRUE(CloseHandle(h));
  }
}

TEST_F(DeviceIoTest, UnknownNamesAreNotFound) {
  // A drive number out of range, a non-numeric one, an unused letter, an unknown port, an unknown
  // link name and an interface path of no device must all fail the same way.
  for (const wchar_t* path :
       {L"\\\\.\\PhysicalDrive9", L"\\\\.\\PhysicalDriveX", L"\\\\.\\Q:", L"\\\\.\\Scsi7:",
        L"\\\\.\\NoSuchDriver",
        L"\\\\?\\scsi#disk&ven_none#0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"}) {
    // Identifies the case by the length of its path.
    SCOPED_TRACE(std::wstring(path).size());
    SetLastError(kSentinel);
    EXPECT_EQ(Open(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

TEST_F(DeviceIoTest, SharingAndExclusiveOpens) {
  // Share mode 0 makes this open exclusive: a later open with data access is refused, one with
  // access 0 gets through, and closing this handle frees the drive again.
  HANDLE first = Open(L"\\\\.\\PhysicalDrive1", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  SetLastError(kSentinel);
  EXPECT_EQ(Open(L"\\\\.\\PhysicalDrive1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE query = Open(L"\\\\.\\PhysicalDrive1", 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(query, INVALID_HANDLE_VALUE) << "an open without data access does not conflict";
  CloseHandle(query);
  CloseHandle(first);
  HANDLE again = Open(L"\\\\.\\PhysicalDrive1");
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing releases the share";
  CloseHandle(again);

  // The link is registered as TestCtl and opened as testctl, so link names also match without
  // regard to case.
  sim::RegisterDeviceLink(L"TestCtl", std::make_shared<ControlDevice>());
  HANDLE control = Open(L"\\\\.\\testctl");
  ASSERT_NE(control, INVALID_HANDLE_VALUE);
  SetLastError(kSentinel);
  EXPECT_EQ(Open(L"\\\\.\\TestCtl"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(control);
  // Removes the link so that it does not stay registered after this test.
  sim::UnregisterDeviceLink(L"TestCtl");
}

TEST_F(DeviceIoTest, DeviceIoControlValidatesHandleThenBuffers) {
  HANDLE h = Open(L"\\\\.\\PhysicalDrive1");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = kSentinel;
  // Each case breaks one output argument on a handle that is still open: a record one byte short,
  // a null buffer with a non-zero size, and no byte count with no OVERLAPPED.
  struct Case {
    const char* name;
    DWORD outSize;
    void* out;
    DWORD* returned;
    DWORD error;
  } cases[] = {
      {"record too small", sizeof(number) - 1, &number, &returned, ERROR_INSUFFICIENT_BUFFER},
      {"size without buffer", sizeof(number), nullptr, &returned, ERROR_NOACCESS},
      {"no byte count", sizeof(number), &number, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for every case, so each expected code comes from that case's own call.
    SetLastError(kSentinel);
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, c.out, c.outSize,
                                 c.returned, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // h keeps its value after closing, so the next call shows that a closed handle is refused with
  // ERROR_INVALID_HANDLE even with valid buffers.
  ASSERT_TRUE(CloseHandle(h));
  SetLastError(kSentinel);
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                               sizeof(number), &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DeviceIoTest, WriteCodesNeedWriteAccess) {
  // Read access only: deleting the layout changes the disk, so that request is refused for lack of
  // write access.
  HANDLE h = Open(L"\\\\.\\PhysicalDrive1", GENERIC_READ);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  SetLastError(kSentinel);
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_DISK_DELETE_DRIVE_LAYOUT, nullptr, 0, nullptr, 0, &returned,
                               nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

TEST_F(DeviceIoTest, ScsiAddressAndAdapterTransferLength) {
  HANDLE disk = Open(L"\\\\.\\PhysicalDrive1");
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  SCSI_ADDRESS address{};
  DWORD returned = 0;
  // The answer carries the disk's port number, used below to build the port's own name.
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof(address),
                              &returned, nullptr));
  EXPECT_EQ(address.Length, sizeof(address));
  CloseHandle(disk);

  // For PortNumber 2 the name is \\.\Scsi2:; the port, not the disk, answers the adapter query.
  HANDLE port = Open(L"\\\\.\\Scsi" + std::to_wstring(address.PortNumber) + L":");
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAdapterProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ADAPTER_DESCRIPTOR adapter{};
  ASSERT_TRUE(DeviceIoControl(port, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &adapter,
                              sizeof(adapter), &returned, nullptr));
  EXPECT_EQ(returned, sizeof(adapter));
  EXPECT_EQ(adapter.Size, sizeof(adapter));
  EXPECT_GT(adapter.MaximumTransferLength, 0u);
  EXPECT_EQ(adapter.BusType, BusTypeNvme);
  CloseHandle(port);
}

TEST_F(DeviceIoTest, DeviceDescriptorHeaderOnlyAnswer) {
  HANDLE disk = Open(L"\\\\.\\PhysicalDrive1");
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  // Asking with only the 8-byte header returns just the header, whose Size gives the length of the
  // full answer.
  STORAGE_DESCRIPTOR_HEADER header{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &header,
                              sizeof(header), &returned, nullptr));
  EXPECT_EQ(returned, sizeof(header));
  // The full answer must be larger than the descriptor's fixed fields, leaving room for the
  // strings its offsets point at.
  ASSERT_GT(header.Size, sizeof(STORAGE_DEVICE_DESCRIPTOR) - 4);
  std::vector<BYTE> full(header.Size);
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query),
                              full.data(), header.Size, &returned, nullptr));
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(full.data());
  EXPECT_EQ(descriptor->BusType, BusTypeNvme);
  ASSERT_NE(descriptor->ProductIdOffset, 0u);
  // ProductIdOffset counts bytes from the start of the buffer to a null-terminated string.
  EXPECT_GT(std::strlen(reinterpret_cast<const char*>(full.data() + descriptor->ProductIdOffset)),
            0u);
  SetLastError(kSentinel);
  // Four bytes is less than the header itself.
  EXPECT_FALSE(DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &header,
                               4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(disk);
}

TEST_F(DeviceIoTest, DriveLayoutThenDeleteAndUpdateRemovesTheVolume) {
  HANDLE disk = Open(L"\\\\.\\PhysicalDrive1");
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  std::vector<BYTE> layout(5000);
  DWORD returned = 0;
  SetLastError(kSentinel);
  // 48 bytes is just the header before PartitionEntry, so a layout with any partition cannot fit.
  EXPECT_FALSE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.data(), 48,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.data(), 5000,
                              &returned, nullptr));
  const auto* info = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(layout.data());
  ASSERT_GE(info->PartitionCount, 1u);
  // The byte count covers the header plus one PARTITION_INFORMATION_EX per partition: with one
  // partition, 48 + 144 = 192.
  EXPECT_EQ(returned, offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) +
                          info->PartitionCount * sizeof(PARTITION_INFORMATION_EX));
  EXPECT_EQ(info->PartitionEntry[0].PartitionNumber, 1u);

  // The volume is opened before the layout is deleted, to show what a handle that already exists
  // sees afterwards.
  HANDLE volume = Open(L"\\\\.\\D:");
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_DELETE_DRIVE_LAYOUT, nullptr, 0, nullptr, 0,
                              &returned, nullptr));
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned,
                              nullptr));
  // info still points into layout, so this third call refreshes what it reads.
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.data(), 5000,
                              &returned, nullptr));
  EXPECT_EQ(info->PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_RAW));
  EXPECT_EQ(info->PartitionCount, 0u);

  STORAGE_DEVICE_NUMBER number{};
  SetLastError(kSentinel);
  // The handle opened before the delete now fails with ERROR_DEVICE_NOT_CONNECTED, while a new
  // open of D: finds no volume at all.
  EXPECT_FALSE(DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                               sizeof(number), &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  SetLastError(kSentinel);
  EXPECT_EQ(Open(L"\\\\.\\D:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  CloseHandle(volume);
  CloseHandle(disk);
}

TEST_F(DeviceIoTest, CacheInformationRoundTrip) {
  HANDLE disk = Open(L"\\\\.\\PhysicalDrive1");
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  DISK_CACHE_INFORMATION cache{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_GET_CACHE_INFORMATION, nullptr, 0, &cache,
                              sizeof(cache), &returned, nullptr));
  // 24 bytes is the whole DISK_CACHE_INFORMATION.
  EXPECT_EQ(returned, 24u);
  EXPECT_TRUE(cache.WriteCacheEnabled);
  // The change lasts only for this test, because the fixture builds its machine anew for each
  // test.
  cache.WriteCacheEnabled = FALSE;
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_SET_CACHE_INFORMATION, &cache, sizeof(cache),
                              nullptr, 0, &returned, nullptr));
  DISK_CACHE_INFORMATION after{};
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_GET_CACHE_INFORMATION, nullptr, 0, &after,
                              sizeof(after), &returned, nullptr));
  EXPECT_FALSE(after.WriteCacheEnabled);
  SetLastError(kSentinel);
  // An input of 10 bytes, short of the full structure, is rejected with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(DeviceIoControl(disk, IOCTL_DISK_SET_CACHE_INFORMATION, &cache, 10, nullptr, 0,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(disk);
}

TEST_F(DeviceIoTest, HandleOfADeviceThatLeftFails) {
  HANDLE disk = Open(L"\\\\.\\PhysicalDrive1");
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  // The disk is due to leave at once and comes back only after 3,600,000 ms, an hour, so it is
  // still absent when the handle is used below.
  sim::ScheduleDeviceRestart(Machine(), KeyNode("nvme1.disk0"), 0, 3'600'000);
  DEVINST child = 0;
  (void)CM_Get_Child(&child, KeyNode("nvme1"), 0);  // any device-manager call applies the removal
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  SetLastError(kSentinel);
  EXPECT_FALSE(DeviceIoControl(disk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                               sizeof(number), &returned, nullptr));
  // The handle outlives its device: calls on it fail with ERROR_DEVICE_NOT_CONNECTED, not
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  CloseHandle(disk);
}

}  // namespace
