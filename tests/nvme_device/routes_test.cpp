// Opens, route selection, the maker and chip tests, and what the operations
// of the three Windows routes hand back, against the simulated drives. The
// request bytes themselves are request_records_test.cpp's.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

#include "device_machine.h"
#include "nvme.h"
#include "ofa_nvme_ioctl.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/topology.h"

namespace device_test {
namespace {

using nlohmann::json;

// The same register the request records use. IrstChipTest expects it as cdw12 of the single
// command decoded.
constexpr DWORD kChipRegister = 0xFF501098;
// 313 K is 40 °C. The log holds it as 0x0139, so byte 1 is 0x39 and byte 2 is 0x01.
constexpr WORD kTemperatureKelvin = 313;
constexpr DWORD kQueuePairs = 0x003F003F;  // 64 submission and completion queues, 0-based
// Feature identifiers.
constexpr BYTE kLbaRangeType = 0x03;
// GetFeaturesHandsBackDwordZero reads this feature with no data buffer and expects kQueuePairs as
// dword 0.
constexpr BYTE kNumberOfQueues = 0x07;
constexpr BYTE kPowerStateTransitions = 0x0C;

// Looks up the simulated topology and returns an empty path when no disk has the number.
std::wstring InterfacePath(DWORD diskNumber) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(diskNumber);
  return disk == nullptr ? std::wstring() : disk->interfacePath;
}

// Opening again on the same object replaces the inbox state: InboxFlag falls back to 0.
// SetIrstMode and SetUsbMode then change Route() without reopening, and with both at 1 the USB
// route wins.
TEST_F(DeviceTest, ControllerOpensPickTheRouteFromTheService) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Inbox);
  EXPECT_EQ(device_.InboxFlag(), 1);
  EXPECT_EQ(device_.DiskDevInst(), DiskByNumber(kInboxDisk));
  EXPECT_EQ(std::wstring(device_.DiskPath().GetString()), InterfacePath(kInboxDisk));
  EXPECT_NE(device_.DiskHandle(), INVALID_HANDLE_VALUE);
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Ofa);
  EXPECT_EQ(device_.ServiceKnownFlag(), 1);
  EXPECT_EQ(device_.InboxFlag(), 0);
  EXPECT_EQ(std::wstring(device_.ServiceName().GetString()), L"QrxNvme");
  SetIrstMode(1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Irst);
  SetUsbMode(1);
  EXPECT_EQ(device_.Route(), NvmeRoute::Usb);
}

// The second Intel RST disk reports path id 1, and opening it also opens the adapter handle.
TEST_F(DeviceTest, IrstOpenTakesTheAdapterAndPathId) {
  ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk + 1)), 1);
  EXPECT_EQ(device_.ScsiPathId(), 1);
  EXPECT_NE(device_.ControllerHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(device_.ServiceKnownFlag(), 1);
  EXPECT_EQ(device_.InboxFlag(), 0);
}

// an open whose disk number cannot be read opens no adapter.
TEST_F(DeviceTest, IrstOpenWithoutDiskNumberFails) {
  // A controller's instance, not a disk, is passed, so there is no disk number to read. The call
  // answers 0 and nothing reaches the Intel RST trace.
  EXPECT_EQ(device_.OpenIrstDisk(ControllerOf(kOfaKey)), 0);
  EXPECT_EQ(device_.ControllerHandle(), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Requests(kIrstKey).empty());
}

// Holds one simulated disk with the maker answer expected for it.
struct ChipCase {
  const char* name;
  DWORD disk;
  int makers;  // the high half of the chip register is 0x1200 or 0x1500
};

void PrintTo(const ChipCase& c, std::ostream* out) { *out << c.name; }

class IrstChipTest : public DeviceTest, public ::testing::WithParamInterface<ChipCase> {};

// One register read on the adapter decides; the low half (the QC1200's
// edition 3 here) does not count.
TEST_P(IrstChipTest, TakesTheMakersChipsByTheRegistersHighHalf) {
  // A static call needing no open device. Exactly one command, the 0xFA register read, reaches the
  // adapter.
  EXPECT_EQ(NvmeSSD::IrstIsQxDisk(DiskByNumber(GetParam().disk)), GetParam().makers);
  const auto decoded = Decoded(kIrstKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "opcode"), 0xFAu);
  EXPECT_EQ(Hex(decoded[0], "cdw12"), kChipRegister);
}

// Only the QC1500 and the QC1200 disk count as the maker's. The QC1100 and QC1700 do not.
INSTANTIATE_TEST_SUITE_P(Chips, IrstChipTest,
                         ::testing::Values(ChipCase{"Qc1100", kIrstFirstDisk, 0},
                                           ChipCase{"Qc1500", kIrstFirstDisk + 1, 1},
                                           ChipCase{"Qc1200Edition3", kIrstQc1200Disk, 1},
                                           ChipCase{"Qc1700", kIrstQc1700Disk, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// An IRST scan appends to the list, leaving 42 in front. It adds only the maker's disks in disk
// order and turns Intel RST mode on.
TEST_F(DeviceTest, IrstScanKeepsTheMakersChipsAndSetsTheMode) {
  DevInstList list;
  list.Add(42);
  ASSERT_EQ(ScanIrstDisks(list, 0), 1);
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list[0], 42u);
  EXPECT_EQ(list[1], DiskByNumber(kIrstFirstDisk + 1));
  EXPECT_EQ(list[2], DiskByNumber(kIrstQc1200Disk));
  EXPECT_EQ(GetIrstMode(), 1);
}

struct MakerCase {
  const char* name;
  std::string controller;
  bool identifyFails;
  int makers;
  std::size_t identifies;  // Identify Controller commands the test sends
};

void PrintTo(const MakerCase& c, std::ostream* out) { *out << c.name; }

class MakerControllerTest : public DeviceTest, public ::testing::WithParamInterface<MakerCase> {};

// The maker's PCI identity decides at once; any other takes the Identify
// data's vendor text at 3072 ("QUENRIX" on the maker's drives). The slot is
// left closed.
TEST_P(MakerControllerTest, KnownByIdOrByIdentify) {
  // Failing Identify with type 0 and code 6 makes the relabelled drive unrecognised and logs
  // "Status Fail!".
  const MakerCase& c = GetParam();
  if (c.identifyFails) FailCommand(c.controller, NVME_ADMIN_COMMAND_IDENTIFY, 0, 6);
  EXPECT_EQ(device_.IsQxController(ControllerOf(c.controller)), c.makers);
  EXPECT_EQ(device_.ControllerHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Logged("Status Fail!"), c.identifyFails);
  std::size_t identifies = 0;
  // Counts Identify opcodes among the decoded commands. It is 0 when the PCI identity alone
  // decides.
  for (const json& command : Decoded(c.controller))
    identifies += Hex(command, "opcode") == NVME_ADMIN_COMMAND_IDENTIFY ? 1 : 0;
  EXPECT_EQ(identifies, c.identifies);
}

// The maker's ID sends no Identify. The other three cases send one each, and only a successful
// Identify on the relabelled drive counts.
INSTANTIATE_TEST_SUITE_P(
    Controllers, MakerControllerTest,
    ::testing::Values(MakerCase{"MakersId", kOfaKey, false, 1, 0},
                      MakerCase{"MakersDriveUnderAnotherId", kRelabelledKey, false, 1, 1},
                      MakerCase{"AnotherVendorsDrive", kForeignKey, false, 0, 1},
                      MakerCase{"IdentifyFails", kRelabelledKey, true, 0, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// Drives the OnRoute and CompletionStatus parameters and the NoRoute cases.
enum class Route { Ofa, Inbox, Irst };

// Gives the parameter names gtest appends to each OnRoute test.
std::string RouteName(Route route) {
  switch (route) {
    case Route::Ofa: return "Ofa";
    case Route::Inbox: return "Inbox";
    case Route::Irst: return "Irst";
  }
  return {};
}

// Opens the route in SetUp and then marks, so each test counts only its own commands. Intel RST
// uses the first disk, which is why DriveKey names ".disk0".
class OnRoute : public DeviceTest, public ::testing::WithParamInterface<Route> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (GetParam() == Route::Irst) {
      ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
      SetIrstMode(1);
    } else {
      ASSERT_EQ(device_.OpenController(ControllerOf(Key())), 1);
    }
    Mark();
  }
  std::string Key() const {
    switch (GetParam()) {
      case Route::Ofa: return kOfaKey;
      case Route::Inbox: return kInboxKey;
      case Route::Irst: return kIrstKey;
    }
    return {};
  }
  // The drive the route reaches, for its faults.
  std::string DriveKey() const { return GetParam() == Route::Irst ? kIrstKey + ".disk0" : Key(); }
};

// '#' fills the buffer so that any byte written past the 16-byte model window would show.
TEST_P(OnRoute, IdentifyHandsBackTheWindow) {
  char model[40];
  std::memset(model, '#', sizeof model);
  ASSERT_EQ(device_.Status(24, 16, model), 1);
  EXPECT_EQ(std::string(model, 16), "QRX QC1200 512GB");
  EXPECT_EQ(model[16], '#');  // nothing beyond the window
  BYTE vendorText[8] = {};
  ASSERT_EQ(device_.Status(3072, sizeof vendorText, vendorText), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(vendorText), 8), "QUENRIX ");
  // Two Identify commands are decoded, one for each Status call. For Intel RST, they are counted
  // on the adapter key.
  EXPECT_EQ(Decoded(Key()).size(), 2u);
}

TEST_P(OnRoute, SmartLogHandsBackTheLog) {
  BYTE log[512];
  // 0xEE marks every byte, so a byte the log failed to fill would show.
  std::memset(log, 0xEE, sizeof log);
  ASSERT_EQ(device_.GetLog(2, 512, log), 1);
  EXPECT_EQ(log[0], 0);  // no critical warning
  EXPECT_EQ(log[1] | log[2] << 8, kTemperatureKelvin);
}

// Dword 0 of the completion comes back on every Windows route.
TEST_P(OnRoute, GetFeaturesHandsBackDwordZero) {
  // The sentinel is overwritten only on success. No data buffer is given, so dword 0 is the only
  // output.
  DWORD dw0 = 0xFFFFFFFF;
  ASSERT_EQ(device_.GetFeature(kNumberOfQueues, 0, nullptr, &dw0), 1);
  EXPECT_EQ(dw0, kQueuePairs);
}

// A command the drive fails leaves every output as it was.
TEST_P(OnRoute, FailedCommandsLeaveTheOutputsAlone) {
  // The register read is failed by its opcode 0xFA. Status and StatusLun both fail through the
  // Identify fault.
  FailCommand(DriveKey(), NVME_ADMIN_COMMAND_IDENTIFY, 0, 6);
  FailCommand(DriveKey(), NVME_ADMIN_COMMAND_GET_LOG_PAGE, 0, 6);
  FailCommand(DriveKey(), NVME_ADMIN_COMMAND_GET_FEATURES, 0, 6);
  FailCommand(DriveKey(), 0xFA, 0, 6);
  BYTE out[512];
  std::memset(out, 0xEE, sizeof out);
  DWORD dw0 = 0xDEADBEEF;
  EXPECT_EQ(device_.Status(0, 512, out), 0);
  EXPECT_EQ(device_.StatusLun(0, 0, 512, out), 0);
  EXPECT_EQ(device_.GetLog(2, 512, out), 0);
  EXPECT_EQ(device_.GetFeature(kPowerStateTransitions, 256, out, &dw0), 0);
  EXPECT_EQ(device_.ReadReg(kChipRegister, 4, out), 0);
  // All 512 bytes still hold 0xEE after five failed calls.
  EXPECT_EQ(std::count(std::begin(out), std::end(out), BYTE{0xEE}), 512);
  EXPECT_EQ(dw0, 0xDEADBEEFu);
}

INSTANTIATE_TEST_SUITE_P(Routes, OnRoute, ::testing::Values(Route::Ofa, Route::Inbox, Route::Irst),
                         [](const auto& param) { return RouteName(param.param); });

struct StatusCase {
  const char* name;
  Route route;
  int sct;
  int sc;
  int result;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class CompletionStatus : public DeviceTest, public ::testing::WithParamInterface<StatusCase> {};

// What each sender counts as success: the OFA route the status code alone
// (whatever its type), Intel RST also the command-set and vendor codes
// (0x80 and above).
TEST_P(CompletionStatus, DecidesTheAnswer) {
  const StatusCase& c = GetParam();
  std::string drive = kOfaKey;
  if (c.route == Route::Irst) {
    ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
    SetIrstMode(1);
    drive = kIrstKey + ".disk0";
  } else {
    ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  }
  FailCommand(drive, NVME_ADMIN_COMMAND_GET_LOG_PAGE, c.sct, c.sc);
  BYTE log[512];
  EXPECT_EQ(device_.GetLog(2, sizeof log, log), c.result);
}

// On OFA, type 1 with code 0 succeeds and code 0x80 fails. On Intel RST, 0x02 and 0x7F fail while
// 0x80 and 0x81 succeed, whatever the type.
INSTANTIATE_TEST_SUITE_P(
    Codes, CompletionStatus,
    ::testing::Values(StatusCase{"OfaTypeWithoutCode", Route::Ofa, 1, 0x00, 1},
                      StatusCase{"OfaInvalidField", Route::Ofa, 0, 0x02, 0},
                      StatusCase{"OfaVendorCode", Route::Ofa, 7, 0x80, 0},
                      StatusCase{"IrstInvalidField", Route::Irst, 0, 0x02, 0},
                      StatusCase{"IrstLastGenericCode", Route::Irst, 0, 0x7F, 0},
                      StatusCase{"IrstFirstVendorCode", Route::Irst, 7, 0x80, 1},
                      StatusCase{"IrstCommandSetCode", Route::Irst, 1, 0x81, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The adapter's maximum transfer length, as the port reports it.
TEST_F(DeviceTest, MaximumTransferLengthOfTheAdapter) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  DWORD bytes = 0;
  ASSERT_EQ(device_.GetMaxTxLen(&bytes), 1);
  EXPECT_EQ(bytes, kOfaMaxTransfer);
  // Once closed, the port query fails with Win32 error 6, the invalid-handle code, and the output
  // keeps its sentinel.
  device_.Close();
  bytes = 0xDEADBEEF;
  EXPECT_EQ(device_.GetMaxTxLen(&bytes), 0);
  EXPECT_EQ(bytes, 0xDEADBEEFu);
  EXPECT_TRUE(Logged("GetMaxTxLength -> DeviceIoControl fail, Getlasterror: 6\n"));
}

// Identify Controller data without a vendor ID does not count: the inbox
// query answers its DeviceIoControl result and leaves the window alone.
TEST_F(DeviceTest, InboxIdentifyWithoutVendorIdLeavesTheWindow) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kNoVendorKey)), 1);
  BYTE out[64];
  std::memset(out, 0xA5, sizeof out);
  // The call answers 1, the DeviceIoControl result, yet all 64 bytes still hold 0xA5.
  EXPECT_EQ(device_.Status(0, sizeof out, out), 1);
  EXPECT_EQ(std::count(std::begin(out), std::end(out), BYTE{0xA5}), 64);
  EXPECT_TRUE(Logged("StatusInboxDriver: Identify Controller Data not valid.\n"));
  EXPECT_FALSE(Logged("Identify Controller Data succeeded"));
}

// windows and lengths outside the data are refused without I/O.
TEST_F(DeviceTest, WindowsOutsideTheirDataAreRefused) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  BYTE out[4096] = {};
  // 4090 + 8 passes 4096, and offset 1 with 4096 bytes does too. A 2-byte log, a 0x4004-byte log
  // and a 513-byte ATA identify are also refused, and no request is sent.
  EXPECT_EQ(device_.Status(4090, 8, out), 0);
  EXPECT_EQ(device_.StatusLun(0, 1, 4096, out), 0);
  EXPECT_EQ(device_.GetLog(2, 2, out), 0);
  EXPECT_EQ(device_.GetLog(2, 0x4004, out), 0);
  EXPECT_EQ(device_.Identify(out, 513), 0);
  EXPECT_TRUE(Requests(kOfaKey).empty());
}

// The OFA Get Features returns dword 0 and dumps the data; the caller's
// buffer stays as it was.
TEST_F(DeviceTest, OfaGetFeatureDumpsLbaRangeAndLeavesDataAlone) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  // Removed first, so the dump read below can only come from this call.
  std::remove("lbaRange.dat");
  BYTE data[512];
  std::memset(data, 0x5A, sizeof data);
  DWORD dw0 = 0xFFFFFFFF;
  ASSERT_EQ(device_.GetFeature(kLbaRangeType, 512, data, &dw0), 1);
  // The caller's buffer keeps its 0x5A bytes, while the file gets the drive's 512 bytes.
  EXPECT_EQ(dw0, 0u);  // one range (0-based)
  EXPECT_EQ(std::count(std::begin(data), std::end(data), BYTE{0x5A}), 512);
  std::ifstream file("lbaRange.dat", std::ios::binary);
  const std::vector<char> dump((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
  EXPECT_EQ(dump, std::vector<char>(512, 0));  // the drive's table, never written
}

// ATA identify is not served behind an NVMe port: 0, the error logged, the
// buffer untouched.
TEST_F(DeviceTest, AtaIdentifyOnAnNvmeDiskFails) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  BYTE out[512];
  std::memset(out, 0xEE, sizeof out);
  // The log shows Win32 error 1, and all 512 sentinel bytes survive.
  EXPECT_EQ(device_.Identify(out, sizeof out), 0);
  EXPECT_TRUE(Logged("Identify fail, getlasterror: 1\n"));
  EXPECT_EQ(std::count(std::begin(out), std::end(out), BYTE{0xEE}), 512);
}

struct NoRouteCase {
  const char* name;
  Route route;
  std::function<int(NvmeSSD&)> call;
  // Left null when the case logs nothing worth checking.
  const char* line = nullptr;  // what it logs, if anything
};

void PrintTo(const NoRouteCase& c, std::ostream* out) { *out << c.name; }

class NoRoute : public DeviceTest, public ::testing::WithParamInterface<NoRouteCase> {};

// An operation without a route in the current mode, or whose input is not
// there, answers 0 and sends nothing.
TEST_P(NoRoute, AnswersZeroAndSendsNothing) {
  const NoRouteCase& c = GetParam();
  // The file holds 1024 bytes, which is enough for the cases that open it but too short for the
  // three blocks CompareShortFile asks for.
  std::ofstream("compare.bin", std::ios::binary) << std::string(1024, 'c');
  if (c.route == Route::Irst) {
    ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
    SetIrstMode(1);
  } else {
    ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  }
  Mark();
  EXPECT_EQ(c.call(device_), 0);
  // The whole trace window, not one key, must stay empty, so no request of any kind may go out.
  EXPECT_TRUE(window_.Records().empty());
  if (c.line != nullptr) {
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  std::remove("compare.bin");
}

// The inbox route has no Set Features, Format, Sanitize or self-test, and Intel RST has no Set
// Features. The Compare cases fail on their input before any I/O.
INSTANTIATE_TEST_SUITE_P(
    Operations, NoRoute,
    ::testing::Values(
        NoRouteCase{"InboxSetFeatures", Route::Inbox,
                    [](NvmeSSD& d) { return d.SetFeature(0x06, 1); }},
        NoRouteCase{"InboxFormat", Route::Inbox, [](NvmeSSD& d) { return d.Format(); }},
        NoRouteCase{"InboxSanitize", Route::Inbox, [](NvmeSSD& d) { return d.Sanitize(2, 0, 0); }},
        NoRouteCase{"InboxSelfTest", Route::Inbox,
                    [](NvmeSSD& d) { return d.StandardSelfTest(1); }},
        NoRouteCase{"IrstSetFeatures", Route::Irst,
                    [](NvmeSSD& d) { return d.SetFeature(0x06, 1); }},
        // Compare needs blocks and a file that holds them.
        NoRouteCase{"CompareNoBlocks", Route::Inbox,
                    [](NvmeSSD& d) { return d.Compare(0, 0, 0, "compare.bin"); }},
        NoRouteCase{"CompareNoFile", Route::Inbox,
                    [](NvmeSSD& d) { return d.Compare(0, 1, 0, nullptr); }},
        NoRouteCase{"CompareMissingFile", Route::Inbox,
                    [](NvmeSSD& d) { return d.Compare(0, 1, 0, "missing.bin"); },
                    "Compare -> Open data file fail!\n"},
        NoRouteCase{"CompareShortFile", Route::Inbox,
                    [](NvmeSSD& d) { return d.Compare(0, 3, 0, "compare.bin"); },
                    "Compare -> Read data from file fail!\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DeviceTest, FailedDeviceIoControlFailsTheSender) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  // Only the first miniport call fails, and it fails with 1117. The sentinel set below proves that
  // the sender leaves that error as the last error.
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_MINIPORT, 1, ERROR_IO_DEVICE);
  BYTE out[8] = {};
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(device_.Status(0, 8, out), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_TRUE(Logged("PassThroughSrb -> DeviceIoControl fail, GetLastError: 1117"));
}

TEST_F(DeviceTest, DatasetManagementRangesAreCollectedAndSent) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  // Every slot up to kMaxDsmRanges is accepted. One more is refused and the count stays at the
  // maximum.
  for (int i = 0; i < NvmeSSD::kMaxDsmRanges; ++i) ASSERT_EQ(device_.AddDsmRange(i * 8, 0, 8), 1);
  EXPECT_EQ(device_.AddDsmRange(0, 0, 8), 0);
  EXPECT_EQ(device_.DsmRangeCount(), NvmeSSD::kMaxDsmRanges);
  Mark();
  EXPECT_EQ(device_.DoDsm(), 1);
  EXPECT_EQ(Decoded(kOfaKey).size(), 1u);
  // DoDsm sends all the ranges as one request and empties the list, so a second call has nothing
  // to send and answers 0.
  EXPECT_EQ(device_.DsmRangeCount(), 0);
  Mark();
  EXPECT_EQ(device_.DoDsm(), 0);
  EXPECT_TRUE(Requests(kOfaKey).empty());
}

}  // namespace
}  // namespace device_test
