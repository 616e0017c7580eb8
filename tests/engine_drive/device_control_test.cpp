// The device control through the facade on the simulated drives: the mode
// tests, the ROM reset through the ROM-reset word, the reboot that brings a
// drive back as a new device node and the rescans that find it again, the
// disable/enable cycle, the maker's-disk test, the partition-table deletion,
// the power-on patch and the register helpers inside one block.
#include <algorithm>
#include <array>
#include <cstring>

#include "DriveSession.h"
#include "OwnDiskMarkers.h"
#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"
#include "drive_fixture.h"
#include "platform/clock.h"
#include "sim/faults.h"

namespace drive_test {
namespace {

using nlohmann::json;

constexpr DWORD kModeRegister = 0xFF501020;
constexpr DWORD kRomResetWord = 0xA003FFFC;
constexpr DWORD kPowerOnPatch = 0xFF601840;

DWORD Word(const std::vector<BYTE>& bytes) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data(), sizeof(value));
  return value;
}

// The SATA library's disk-slot calls in `window`: "DiskOpen[disk,slot] -> result".
std::vector<std::string> SlotCalls(const test_support::TraceWindow& window) {
  std::vector<std::string> calls;
  for (const json& record : window.Records()) {
    const std::string function = record.value("function", "");
    if (record.value("type", "") != "library-call" ||
        (function != "DiskOpen" && function != "DiskClose"))
      continue;
    calls.push_back(function + record.value("arguments", json()).dump() + " -> " +
                    std::to_string(record.value("result", -1)));
  }
  return calls;
}

// The register accesses of the trace (opcode, address) at `address`.
std::vector<DWORD> AccessesAt(const std::vector<VendorCommand>& commands, DWORD address) {
  std::vector<DWORD> opcodes;
  for (const VendorCommand& c : commands) {
    if (c.cdw12 == address && (c.opcode == 0xFA || c.opcode == 0xFB)) opcodes.push_back(c.opcode);
  }
  return opcodes;
}

TEST_F(DriveTest, ModeTestsReadWhatTheDriveRuns) {
  struct Case {
    const char* drive;
    int ea;
    int forced;
    int whole;
    BOOL editionCOrD;
  };
  const Case cases[] = {
      {kFullDrive, 1, 0, 1, 0},
      {kEaDrive, 1, 0, 0, 1},  // SPI code without a system; edition C
      {kRomDrive, 0, 0, 0, 0},
      {kForcedDrive, 1, 1, 1, 0},  // strap bit 5 clear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    // Registers as the drive's power-on leaves them.
    ControllerOf(c.drive).PowerCycle();
    BindNvme(c.drive);
    int ea = 7;
    int forced = 7;
    int whole = 7;
    ASSERT_EQ(Operation().IsRunInEaMode(&ea), 1);
    ASSERT_EQ(Operation().IsRunInForceLlf(&forced), 1);
    ASSERT_EQ(Operation().IsDeviceWholeSystem(&whole), 1);
    EXPECT_EQ(ea, c.ea);
    EXPECT_EQ(forced, c.forced);
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(Operation().IsIcEditionCOrD(), c.editionCOrD);
  }
  EXPECT_TRUE(Logged("MPTestOperation::IsRunInForceLlf -> [DUT 0] Get device mode: 0x10\n"));
  // A drive that cannot be opened or read leaves the out values alone.
  BindNvme(kFullDrive);
  AddFault(Refused("0xFA"));
  int ea = 7;
  EXPECT_EQ(Operation().IsRunInEaMode(&ea), 0);
  EXPECT_EQ(ea, 7);
  Drive().m_devInst = 0;
  int forced = 7;
  int whole = 7;
  EXPECT_EQ(Operation().IsRunInForceLlf(&forced), 0);
  EXPECT_EQ(Operation().IsDeviceWholeSystem(&whole), 0);
  EXPECT_EQ(forced, 7);
  EXPECT_EQ(whole, 7);
  EXPECT_TRUE(Logged("MPTestOperation::IsRunInForceLlf -> [DUT 0] Device open fail\n"));
}

TEST_F(DriveTest, ResetDeviceToRomCodeByRegClearsTheRomResetWord) {
  BindNvme(kEaDrive);
  // Without EA mode the step passes without touching the drive.
  ASSERT_EQ(Operation().ResetDeviceToRomCodeByReg(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage),
            L"-- Step 00 -- Reset Device to ROM Code  -> Pass");
  EXPECT_TRUE(VendorCommands().empty());
  EXPECT_TRUE(TakePosts().empty());

  Operation().m_bEaMode = 1;
  ASSERT_EQ(Operation().ResetDeviceToRomCodeByReg(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage),
            L"-- Step 00 -- Reset Device to ROM Code  -> Pass");
  const auto commands = VendorCommands();
  EXPECT_EQ(AccessesAt(commands, kModeRegister), (std::vector<DWORD>{0xFA}));
  EXPECT_EQ(AccessesAt(commands, kRomResetWord), (std::vector<DWORD>{0xFB, 0xFA}));
  EXPECT_EQ(Word(Memory(kRomResetWord, 4)), 0u);
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].message, WM_STEP_END);
  // The next power-on starts the ROM code, which says so.
  ControllerOf(kEaDrive).PowerCycle();
  BindNvme(kEaDrive);
  Operation().m_bEaMode = 1;
  ASSERT_EQ(Operation().ResetDeviceToRomCodeByReg(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage),
            L"-- Step 00 -- Reset Device to ROM Code  -> Already in rom mode");
  EXPECT_EQ(AccessesAt(VendorCommands(), kRomResetWord), std::vector<DWORD>{});
  SetBoot(kEaDrive, true, false);
}

TEST_F(DriveTest, ResetDeviceToRomCodeByRegFailures) {
  const struct {
    const char* name;
    json fault;
    const wchar_t* text;
  } cases[] = {
      {"mode", Refused("0xFA"), L"-- Step 00 -- Reset Device to ROM Code  -> Get device mode fail"},
      {"write", Refused("0xFB"),
       L"-- Step 00 -- Reset Device to ROM Code  -> Write reg(0xa003fffc) fail"},
      {"read back", Refused("0xFA", 2),
       L"-- Step 00 -- Reset Device to ROM Code  -> Read reg(0xa003fffc) fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerOf(kFullDrive).PowerCycle();
    BindNvme(kFullDrive);
    Operation().m_bEaMode = 1;
    AddFault(c.fault);
    EXPECT_EQ(Operation().ResetDeviceToRomCodeByReg(), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), c.text);
    sim::Machine::Current().GetFaults().Clear();
  }
  // Put the tag back wherever the write reached the NOR.
  SetBoot(kFullDrive, true, true);
}

TEST_F(DriveTest, RebootBringsTheDriveBackAsANewNodeThatTheRescanFinds) {
  BindNvme(kEaDrive);
  const DEVINST before = Drive().m_devInst;
  {
    // At the machine's usual pace the drive's 1.5 s away would be over in a
    // few real milliseconds, before a loaded machine gets to the first
    // round: from the reboot to the rescan the machine clock keeps real time.
    const double scale = platform::clock::Scale();
    platform::clock::SetScale(1);
    const BOOL rebooted = Operation().RebootDevice(0, 0);
    const BOOL rescanned = Operation().RescanDevice();
    platform::clock::SetScale(scale);
    ASSERT_EQ(rebooted, 1);
    ASSERT_EQ(rescanned, 1);
  }
  EXPECT_TRUE(Logged("MPTestOperation::RebootDevice -> [DUT 0] device mode: 0\n"));
  // The drive is away for a moment: the first round finds no child.
  EXPECT_EQ(CountLogged("MPTestOperation::RescanDevice -> [DUT 0] Get child device inst fail, "
                        "ret: 13\n"),
            1);
  EXPECT_NE(Drive().m_devInst, before);
  EXPECT_EQ(Drive().m_devInst, ControllerInstance(kEaDrive));
  // Bound to the new node, which runs the ROM code.
  int ea = 7;
  ASSERT_EQ(Operation().IsRunInEaMode(&ea), 1);
  EXPECT_EQ(ea, 0);
  SetBoot(kEaDrive, true, false);
}

// A reboot that cannot reach the drive, or that the drive refuses, leaves the
// drive as it was and waits for nothing.
TEST_F(DriveTest, AFailedRebootLeavesTheDriveWhereItWas) {
  struct Case {
    const char* name;
    bool opened;
    const char* line;
  };
  const Case cases[] = {
      {"not opened", false, "MPTestOperation::RebootDevice [DUT 0] Open device fail\n"},
      {"command refused", true, "MPTestOperation::RebootDevice [DUT 0] Device reboot fail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::debug::ClearCaptured();
    BindNvme(kFullDrive);
    const DEVINST node = Drive().m_devInst;
    if (c.opened) {
      AddFault(Refused("0xFC"));
    } else {
      Drive().m_devInst = 0;
    }
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Operation().RebootDevice(1, 60000), 0);
    EXPECT_LT(GetTickCount64() - start, 60000u);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_TRUE(Logged(c.line));
    EXPECT_EQ(Logged("MPTestOperation::RebootDevice -> [DUT 0] device mode: 1\n"), c.opened);
    // The drive never went away: the same node, still in its full firmware.
    EXPECT_EQ(ControllerInstance(kFullDrive), node);
    Drive().m_devInst = node;
    int whole = 0;
    ASSERT_EQ(Operation().IsDeviceWholeSystem(&whole), 1);
    EXPECT_EQ(whole, 1);
  }
}

TEST_F(DriveTest, RescanDeviceGivesUpAfterTheRebootTimeout) {
  struct Case {
    const char* timeout;
    int rounds;
  };
  // Below 2 s no attempt is made at all.
  const Case cases[] = {{"1", 0}, {"6", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    LoadConfig({"[TEST_PARAMETER]", std::string("REBOOT_TIMEOUT=") + c.timeout, "[FW_SECTION]",
                "0x000_1_SmartInfo=1"});
    BindNvme(kFullDrive);
    // A disk has no child: the drive never comes back under it.
    Drive().m_parentInst = DiskInstance(kFullDisk);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Operation().RescanDevice(), 0);
    EXPECT_GE(GetTickCount64() - start, static_cast<ULONGLONG>(c.rounds) * 2000);
    EXPECT_TRUE(Logged("MPTestOperation::RescanDevice -> [DUT 0] Scan device timeout\n"));
    EXPECT_EQ(CountLogged("MPTestOperation::RescanDevice -> [DUT 0] Get child device inst fail, "
                          "ret: 13\n"),
              c.rounds);
  }
}

TEST_F(DriveTest, DisableEnableDeviceCyclesTheDriveThroughTheClassInstaller) {
  BindNvme(kFullDrive);
  const DEVINST device = Drive().m_devInst;
  ASSERT_EQ(Operation().DisableEnableDevice(device, 1000, 3), 1);
  EXPECT_EQ(CountLogged("MPTestOperation::DisableEnableDevice -> [DUT 0] Disable retry index: 0\n"),
            1);
  EXPECT_TRUE(
      Logged("MPTestOperation::DisableEnable -> [DUT 0] DisableEnableDevice: 0 success!\n"));
  EXPECT_TRUE(
      Logged("MPTestOperation::DisableEnable -> [DUT 0] DisableEnableDevice: 1 success!\n"));
  EXPECT_FALSE(Logged("MPTestOperation::DisableEnableDevice -> [DUT 0] Disable retry index: 1\n"));
  EXPECT_EQ(ControllerInstance(kFullDrive), device);
}

TEST_F(DriveTest, DisableEnableDeviceFailures) {
  struct Case {
    const char* name;
    bool needReboot;
    bool present;
    int tries;
    int disableAttempts;
    const char* reason;  // logged once per attempt
    bool systemDisk = false;
  };
  const Case cases[] = {
      // A change that waits for Windows to restart has not happened.
      {"restart needed", true, true, 3, 3,
       "MPTestOperation::DisableEnable -> [DUT 0] Need to reboot the system.....\n"},
      {"no such device", false, false, 2, 2,
       "MPTestOperation::DisableEnable -> [DUT 0] No device match\n"},
      // Windows refuses to disable the disk of its system volume.
      {"the system disk", false, true, 2, 2,
       "MPTestOperation::DisableEnable -> [DUT 0] Fail to set state for the specific device, "
       "error: 3758096945\n",
       true},
      {"no tries", false, true, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindNvme(kFullDrive);
    if (c.needReboot) AddFault({{"kind", "need_reboot"}});
    DEVINST device = c.present ? Drive().m_devInst : 0xDEAD;
    if (c.systemDisk) {
      for (const sim::DiskInfo& disk : sim::Machine::Current().GetTopology().disks) {
        if (disk.system) device = disk.devInst;
      }
    }
    EXPECT_EQ(Operation().DisableEnableDevice(device, 0, c.tries), 0);
    EXPECT_TRUE(
        Logged("MPTestOperation::DisableEnableDevice -> [DUT 0] Disable the device fail\n"));
    const auto lines = test_support::DebugLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find("Disable retry index") != std::string::npos;
                            }),
              c.disableAttempts);
    if (c.reason != nullptr) {
      EXPECT_EQ(CountLogged(c.reason), c.disableAttempts);
    }
    EXPECT_FALSE(Logged("MPTestOperation::DisableEnableDevice -> [DUT 0] Enable retry index: 0\n"));
    sim::Machine::Current().GetFaults().Clear();
  }
}

TEST_F(DriveTest, IsQxDiskTellsTheMakersDisks) {
  struct Case {
    DWORD disk;
    BOOL maker;
    const char* line;  // one line the test logs
  };
  const Case cases[] = {
      {kQc1300Disk, 1, nullptr},  // its path names the maker
      {kModelMarkerDisk, 1, nullptr}, {kVendorMarkerDisk, 1, nullptr},
      {kUsbDisk, 1, nullptr},         {kForeignDisk, 0, nullptr},
  };
  BindNvme(kFullDrive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    platform::debug::ClearCaptured();
    const test_support::TraceWindow calls;
    EXPECT_EQ(Operation().IsQxDisk(DiskInstance(c.disk)), c.maker);
    const auto lines = test_support::DebugLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("MPTestOperation::IsQxDisk -> [DUT 0] Get disk path: ", 0) == 0;
    }));
    // The library's disk slot is given back, whatever the answer.
    EXPECT_EQ(SlotCalls(calls),
              (std::vector<std::string>{"DiskOpen[" + std::to_string(c.disk) + ",0] -> 1",
                                        "DiskClose[0] -> 1"}));
  }
  platform::debug::ClearCaptured();
  const test_support::TraceWindow calls;
  EXPECT_EQ(Operation().IsQxDisk(0xDEAD), 0);
  EXPECT_TRUE(Logged("MPTestOperation::IsQxDisk -> [DUT 0] Open disk (-1) fail\n"));
  // A slot that never opened is not closed.
  EXPECT_EQ(SlotCalls(calls), std::vector<std::string>{"DiskOpen[-1,0] -> 0"});
}

TEST(OwnDiskMarkers, TheIdentifyDataNamesTheMaker) {
  struct Case {
    const char* name;
    std::size_t offset;  // where the text goes
    const char* text;
    BOOL maker;
  };
  const Case cases[] = {
      // The model number (words 27-46), two characters a word, swapped.
      {"model", 54, "UQNEIR XS DS", 1},
      {"model further in", 54, "RQ XUQNEIR X", 1},  // "QRX QUENRIX "
      // Words 129-136 as stored, beginning with the marker in any case.
      {"vendor words", 258, "UQNEIR_XC11", 1},
      {"vendor words lower", 258, "uqneir_x", 1},
      {"marker further in", 260, "uqneir_x", 0},
      {"name without the underscore", 258, "uqneirx", 0},
      {"nothing", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<BYTE, 512> identify{};
    std::memcpy(identify.data() + c.offset, c.text, std::strlen(c.text));
    EXPECT_EQ(IdentifyNamesMaker(identify.data()), c.maker);
  }
  // The 16 vendor bytes need not end in a zero, nor anything after them:
  // the test reads those 16 and no further.
  std::array<BYTE, 512> unterminated;
  unterminated.fill('A');
  std::memcpy(unterminated.data() + 258, "UQNEIR_X", 8);
  EXPECT_EQ(IdentifyNamesMaker(unterminated.data()), 1);
  unterminated.fill('A');
  EXPECT_EQ(IdentifyNamesMaker(unterminated.data()), 0);
}

// Makes `node` the drive's port for the SATA-port rescan: its address and
// location, under its parent as the controller the rescan walks.
bool TakePortOf(QrxSSD& drive, DEVINST node) {
  return CM_Get_Parent(&drive.m_ahciInst, node, 0) == CR_SUCCESS &&
         DeviceOperation::GetDevPropertyDWORD(node, SPDRP_ADDRESS, drive.m_dwPortAddress) &&
         DeviceOperation::GetDevPropertyStr(node, SPDRP_LOCATION_INFORMATION,
                                            drive.m_strPortLocation);
}

TEST_F(DriveTest, RescanDeviceWithSataPortFindsTheDiskOnItsPort) {
  // A disk behind other ports of its controller, and the one on the first
  // port of its own.
  for (const DWORD number : {kModelMarkerDisk, kQc1100SataDisk}) {
    SCOPED_TRACE(number);
    BindSata(number);
    const DEVINST disk = Drive().m_devInst;
    Drive().m_devInst = 0;
    ASSERT_EQ(Operation().RescanDeviceWithSataPort(), 1);
    EXPECT_EQ(Drive().m_devInst, disk);
    char line[160];
    std::snprintf(line, sizeof line,
                  "MPTestOperation::IsDeviceInSataPort -> [DUT 0] Disk in ahci port direct, "
                  "DiskInst: %lu, addr: 0x%08lx\n",
                  static_cast<unsigned long>(disk),
                  static_cast<unsigned long>(Drive().m_dwPortAddress));
    EXPECT_TRUE(Logged(line));
  }

  // A port address no port has: every round in vain.
  LoadConfig({"[TEST_PARAMETER]", "REBOOT_TIMEOUT=3", "[FW_SECTION]", "0x000_1_SmartInfo=1"});
  BindSata(kModelMarkerDisk);
  Drive().m_dwPortAddress = 0x77;
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(Operation().RescanDeviceWithSataPort(), 0);
  EXPECT_GE(GetTickCount64() - start, 3000u);
  EXPECT_TRUE(Logged("MPTestOperation::RescanDeviceWithSataPort -> [DUT 0] Scan device timeout\n"));

  // Another maker's disk on the port the drive had is never taken for it.
  BindSata(kModelMarkerDisk);
  ASSERT_TRUE(TakePortOf(Drive(), DiskInstance(kForeignDisk)));
  Drive().m_devInst = 0;
  EXPECT_EQ(Operation().RescanDeviceWithSataPort(), 0);
  EXPECT_EQ(Drive().m_devInst, 0u);
}

// Where the disk hangs under a port node of its own (an ATA channel), the
// rescan takes the port's child at the disk's address. Here the AHCI
// controller stands in for that port node, one level below the controller
// the rescan walks.
TEST_F(DriveTest, RescanDeviceWithSataPortFindsTheDiskInItsAtaChannel) {
  BindSata(kModelMarkerDisk);
  const DEVINST disk = Drive().m_devInst;
  const DEVINST channel = Drive().m_ahciInst;
  ASSERT_TRUE(TakePortOf(Drive(), channel));
  Drive().m_devInst = 0;
  ASSERT_EQ(Operation().RescanDeviceWithSataPort(), 1);
  EXPECT_EQ(Drive().m_devInst, disk);
  char line[200];
  std::snprintf(
      line, sizeof line,
      "MPTestOperation::IsDeviceInSataPort -> [DUT 0] Disk in ATA Channel, DiskInst: %lu, "
      "PortInst: %lu, addr: 0x%08lx\n",
      static_cast<unsigned long>(disk), static_cast<unsigned long>(channel),
      static_cast<unsigned long>(Drive().m_dwDeviceAddress));
  EXPECT_TRUE(Logged(line));
}

TEST_F(DriveTest, TheBridgesHubPortAndTheRescanBehindIt) {
  BindSata(kUsbDisk);
  ASSERT_TRUE(Drive().m_bUsbSataBridge);
  const DEVINST bridge = Drive().m_parentInst;
  ASSERT_EQ(Operation().GetHubPortInfo(), 1);
  EXPECT_EQ(Drive().m_nHubPort, 2);
  DEVINST hub = 0;
  ASSERT_EQ(CM_Get_Parent(&hub, bridge, 0), CR_SUCCESS);
  EXPECT_EQ(Drive().m_hubInst, hub);

  const DEVINST disk = Drive().m_devInst;
  Drive().m_devInst = 0;
  Drive().m_parentInst = 0;
  ASSERT_EQ(Operation().RescanDeviceWithUsbSataBridge(), 1);
  EXPECT_EQ(Drive().m_parentInst, bridge);
  EXPECT_EQ(Drive().m_devInst, disk);
  char line[200];
  std::snprintf(line, sizeof line,
                "MPTestOperation::RescanDeviceWithUsbSataBridge -> [DUT 0] Get ata device, Port: "
                "2, USBSataBridgeInst: %lu, ATADiskInst: %lu\n",
                static_cast<unsigned long>(bridge), static_cast<unsigned long>(disk));
  EXPECT_TRUE(Logged(line));

  // Nothing on the port: the wait ends after twice the reboot timeout.
  Drive().m_nHubPort = 3;
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(Operation().RescanDeviceWithUsbSataBridge(), 0);
  EXPECT_GE(GetTickCount64() - start, 20000u);
  EXPECT_EQ(CountLogged("MPTestOperation::RescanDeviceWithUsbSataBridge -> [DUT 0] No device "
                        "connected\n"),
            20);
  EXPECT_TRUE(
      Logged("MPTestOperation::RescanDeviceWithUsbSataBridge -> [DUT 0] Scan device timeout\n"));
}

TEST_F(DriveTest, DeletePartitionInfoClearsADataDiskOnly) {
  BindSata(kModelMarkerDisk);
  ASSERT_EQ(Operation().DeletePartitionInfo(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Clear Partition  -> Pass");
  EXPECT_TRUE(
      Logged("MPTestOperation::DeletePartitionInfo -> [DUT 0] Partition on disk deleted\n"));
  BYTE layout[48] = {};
  ASSERT_TRUE(DiskOperation::GetDiskLayout(Drive().m_diskInst, layout, sizeof(layout)));
  EXPECT_EQ(layout[0], PARTITION_STYLE_RAW);

  const struct {
    DEVINST disk;
    const char* line;
  } cases[] = {
      {DiskInstance(0), "MPTestOperation::DeletePartitionInfo -> [DUT 0] Delete partition fail\n"},
      {0xDEAD, "MPTestOperation::DeletePartitionInfo -> [DUT 0] Get disk number fail\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Drive().m_diskInst = c.disk;
    EXPECT_EQ(Operation().DeletePartitionInfo(), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Clear Partition  -> Fail");
    EXPECT_TRUE(Logged(c.line));
  }
}

TEST_F(DriveTest, PatchForNvmeDevicePowerOnClearsBitTwentyNine) {
  BindNvme(kFullDrive);
  ASSERT_EQ(Word(Memory(kPowerOnPatch, 4)), 0x20000011u);
  ASSERT_EQ(Operation().PatchForNvmeDevicePowerOn(), 1);
  EXPECT_EQ(Word(Memory(kPowerOnPatch, 4)), 0x00000011u);
  EXPECT_EQ(AccessesAt(VendorCommands(), kPowerOnPatch), (std::vector<DWORD>{0xFA, 0xFB}));
  const struct {
    json fault;
    const char* line;
  } cases[] = {
      {Refused("0xFA"),
       "MPTestOperation::PatchForNvmeDevicePowerOn -> [DUT 0] Read register(0xff601840) fail\n"},
      {Refused("0xFB"),
       "MPTestOperation::PatchForNvmeDevicePowerOn -> [DUT 0] Write register(0xff601840) fail\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    AddFault(c.fault);
    EXPECT_EQ(Operation().PatchForNvmeDevicePowerOn(), 0);
    EXPECT_TRUE(Logged(c.line));
    sim::Machine::Current().GetFaults().Clear();
  }
  // A drive that has left the bus cannot be opened.
  const DEVINST present = Drive().m_devInst;
  Drive().m_devInst = 0;
  EXPECT_EQ(Operation().PatchForNvmeDevicePowerOn(), 0);
  EXPECT_TRUE(Logged("MPTestOperation::PatchForNvmeDevicePowerOn -> [DUT 0] Open device fail\n"));
  Drive().m_devInst = present;
  // Every power-on sets the bit again.
  ControllerOf(kFullDrive).PowerCycle();
  EXPECT_EQ(Word(Memory(kPowerOnPatch, 4)), 0x20000011u);
}

TEST_F(DriveTest, RegisterBytesByBlockStayInsideTheirBlock) {
  constexpr DWORD kBase = 0x80120000;
  BindNvme(kFullDrive);
  const std::vector<BYTE> before = Memory(kBase, 512);
  const std::vector<BYTE> data = Pattern(12, 3);
  ASSERT_EQ(Operation().WriteRegByBlock(kBase + 500, 12, data.data()), 1);
  std::vector<BYTE> expected = before;
  std::copy(data.begin(), data.end(), expected.begin() + 500);
  EXPECT_EQ(Memory(kBase, 512), expected);
  EXPECT_TRUE(
      Logged("MPTestOperation::WriteRegByBlock -> [DUT 0] BaseAddr: 0x80120000, index: 500\n"));
  BYTE out[12] = {};
  ASSERT_EQ(Operation().ReadRegByBlock(kBase + 500, 12, out), 1);
  EXPECT_EQ(std::vector<BYTE>(out, out + 12), data);

  // Bytes that would run past the block are refused before any command.
  Mark();
  BYTE wide[16] = {};
  EXPECT_EQ(Operation().WriteRegByBlock(kBase + 500, 13, wide), 0);
  EXPECT_EQ(Operation().ReadRegByBlock(kBase + 509, 4, wide), 0);
  EXPECT_EQ(Operation().WriteRegByBlock(kBase, 513, wide), 0);
  EXPECT_TRUE(VendorCommands().empty());
  EXPECT_EQ(Memory(kBase, 512), expected);

  // The chip's strap register keeps its value: the block reads back
  // different and the write is a failure.
  constexpr DWORD kStrapBlock = 0xFF501000;
  const BYTE strap[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(Operation().WriteRegByBlock(kStrapBlock + 0x18, 4, strap), 0);
  EXPECT_TRUE(
      Logged("MPTestOperation::WriteRegByBlock -> [DUT 0] Compare block(0xff501000) fail\n"));
}

}  // namespace
}  // namespace drive_test
