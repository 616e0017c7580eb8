// The proxy driver's device as user mode meets it: one open at a time, only
// for an elevated process, and every request checked before the driver maps
// memory or calls the HAL.
#include <windows.h>

#include <cstring>

#include "discovery/ProxyDriverClient.h"
#include "proxy_machine.h"

namespace proxy_test {
namespace {

// DriverDevice installs the driver before each test. Open asks for read and write with share mode
// 0, which the driver treats as one holder at a time.
class DriverDevice : public ProxyDriverTest {
 protected:
  void SetUp() override {
    ProxyDriverTest::SetUp();
    ASSERT_EQ(QrxPpxInit(), 1);
  }
  static HANDLE Open() {
    return CreateFileW(L"\\\\.\\QrxPpx", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  }
};

// RequestCase is one table row: the control code and request fields to send, the byte counts
// handed to DeviceIoControl, and the last error expected.
struct RequestCase {
  const char* name;
  DWORD code;
  ULONGLONG bar;
  // offset is signed so a row can send -1.
  int bus, device, function, offset;
  DWORD inSize;
  DWORD outSize;
  DWORD error;  // 0: the request succeeds
};

// DriverChecks runs each RequestCase from the table below against a freshly opened device.
class DriverChecks : public DriverDevice, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(DriverChecks, RefusesWhatNamesNoFunctionOrRange) {
  const RequestCase& c = GetParam();
  HANDLE device = Open();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  ProxyIoRequest request;
  // Zeroing the whole request keeps every field the row does not set, and any padding, at 0.
  std::memset(&request, 0, sizeof request);
  request.bar = c.bar;
  request.busNum = c.bus;
  request.devNum = c.device;
  request.funNum = c.function;
  request.addOffset = c.offset;
  BYTE out[4096] = {};
  // returned starts nonzero so both branches prove DeviceIoControl wrote it: a success must report
  // outSize bytes, and a refusal must report 0.
  DWORD returned = 0xDEAD;
  SetLastError(0xDEADBEEF);
  const BOOL ok = DeviceIoControl(device, c.code, &request, c.inSize,
                                  c.outSize == 0 ? nullptr : out, c.outSize, &returned, nullptr);
  if (c.error == 0) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(returned, c.outSize);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(returned, 0u);
  }
  CloseHandle(device);
}

// kEcam is the ECAM base used by the rows; kNone, all ones, is the base sent with HAL requests.
constexpr ULONGLONG kEcam = 0xE0000000ULL;
constexpr ULONGLONG kNone = ~0ULL;

// Each test is named after its row. ECAM gives each function 4096 bytes, so offset 0xFFC with 4
// bytes ends at 0xFFF and passes, while 0xFFD runs one past. Through the HAL, 0xFF allows 1 byte
// but not 2. Bus 9 has no function for the HAL, so the request fails with ERROR_GEN_FAILURE
// instead of a parameter error.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverChecks,
    ::testing::Values(
        RequestCase{"EcamLastFourBytes", IOCTL_GETPCIECONSPACE, kEcam, 2, 0, 0, 0xFFC, 24, 4, 0},
        RequestCase{"EcamPastTheSpace", IOCTL_GETPCIECONSPACE, kEcam, 2, 0, 0, 0xFFD, 24, 4, 87},
        RequestCase{"EcamShortInput", IOCTL_GETPCIECONSPACE, kEcam, 2, 0, 0, 0, 8, 4, 87},
        RequestCase{"EcamNoOutput", IOCTL_GETPCIECONSPACE, kEcam, 2, 0, 0, 0, 24, 0, 87},
        RequestCase{"BusAbove255", IOCTL_GETPCIECONSPACE, kEcam, 256, 0, 0, 0, 24, 4, 87},
        RequestCase{"DeviceAbove31", IOCTL_GETPCIECONSPACE_XP, kNone, 0, 32, 0, 0, 24, 4, 87},
        RequestCase{"FunctionAbove7", IOCTL_GETPCIECONSPACE_XP, kNone, 0, 0, 8, 0, 24, 4, 87},
        RequestCase{"NegativeOffset", IOCTL_GETPCIECONSPACE_XP, kNone, 2, 0, 0, -1, 24, 4, 87},
        RequestCase{"HalLastByte", IOCTL_GETPCIECONSPACE_XP, kNone, 2, 0, 0, 0xFF, 24, 1, 0},
        RequestCase{"HalPastConventionalSpace", IOCTL_GETPCIECONSPACE_XP, kNone, 2, 0, 0, 0xFF, 24,
                    2, 87},
        RequestCase{"HalNoSuchFunction", IOCTL_GETPCIECONSPACE_XP, kNone, 9, 0, 0, 0, 24, 4,
                    ERROR_GEN_FAILURE},
        RequestCase{"WriteWithReadInput", IOCTL_SETPCIECONSPACE_XP, kNone, 2, 0, 0, 0x60, 24, 0,
                    87},
        RequestCase{"WriteOutsideEcamSpace", IOCTL_SETPCIECONSPACE, kEcam, 2, 0, 0, 4096, 32, 0,
                    87},
        RequestCase{"MemoryReadWithoutOutput", IOCTL_GETHWDATA, 0x1000, 0, 0, 0, 0, 24, 0, 87},
        RequestCase{"MemoryWriteShortInput", IOCTL_SETHWDATA_ONEBYTE, 0x1000, 0, 0, 0, 0, 24, 0,
                    87},
        RequestCase{"UnknownCode", 0x222018, kEcam, 0, 0, 0, 0, 32, 0, ERROR_INVALID_VARIANT}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DriverDevice, EcamSlotAndAddressFollowBusDeviceFunction) {
  // Device 2, function 1 on bus 0 holds nothing: ECAM reads all ones there,
  // the HAL reads nothing and fails.
  HANDLE device = Open();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  ProxyIoRequest request;
  std::memset(&request, 0, sizeof request);
  request.bar = kEcam;
  request.devNum = 2;
  request.funNum = 1;
  BYTE out[4] = {};
  DWORD returned = 0;
  ASSERT_TRUE(
      DeviceIoControl(device, IOCTL_GETPCIECONSPACE, &request, 24, out, 4, &returned, nullptr));
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(4, 0xFF));
  // The slot address adds device << 15 and function << 12: 0xE0000000 + 0x10000 + 0x1000 =
  // 0xE0011000.
  EXPECT_EQ(CountLine("phyAdd:  0xE0011000\n"), 1);
  CloseHandle(device);
}

// ReadFile fills the whole buffer with 0xAA and reports all 16 bytes. WriteFile succeeds but
// reports 0 bytes written.
TEST_F(DriverDevice, ReadsGiveAaAndWritesDoNothing) {
  HANDLE device = Open();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  BYTE bytes[16] = {};
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(device, bytes, sizeof bytes, &done, nullptr));
  EXPECT_EQ(done, 16u);
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 16), std::vector<BYTE>(16, 0xAA));
  ASSERT_TRUE(WriteFile(device, bytes, 5, &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(CountLine("Enter QrxPpxRead\n"), 1);
  CloseHandle(device);
}

// While the first handle is open a second open is denied with ERROR_ACCESS_DENIED; once it is
// closed the device opens again.
TEST_F(DriverDevice, OneHandleAtATime) {
  HANDLE first = Open();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(first);
  HANDLE again = Open();
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(DriverDevice, OnlyAnElevatedProcessOpensTheDevice) {
  // Without elevation the open fails with ERROR_ACCESS_DENIED, and the client logs that failure as
  // code 5.
  ChangeFacts([](platform::machine::OsFacts& facts) { facts.elevated = false; });
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  BYTE byte = 0;
  EXPECT_FALSE(QrxPpxReadHwData(0x1000, 0, 1, &byte, nullptr));
  EXPECT_EQ(CountLine("Create proxy device failed, error code: 5 !\n"), 1);
}

TEST_F(DriverDevice, ANonElevatedProcessCannotInstall) {
  // The driver is uninstalled first so init must go through a full install. Both the load and its
  // clean-up unload fail at OpenSCManager, which gives two lines, and no file is left behind.
  ASSERT_EQ(QrxPpxUninit(), 1);
  ChangeFacts([](platform::machine::OsFacts& facts) { facts.elevated = false; });
  platform::debug::ClearCaptured();
  EXPECT_EQ(QrxPpxInit(), 0);
  EXPECT_EQ(CountLine("OpenSCManager() Faild, error code: 5 !\n"), 2);  // load, then unload
  EXPECT_FALSE(std::filesystem::exists(DriverFile()));
}

}  // namespace
}  // namespace proxy_test
