// Opening USB-bridged disks through the real path: the bridge tests, the
// scan, the bridge kind chosen at open, the two open attempts, Close with
// the close-enable flag, reopening a slot, and the route rule with UsbMode.
#include <cstring>
#include <functional>
#include <ostream>

#include "platform/debug_sink.h"
#include "platform/kernel_object.h"
#include "platform/text.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "usb_machine.h"

namespace usb_test {
namespace {

std::vector<DEVINST> Entries(const DevInstList& list) {
  std::vector<DEVINST> entries;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) entries.push_back(list[i]);
  return entries;
}

std::vector<DEVINST> Disks(std::initializer_list<int> ports) {
  std::vector<DEVINST> disks;
  for (int port : ports) disks.push_back(DiskOf(port));
  return disks;
}

bool HandleOpen(HANDLE handle) { return platform::LookupHandle(handle) != nullptr; }

struct KindCase {
  const char* name;
  int port;
  int qx, as, jm;  // what UsbIsQxDisk, UsbIsAsDisk and UsbIsJmDisk answer
  UsbBridgeKind kind;
  const char* logLine;
  int closeEnable;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class BridgeKindAtOpen : public UsbTest, public ::testing::WithParamInterface<KindCase> {};

// The open takes the first of ASMedia, JMicron, maker; the maker's bridge
// alone gets a bridge handle beside the disk handle.
TEST_P(BridgeKindAtOpen, FirstMatchingTestDecides) {
  const KindCase& c = GetParam();
  const DEVINST disk = DiskOf(c.port);
  EXPECT_EQ(NvmeSSD::UsbIsQxDisk(disk), c.qx);
  EXPECT_EQ(NvmeSSD::UsbIsAsDisk(disk), c.as);
  EXPECT_EQ(NvmeSSD::UsbIsJmDisk(disk), c.jm);

  ASSERT_EQ(device_.OpenUsbDisk(disk), 1);
  EXPECT_TRUE(Logged(c.logLine));
  EXPECT_EQ(device_.BridgeKind(), c.kind);
  EXPECT_EQ(device_.AsmediaFlag(), c.kind == UsbBridgeKind::Asmedia ? 1 : 0);
  EXPECT_EQ(device_.JmicronFlag(), c.kind == UsbBridgeKind::Jmicron ? 1 : 0);
  EXPECT_EQ(device_.CloseEnable(), c.closeEnable);
  EXPECT_EQ(device_.DiskDevInst(), disk);
  EXPECT_EQ(std::wstring(device_.DiskPath().GetString()), DiskInterfacePath(c.port));
  EXPECT_NE(device_.DiskHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(device_.ControllerHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(!device_.BridgeHandle().is_invalid(), c.kind == UsbBridgeKind::Maker);
  EXPECT_TRUE(device_.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Disks, BridgeKindAtOpen,
    ::testing::Values(
        KindCase{"Maker", kMaker, 1, 0, 0, UsbBridgeKind::Maker, "QKV nvme disk", 0},
        KindCase{"Asmedia", kAsmedia, 0, 1, 0, UsbBridgeKind::Asmedia, "AS nvme disk", 1},
        KindCase{"Jmicron", kJmicron, 0, 0, 1, UsbBridgeKind::Jmicron, "JM nvme disk", 0},
        // ASMedia hardware IDs win over the maker's name in the disk ID.
        KindCase{"AsmediaNamedQb2100", kAsmediaNamedQb2100, 1, 1, 0, UsbBridgeKind::Asmedia,
                 "AS nvme disk", 1},
        // The maker's bridge whose ID holds "ASM" and "NVME" opens as ASMedia.
        KindCase{"MakerNamedAsm", kMakerNamedAsm, 1, 1, 0, UsbBridgeKind::Asmedia, "AS nvme disk",
                 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The scan keeps a disk for the maker's test first, so list membership and
// the kind chosen at open come from different tests: port 5 is listed as
// the maker's and opens as ASMedia. Port 4 names the maker's bridge, which
// does not answer behind ASMedia: the name rule skips it.
TEST_F(UsbTest, ScanListsTheKnownBridgesAfterWhatTheListHeld) {
  DevInstList list;
  list.Add(ForeignController());
  ASSERT_EQ(ScanUsbDisks(list, 1), 1);
  std::vector<DEVINST> expected{ForeignController()};
  for (DEVINST disk :
       Disks({kMaker, kAsmedia, kJmicron, kMakerNamedAsm, kPath254, kPath255, kLongInstance})) {
    expected.push_back(disk);
  }
  EXPECT_EQ(Entries(list), expected);

  ASSERT_EQ(device_.OpenUsbDisk(DiskOf(kMakerNamedAsm)), 1);
  EXPECT_EQ(device_.BridgeKind(), UsbBridgeKind::Asmedia);
}

TEST_F(UsbTest, ScanWithoutAnyBridgeKeepsTheMakersBridgesOnly) {
  DevInstList list;
  ASSERT_EQ(ScanUsbDisks(list, 0), 1);
  EXPECT_EQ(Entries(list), Disks({kMaker, kMakerNamedAsm, kPath254, kPath255, kLongInstance}));
}

TEST_F(UsbTest, OpenDiskOpensTheFirstListedUsbDisk) {
  ASSERT_EQ(device_.OpenDisk(), 1);
  EXPECT_EQ(device_.DiskDevInst(), DiskOf(kMaker));
  EXPECT_EQ(device_.BridgeKind(), UsbBridgeKind::Maker);
  EXPECT_FALSE(device_.BridgeHandle().is_invalid());
}

TEST_F(UsbTest, FailedFirstOpenIsRetriedAfterHalfASecond) {
  const DEVINST disk = DiskOf(kAsmedia);
  sim::Machine::Current().GetFaults().FailOpenOnce(DiskInterfacePath(kAsmedia),
                                                   ERROR_SHARING_VIOLATION);
  const DWORD before = GetTickCount();
  ASSERT_EQ(device_.OpenUsbDisk(disk), 1);
  EXPECT_GE(GetTickCount() - before, 500u);
  const std::string instance = std::to_string(disk);
  EXPECT_TRUE(Logged("Open nvme disk 2 " + instance));
  EXPECT_TRUE(Logged("Open nvme disk 1 " + instance));
  EXPECT_TRUE(Logged("Open nvme disk end 1 " + instance));
  EXPECT_TRUE(Logged("Open nvme disk end2 1 " + instance));
  EXPECT_NE(device_.DiskHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(device_.BridgeKind(), UsbBridgeKind::Asmedia);
}

TEST_F(UsbTest, TwoFailedOpensFailTheOpen) {
  auto& faults = sim::Machine::Current().GetFaults();
  faults.FailOpenOnce(DiskInterfacePath(kJmicron), ERROR_SHARING_VIOLATION);
  faults.FailOpenOnce(DiskInterfacePath(kJmicron), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(device_.OpenUsbDisk(DiskOf(kJmicron)), 0);
  EXPECT_TRUE(Logged("Open nvme disk fail!"));
  EXPECT_FALSE(Logged("JM nvme disk"));
  EXPECT_EQ(device_.DiskHandle(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(device_.IsOpen());
}

struct CloseCase {
  const char* name;
  int port;
  bool staysOpen;  // Close leaves the handles until NvmeCloseEnable
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseByKind : public UsbTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseByKind, CloseHonoursTheCloseEnableFlag) {
  const CloseCase& c = GetParam();
  const std::size_t baseline = platform::OpenHandleCount();
  ASSERT_EQ(device_.OpenUsbDisk(DiskOf(c.port)), 1);
  const HANDLE disk = device_.DiskHandle();
  const HANDLE bridge = device_.BridgeHandle().impl().handle;

  platform::debug::ClearCaptured();
  EXPECT_EQ(device_.Close(), 1);
  EXPECT_TRUE(Logged("Disk close 2"));
  EXPECT_EQ(Logged("Disk close 1"), !c.staysOpen);
  EXPECT_EQ(HandleOpen(disk), c.staysOpen);
  if (!c.staysOpen) {
    EXPECT_EQ(device_.DiskHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::OpenHandleCount(), baseline);
    return;
  }
  // Opening the same disk again keeps what is open.
  EXPECT_EQ(device_.OpenUsbDisk(DiskOf(c.port)), 1);
  EXPECT_TRUE(Logged("The usb device already open!"));
  EXPECT_EQ(device_.DiskHandle(), disk);
  EXPECT_EQ(device_.BridgeHandle().impl().handle, bridge);
  EXPECT_TRUE(device_.IsOpen());

  device_.SetCloseEnable(1);  // what NvmeCloseEnable does
  platform::debug::ClearCaptured();
  EXPECT_EQ(device_.Close(), 1);
  EXPECT_TRUE(Logged("Disk close 1"));
  EXPECT_FALSE(HandleOpen(disk));
  if (bridge != INVALID_HANDLE_VALUE) {
    EXPECT_FALSE(HandleOpen(bridge));
  }
  EXPECT_TRUE(device_.BridgeHandle().is_invalid());
  EXPECT_FALSE(device_.IsOpen());
  EXPECT_EQ(platform::OpenHandleCount(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Bridges, CloseByKind,
                         ::testing::Values(CloseCase{"Maker", kMaker, true},
                                           CloseCase{"Asmedia", kAsmedia, false},
                                           CloseCase{"Jmicron", kJmicron, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// "already open" holds only for the same device instance; another
// disk releases what the slot held (bridge handle included) and opens.
struct ReuseCase {
  const char* name;
  int firstPort;
  std::function<int(NvmeSSD&)> reopen;
};

void PrintTo(const ReuseCase& c, std::ostream* out) { *out << c.name; }

class SlotReuse : public UsbTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(SlotReuse, ReleasesWhatTheSlotHeld) {
  const ReuseCase& c = GetParam();
  const std::size_t baseline = platform::OpenHandleCount();
  ASSERT_EQ(device_.OpenUsbDisk(DiskOf(c.firstPort)), 1);
  ASSERT_EQ(device_.CloseEnable(), 0);
  const HANDLE disk = device_.DiskHandle();
  const HANDLE bridge = device_.BridgeHandle().impl().handle;
  device_.Close();  // leaves them open
  ASSERT_TRUE(HandleOpen(disk));

  platform::debug::ClearCaptured();
  ASSERT_EQ(c.reopen(device_), 1);
  EXPECT_FALSE(Logged("The usb device already open!"));
  EXPECT_FALSE(HandleOpen(disk));
  if (bridge != INVALID_HANDLE_VALUE) {
    EXPECT_FALSE(HandleOpen(bridge));
  }
  EXPECT_NE(device_.DiskHandle(), disk);

  device_.SetCloseEnable(1);
  device_.Close();
  EXPECT_EQ(platform::OpenHandleCount(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Opens, SlotReuse,
    ::testing::Values(ReuseCase{"JmicronThenMaker", kJmicron,
                                [](NvmeSSD& device) {
                                  const int opened = device.OpenUsbDisk(DiskOf(kMaker));
                                  return opened && device.BridgeKind() == UsbBridgeKind::Maker ? 1
                                                                                               : 0;
                                }},
                      ReuseCase{"MakerThenOtherMaker", kMaker,
                                [](NvmeSSD& device) {
                                  const int opened = device.OpenUsbDisk(DiskOf(kPath254));
                                  return opened && device.DiskDevInst() == DiskOf(kPath254) ? 1 : 0;
                                }},
                      ReuseCase{"MakerThenAsmedia", kMaker,
                                [](NvmeSSD& device) {
                                  const int opened = device.OpenUsbDisk(DiskOf(kAsmedia));
                                  return opened && device.BridgeHandle().is_invalid() ? 1 : 0;
                                }},
                      ReuseCase{"MakerThenController", kMaker,
                                [](NvmeSSD& device) {
                                  const int opened = device.OpenController(ForeignController());
                                  return opened && device.BridgeHandle().is_invalid() ? 1 : 0;
                                }}),
    [](const auto& param) { return std::string(param.param.name); });

// The route is decided at each call: with UsbMode off a USB-opened object
// takes the OFA route on its (closed) controller handle and reaches nothing.
TEST_F(UsbTest, UsbModeDecidesTheRouteAtEachCall) {
  ASSERT_EQ(device_.OpenUsbDisk(DiskOf(kAsmedia)), 1);
  char model[40] = {};
  ASSERT_EQ(device_.Status(24, sizeof model, model), 1);
  EXPECT_EQ(std::string(model, DriveModel(kAsmedia).size()), DriveModel(kAsmedia));

  SetUsbMode(0);
  EXPECT_FALSE(device_.IsOpen());
  Mark();
  EXPECT_EQ(device_.Status(24, sizeof model, model), 0);
  EXPECT_EQ(device_.GetLog(2, 512, model), 0);
  EXPECT_EQ(RequestCount(kAsmedia), 0u);

  SetUsbMode(1);
  SetIrstMode(1);  // the USB route comes first
  EXPECT_TRUE(device_.IsOpen());
  EXPECT_EQ(device_.Status(24, sizeof model, model), 1);
  EXPECT_EQ(Cdbs(kAsmedia).size(), 3u);
}

// a path or instance ID that does not fit the caller's 255 bytes
// (with its NUL) is refused and the caller left an empty text.
TEST_F(UsbTest, NamesThatDoNotFitTheCallersBufferAreRefused) {
  ASSERT_EQ(DiskInterfacePath(kPath254).size(), 254u);
  ASSERT_EQ(DiskInterfacePath(kPath255).size(), 255u);
  ASSERT_GT(DiskInstanceId(kLongInstance).size(), 255u);
  ASSERT_LT(DiskInstanceId(kPath255).size(), 255u);

  char text[300];
  ASSERT_EQ(device_.OpenUsbDisk(DiskOf(kPath254)), 1);
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(device_.GetDevName(text), 1);
  EXPECT_EQ(std::string(text), platform::WideToAnsi(DiskInterfacePath(kPath254)));

  (void)device_.OpenUsbDisk(DiskOf(kPath255));
  ASSERT_EQ(device_.DiskDevInst(), DiskOf(kPath255));
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(device_.GetDevName(text), 0);
  EXPECT_EQ(text[0], '\0');
  ASSERT_EQ(device_.GetDevPath(text), 1);
  EXPECT_EQ(std::string(text), platform::WideToAnsi(DiskInstanceId(kPath255)));

  (void)device_.OpenUsbDisk(DiskOf(kLongInstance));
  ASSERT_EQ(device_.DiskDevInst(), DiskOf(kLongInstance));
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(device_.GetDevPath(text), 0);
  EXPECT_EQ(text[0], '\0');
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(device_.GetDevName(text), 0);
  EXPECT_EQ(text[0], '\0');
}

}  // namespace
}  // namespace usb_test
