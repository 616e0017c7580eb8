// SetupAPI against the simulated device manager: each case starts from a
// sentinel last error and checks the result and the error Windows gives.
#include <cstring>
#include <string>
#include <vector>

#include "device_manager_fixture.h"

namespace {

using sim_test::DeviceManagerTest;
using sim_test::FindMember;
using sim_test::kTestInterface;

// Loaded into the last error before each call and into out-parameters before they are passed, so a
// call that leaves them untouched is detectable; the case tables use it as the expected
// "untouched" value.
constexpr DWORD kSentinel = 0xDEADBEEF;

// Each test gets set_, a set of every present device across all classes, and widgetData_, the
// member record for Widget() found through FindMember; TearDown destroys only set_, so tests that
// open their own sets destroy them themselves.
class SetupApiTest : public DeviceManagerTest {
 protected:
  void SetUp() override {
    DeviceManagerTest::SetUp();
    // A null class GUID is accepted only with DIGCF_ALLCLASSES; without it the call fails with
    // ERROR_INVALID_PARAMETER, as ClassDevsRefusesBadCombinations checks.
    set_ = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(set_, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(FindMember(set_, Widget(), widgetData_));
  }
  void TearDown() override {
    // EXPECT rather than ASSERT so the base TearDown still runs if the destroy fails.
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set_));
    DeviceManagerTest::TearDown();
  }
  HDEVINFO set_ = INVALID_HANDLE_VALUE;
  SP_DEVINFO_DATA widgetData_{};
};

TEST_F(SetupApiTest, PropertySizeNegotiation) {
  // In UTF-16 that is 6 * 2 = 12 bytes.
  constexpr DWORD kAlphaBytes = 6 * sizeof(WCHAR);           // "Alpha" and its NUL
  // "A"+NUL is 2 characters, "BC"+NUL is 3, and the closing NUL is 1: 6 characters, or 12 bytes.
  constexpr DWORD kListBytes = (2 + 3 + 1) * sizeof(WCHAR);  // "A\0BC\0\0"
  // The type and required fields are the expected out values; kSentinel there means the call must
  // not write that out-parameter.
  struct Case {
    const char* name;
    DWORD property;
    bool withBuffer;
    DWORD bufferSize;
    BOOL result;
    DWORD error;
    DWORD type;
    DWORD required;
  } cases[] = {
      {"null buffer", SPDRP_DEVICEDESC, false, 0, FALSE, ERROR_INSUFFICIENT_BUFFER, REG_SZ,
       kAlphaBytes},
      {"one byte short", SPDRP_DEVICEDESC, true, kAlphaBytes - 1, FALSE, ERROR_INSUFFICIENT_BUFFER,
       REG_SZ, kAlphaBytes},
      {"exact", SPDRP_DEVICEDESC, true, kAlphaBytes, TRUE, kSentinel, REG_SZ, kAlphaBytes},
      {"multi-string exact", SPDRP_HARDWAREID, true, kListBytes, TRUE, kSentinel, REG_MULTI_SZ,
       kListBytes},
      {"multi-string short of its final NUL", SPDRP_HARDWAREID, true, kListBytes - sizeof(WCHAR),
       FALSE, ERROR_INSUFFICIENT_BUFFER, REG_MULTI_SZ, kListBytes},
      {"dword", SPDRP_ADDRESS, true, 4, TRUE, kSentinel, REG_DWORD, 4},
      {"missing property", SPDRP_SERVICE, true, 64, FALSE, ERROR_INVALID_DATA, kSentinel,
       kSentinel},
      {"unknown property", SPDRP_MAXIMUM_PROPERTY, true, 64, FALSE, ERROR_INVALID_REG_PROPERTY,
       kSentinel, kSentinel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight spare bytes past bufferSize keep an overrun inside owned memory, and the 0xCC fill
    // lets the check below see whether the start was written.
    std::vector<BYTE> buffer(c.bufferSize + 8, 0xCC);
    DWORD type = kSentinel;
    DWORD required = kSentinel;
    // The success cases expect kSentinel here, so a successful read must leave the last error
    // unchanged.
    SetLastError(kSentinel);
    const BOOL result = SetupDiGetDeviceRegistryPropertyW(set_, &widgetData_, c.property, &type,
                                                          c.withBuffer ? buffer.data() : nullptr,
                                                          c.bufferSize, &required);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(required, c.required);
    // A refused read must not copy a partial value; only the first byte is checked.
    if (c.withBuffer && !result) {
      EXPECT_EQ(buffer[0], 0xCC) << "a refused read writes nothing";
    }
  }
}

// The 32-byte buffer is larger than the list, yet required reports the list's 12 bytes. The 0xFF
// fill shows that the bytes copied are exactly the two strings and the extra closing NUL. A null
// type pointer is accepted.
TEST_F(SetupApiTest, MultiStringLayoutEndsWithTwoNuls) {
  WCHAR text[16];
  std::memset(text, 0xFF, sizeof(text));
  DWORD required = 0;
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set_, &widgetData_, SPDRP_HARDWAREID, nullptr,
                                                reinterpret_cast<PBYTE>(text), sizeof(text),
                                                &required));
  const WCHAR expected[] = {L'A', 0, L'B', L'C', 0, 0};
  ASSERT_EQ(required, sizeof(expected));
  EXPECT_EQ(std::memcmp(text, expected, sizeof(expected)), 0);
}

// Each case breaks one argument and keeps the others valid; the type and required pointers are
// null throughout, which the call accepts.
TEST_F(SetupApiTest, ParameterErrorsComeInWindowsOrder) {
  SP_DEVINFO_DATA wrongSize = widgetData_;
  // A record four bytes short gives ERROR_INVALID_USER_BUFFER, not ERROR_INVALID_PARAMETER.
  wrongSize.cbSize = sizeof(SP_DEVINFO_DATA) - 4;
  SP_DEVINFO_DATA stranger = widgetData_;
  // A copy of a real record whose DevInst the case expects to match no member of set_.
  stranger.DevInst = 0x7FFF;
  BYTE buffer[64];
  struct Case {
    const char* name;
    HDEVINFO set;
    SP_DEVINFO_DATA* data;
    PBYTE buffer;
    DWORD size;
    DWORD error;
  } cases[] = {
      {"unknown set", reinterpret_cast<HDEVINFO>(0x1234), &widgetData_, buffer, 64,
       ERROR_INVALID_HANDLE},
      {"destroyed-style handle", INVALID_HANDLE_VALUE, &widgetData_, buffer, 64,
       ERROR_INVALID_HANDLE},
      {"no device record", set_, nullptr, buffer, 64, ERROR_INVALID_PARAMETER},
      {"record size", set_, &wrongSize, buffer, 64, ERROR_INVALID_USER_BUFFER},
      {"device not in the set", set_, &stranger, buffer, 64, ERROR_INVALID_PARAMETER},
      {"size without buffer", set_, &widgetData_, nullptr, 64, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kSentinel);
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(c.set, c.data, SPDRP_DEVICEDESC, nullptr,
                                                   c.buffer, c.size, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(SetupApiTest, EnumerationFollowsTheTreeAndEndsWithNoMoreItems) {
  // The set lists the tree's present devices in the tree's order, without the root.
  std::vector<DWORD> expected = Tree().PresentInOrder();
  expected.erase(expected.begin());  // the root is not a member
  std::vector<DWORD> seen;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  // The loop stops at the first failure, so the error check below tells a normal end from any
  // other failure.
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set_, i, &data); ++i) seen.push_back(data.DevInst);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(seen, expected);

  // Index 0 exists, so only the record's size can cause the refusal.
  data.cbSize = 6;
  SetLastError(kSentinel);
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set_, 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
}

TEST_F(SetupApiTest, ClassDevsRefusesBadCombinations) {
  // The disk's instance ID, passed below as an enumerator filter.
  const std::wstring diskId = Tree().Find(KeyNode("nvme1.disk0"))->instanceId;
  struct Case {
    const char* name;
    const GUID* guid;
    const wchar_t* enumerator;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {"no class without ALLCLASSES", nullptr, nullptr, DIGCF_PRESENT, ERROR_INVALID_PARAMETER},
      {"instance ID without DEVICEINTERFACE", nullptr, diskId.c_str(),
       DIGCF_PRESENT | DIGCF_ALLCLASSES, ERROR_INVALID_DATA},
      {"unknown instance ID", &GUID_DEVINTERFACE_DISK, L"SCSI\\DISK&VEN_NONE\\0",
       DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, ERROR_NO_SUCH_DEVINST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kSentinel);
    EXPECT_EQ(SetupDiGetClassDevsW(c.guid, c.enumerator, nullptr, c.flags), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// The set of one device by its instance ID, walked the way the device
// library reads an interface path.
TEST_F(SetupApiTest, InterfacePathOfOneDeviceWithDetailSizeNegotiation) {
  const std::wstring widgetId = Tree().Find(Widget())->instanceId;
  // An instance ID is accepted as the enumerator only together with DIGCF_DEVICEINTERFACE, and it
  // narrows the set to that one device; index 1 below must fail.
  HDEVINFO own = SetupDiGetClassDevsW(&kTestInterface, widgetId.c_str(), nullptr,
                                      DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA member{};
  member.cbSize = sizeof(member);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(own, 0, &member));
  EXPECT_EQ(member.DevInst, Widget());
  EXPECT_FALSE(SetupDiEnumDeviceInfo(own, 1, &member));

  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof(iface);
  // With a null device record, interfaces are enumerated across the whole set.
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(own, nullptr, &kTestInterface, 0, &iface));
  EXPECT_EQ(iface.Flags, static_cast<DWORD>(SPINT_ACTIVE));

  const std::wstring path = L"\\\\?\\test#widget#1&2abc#first";
  // DevicePath follows the DWORD cbSize, so its offset is 4; the path is 28 characters plus a NUL,
  // 29 * 2 = 58 bytes, so needed is 62.
  const DWORD needed =
      offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR);
  DWORD required = kSentinel;
  SetLastError(kSentinel);
  // The size query passes no buffer and size 0; it fails with ERROR_INSUFFICIENT_BUFFER and still
  // fills required.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(own, &iface, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(required, needed);

  std::vector<BYTE> buffer(needed);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  // cbSize must be sizeof the structure; the buffer's real size travels separately as the fourth
  // argument.
  for (DWORD wrong : {DWORD{6}, DWORD{needed}}) {
    detail->cbSize = wrong;  // the 32-bit size, or the buffer's: both refused
    SetLastError(kSentinel);
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(own, &iface, detail, needed, &required, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  }
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  SetLastError(kSentinel);
  // With cbSize correct, a buffer one WCHAR short (60 bytes) is refused with
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(own, &iface, detail, needed - sizeof(WCHAR),
                                                &required, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SP_DEVINFO_DATA owner{};
  owner.cbSize = sizeof(owner);
  // The optional owner record receives the device that exposes the interface.
  ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(own, &iface, detail, needed, &required, &owner));
  EXPECT_EQ(std::wstring(detail->DevicePath), path);
  EXPECT_EQ(owner.DevInst, Widget());

  // The widget exposes a second interface of this class at index 1; index 2 ends the list.
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(own, &member, &kTestInterface, 1, &iface));
  SetLastError(kSentinel);
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(own, &member, &kTestInterface, 2, &iface));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  // A class with no interfaces in this set ends with ERROR_NO_MORE_ITEMS rather than a different
  // error.
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(own, nullptr, &GUID_DEVINTERFACE_DISK, 0, &iface));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(own));
  SetLastError(kSentinel);
  // A destroyed handle is not reusable; a second destroy fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(own));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SetupApiTest, DiskInterfaceSetListsPresentDisksInOrder) {
  // Without DIGCF_ALLCLASSES, only devices exposing the disk interface are members, listed in tree
  // order.
  HDEVINFO disks = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(disks, INVALID_HANDLE_VALUE);
  std::vector<DWORD> seen;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(disks, i, &data); ++i) seen.push_back(data.DevInst);
  EXPECT_EQ(seen, (std::vector<DWORD>{KeyNode("nvme0.disk0"), KeyNode("nvme1.disk0")}));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(disks));
}

TEST_F(SetupApiTest, CompatibleDriverList) {
  SP_DRVINFO_DATA_V2_W info{};
  info.cbSize = sizeof(info);
  SetLastError(kSentinel);
  // Before SetupDiBuildDriverInfoList, the list reads as empty instead of failing with a different
  // error.
  EXPECT_FALSE(SetupDiEnumDriverInfoW(set_, &widgetData_, SPDIT_COMPATDRIVER, 0, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS)) << "list not built yet";

  ASSERT_TRUE(SetupDiBuildDriverInfoList(set_, &widgetData_, SPDIT_COMPATDRIVER));
  // A cbSize larger than the structure is refused too, not only a smaller one.
  info.cbSize = sizeof(info) + 4;
  SetLastError(kSentinel);
  EXPECT_FALSE(SetupDiEnumDriverInfoW(set_, &widgetData_, SPDIT_COMPATDRIVER, 0, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

  info.cbSize = sizeof(info);
  ASSERT_TRUE(SetupDiEnumDriverInfoW(set_, &widgetData_, SPDIT_COMPATDRIVER, 0, &info));
  EXPECT_EQ(std::wstring(info.Description), L"Widget driver");
  EXPECT_EQ(std::wstring(info.MfgName), L"Maker");
  EXPECT_EQ(std::wstring(info.ProviderName), L"Provider");
  EXPECT_EQ(info.DriverVersion, 0x000A000049E50001ull);
  EXPECT_EQ(info.DriverDate.dwHighDateTime, 0x01D75B2Au);
  SetLastError(kSentinel);
  EXPECT_FALSE(SetupDiEnumDriverInfoW(set_, &widgetData_, SPDIT_COMPATDRIVER, 1, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(SetupDiDestroyDriverInfoList(set_, &widgetData_, SPDIT_COMPATDRIVER));
  // Once destroyed, the list reads as unbuilt again.
  EXPECT_FALSE(SetupDiEnumDriverInfoW(set_, &widgetData_, SPDIT_COMPATDRIVER, 0, &info));
}

// A set holds what its query found when it was taken; sets taken later of
// the same tree share that, but not what a caller attaches to a member, and
// a set taken after the tree changed finds the change.
TEST_F(SetupApiTest, SetsKeepWhatTheyFoundAndEachItsOwnAttachments) {
  HDEVINFO again =
      SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA widget{};
  ASSERT_TRUE(FindMember(again, Widget(), widget));
  // The driver list is built on set_'s record, so the matching record in `again` must still see no
  // list.
  ASSERT_TRUE(SetupDiBuildDriverInfoList(set_, &widgetData_, SPDIT_COMPATDRIVER));
  SP_DRVINFO_DATA_V2_W info{};
  info.cbSize = sizeof(info);
  SetLastError(kSentinel);
  EXPECT_FALSE(SetupDiEnumDriverInfoW(again, &widget, SPDIT_COMPATDRIVER, 0, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS)) << "built on the other set";
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(again));

  const DWORD disk = KeyNode("nvme1.disk0");
  ASSERT_TRUE(sim::SetDeviceEnabled(Machine(), KeyNode("nvme1"), false));  // its disk leaves
  SP_DEVINFO_DATA data{};
  // set_ still holds the disk after the device left the tree.
  EXPECT_TRUE(FindMember(set_, disk, data)) << "taken before the change";
  HDEVINFO after =
      SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  ASSERT_NE(after, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindMember(after, disk, data));
  // The new set lacks only the departed disk; other devices stay.
  EXPECT_TRUE(FindMember(after, Widget(), data));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(after));
}

}  // namespace
