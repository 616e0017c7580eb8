// The facade sends every operation of a SATA disk (kind 1) and of an AHCI
// controller (kind 2) to the SATA library with the arguments the facade's
// table gives, the slot last; counts and lengths the library's 16 bits
// cannot carry, and firmware pieces that are no whole 512-byte units, are
// refused without a call.
#include <functional>
#include <string>

#include "QrxAtad.h"
#include "facade_machine.h"

namespace facade_test {
namespace {

using nlohmann::json;

// One facade operation: call runs it on a QrxSSD and returns its result, function is the export
// name its library record must carry, and arguments is the JSON text of the expected arguments, to
// which the test appends the slot.
struct Routed {
  const char* operation;
  std::function<int(QrxSSD&)> call;
  const char* function;
  const char* arguments;  // before the slot
};

// Shared buffer for every row; its 131072 bytes cover the 65536-byte firmware piece, the largest
// the table passes.
BYTE g_buffer[0x20000];
// Output targets whose addresses the facade passes on; the records show them only as {"pointer":
// true}, so their contents are never checked.
UINT64 g_capacity;
CString g_name;
int g_number;
char g_text[1024];
DWORD g_dword;

// Each row's arguments differ from one another, so that two of them swapped
// on the way show.
const Routed kRoutes[] = {
    {"DeviceClose", [](QrxSSD& d) { return d.DeviceClose(); }, "QaClose", "[]"},
    {"DeviceCapacity", [](QrxSSD& d) { return d.DeviceCapacity(&g_capacity); }, "QaCapacity",
     R"([{"pointer": true}])"},
    {"DeviceCleanSmart", [](QrxSSD& d) { return d.DeviceCleanSmart(); }, "QaCleanSmart", "[]"},
    {"DeviceEraseNor", [](QrxSSD& d) { return d.DeviceEraseNor(0x1FF); }, "QaEraseNor", "[255]"},
    {"DeviceEraseNorSector", [](QrxSSD& d) { return d.DeviceEraseNorSector(0x13000); },
     "QaEraseNorSector", "[77824]"},
    {"DeviceFormat", [](QrxSSD& d) { return d.DeviceFormat(); }, "QaSecurityErase", "[]"},
    {"DeviceFunctionTest", [](QrxSSD& d) { return d.DeviceFunctionTest(); }, "QaFunctionTest",
     "[]"},
    {"DeviceFwActivate", [](QrxSSD& d) { return d.DeviceFwActivate(1, 2); }, "QaFwActivate", "[]"},
    {"DeviceFwDownload", [](QrxSSD& d) { return d.DeviceFwDownload(0x4000, 0x10000, g_buffer); },
     "QaFwDownload", R"([3, 32, 128, {"bytes": 65536}])"},
    {"DeviceGetBsInfo", [](QrxSSD& d) { return d.DeviceGetBsInfo(0x101, 2, 3, 4, g_buffer, 5); },
     "QaGetBsInfo", R"([1, 2, 4, {"bytes": 2048}])"},
    {"DeviceGetDevName", [](QrxSSD& d) { return d.DeviceGetDevName(&g_name); }, "QaGetDevName",
     R"([{"pointer": true}])"},
    {"DeviceGetDiskNum", [](QrxSSD& d) { return d.DeviceGetDiskNum(&g_number); }, "QaGetDiskNum",
     R"([{"pointer": true}])"},
    {"DeviceGetFwMode", [](QrxSSD& d) { return d.DeviceGetFwMode(g_text); }, "QaGetFWMode",
     R"([{"pointer": true}])"},
    {"DeviceGetMaxTxLen", [](QrxSSD& d) { return d.DeviceGetMaxTxLen(&g_dword); }, "QaGetMaxTxLen",
     R"([{"pointer": true}])"},
    {"DeviceGetPath", [](QrxSSD& d) { return d.DeviceGetPath(0x102, &g_number); }, "QaGetPath2",
     R"([2, {"pointer": true}])"},
    {"DeviceIdentify", [](QrxSSD& d) { return d.DeviceIdentify(nullptr, 0); }, "QaIdentify",
     R"([512, {"bytes": 512}])"},
    {"DeviceSyncCache", [](QrxSSD& d) { return d.DeviceSyncCache(); }, "QaSychronizeCache10", "[]"},
    {"DeviceLlfAll", [](QrxSSD& d) { return d.DeviceLlfAll(); }, "QaLLFAll", "[]"},
    {"DeviceLlfCalibrate", [](QrxSSD& d) { return d.DeviceLlfCalibrate(0x101, 2); },
     "QaLLFCalibrate", "[1, 2]"},
    {"DeviceLlfEraseNand", [](QrxSSD& d) { return d.DeviceLlfEraseNand(3); }, "QaLLFEraseNand",
     "[3]"},
    {"DeviceLlfExecute", [](QrxSSD& d) { return d.DeviceLlfExecute(1, 2, 0x12345678); },
     "QaLLFExecute", "[1, 2, 305419896]"},
    {"DeviceLlfFwUpdate", [](QrxSSD& d) { return d.DeviceLlfFwUpdate(); }, "QaLLFFWUpdate", "[]"},
    {"DeviceLlfInit", [](QrxSSD& d) { return d.DeviceLlfInit(4, 0x105); }, "QaLLFInit", "[4, 5]"},
    {"DeviceLlfOdbt", [](QrxSSD& d) { return d.DeviceLlfOdbt(6); }, "QaLLFODBT", "[6]"},
    {"DeviceLlfReadId", [](QrxSSD& d) { return d.DeviceLlfReadId(7, 8); }, "QaLLFReadId", "[7, 8]"},
    {"DeviceLlfResp", [](QrxSSD& d) { return d.DeviceLlfResp(64, g_buffer); }, "QaLLFResponse",
     R"([64, {"bytes": 64}])"},
    {"DeviceLlfSsdInfo", [](QrxSSD& d) { return d.DeviceLlfSsdInfo(0x12345, 512, g_buffer); },
     "QaLLFSSDInfo", R"([9029, 512, {"bytes": 512}])"},
    {"DeviceLockNor", [](QrxSSD& d) { return d.DeviceLockNor(1); }, "QaLockNor", "[1]"},
    {"DeviceRead10", [](QrxSSD& d) { return d.DeviceRead10(7, 2, 9999, g_buffer); }, "QaRead10",
     R"([7, 2, {"bytes": 1024}])"},
    {"DeviceReadBlk", [](QrxSSD& d) { return d.DeviceReadBlk(0xA0100000, 1, 0, g_buffer); },
     "QaReadBlk", R"([2685403136, 1, {"bytes": 512}])"},
    {"DeviceReadCapacity10", [](QrxSSD& d) { return d.DeviceReadCapacity10(g_text); },
     "QaReadCapacity10", R"([{"pointer": true}])"},
    {"DeviceReadReg", [](QrxSSD& d) { return d.DeviceReadReg(0xFF501098, 4, &g_dword); },
     "QaReadReg", R"([4283437208, 4, {"bytes": 4}])"},
    {"DeviceReady", [](QrxSSD& d) { return d.DeviceReady(); }, "QaReady", "[]"},
    {"DeviceReboot", [](QrxSSD& d) { return d.DeviceReboot(0x102); }, "QaReboot", "[2]"},
    {"DeviceSpiProgram", [](QrxSSD& d) { return d.DeviceSpiProgram(0xA0100000, 0, 100); },
     "QaSPIPagePro", "[2685403136, 0, 26]"},
    {"DeviceSecurityErase", [](QrxSSD& d) { return d.DeviceSecurityErase(); }, "QaSecurityErase",
     "[]"},
    {"DeviceSelfTest", [](QrxSSD& d) { return d.DeviceSelfTest(1, 0x202); }, "QaSelfTest",
     "[1, 2]"},
    {"DeviceSetFwMode", [](QrxSSD& d) { return d.DeviceSetFwMode(0x100); }, "QaSetFWMode", "[0]"},
    {"DeviceSetSblkItem", [](QrxSSD& d) { return d.DeviceSetSblkItem(1, 4, g_buffer); },
     "QaSetSblkItem", R"([1, 4, {"bytes": 4}])"},
    {"DeviceWrite10", [](QrxSSD& d) { return d.DeviceWrite10(7, 2, 0, g_buffer); }, "QaWrite10",
     R"([7, 2, {"bytes": 1024}])"},
    {"DeviceWriteBlk", [](QrxSSD& d) { return d.DeviceWriteBlk(0xA0100000, 1, 0, g_buffer); },
     "QaWriteBlk", R"([2685403136, 1, {"bytes": 512}])"},
    {"DeviceWriteReg", [](QrxSSD& d) { return d.DeviceWriteReg(0xA0100000, 4, &g_dword); },
     "QaWriteReg", R"([2685403136, 4, {"bytes": 4}])"},
};

// The slot is left unopened: the library refuses each call, and its record
// shows where the facade sent it.
TEST_F(FacadeTest, EveryOperationOfBothSataKindsReachesTheSataLibrary) {
  // Each kind gets its own slot and device instance, the disk for kind 1 and the AHCI controller
  // for kind 2, so the slot in each record also tells which object sent it.
  struct Bound {
    int kind;
    int slot;
    DEVINST devInst;
  } objects[] = {{SSD_INTERFACE_SATA, 9, DiskInst(kQc1300Disk)},
                 {SSD_INTERFACE_AHCI, 10, AhciInst()}};
  for (const Bound& bound : objects) {
    QrxSSD device;
    // The device is never opened, so the library returns 0 for every operation.
    device.init(bound.slot, bound.devInst, bound.kind);
    for (const Routed& route : kRoutes) {
      SCOPED_TRACE(std::string(route.operation) + " kind " + std::to_string(bound.kind));
      // Marking before each call leaves exactly this operation's record in Calls.
      Mark();
      EXPECT_EQ(route.call(device), 0);
      const auto calls = Calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0]["function"], route.function);
      json expected = json::parse(route.arguments);
      // The slot always goes last: the DeviceEraseNor row's [255] becomes [255, 9] for kind 1 and
      // [255, 10] for kind 2. The rows also expect narrowing on the way, such as 0x102 for
      // DeviceReboot arriving as 2, 0x12345 for DeviceLlfSsdInfo as 9029 (its low 16 bits), and
      // DeviceFwDownload's offset 0x4000 and length 0x10000 as 512-byte units 32 and 128.
      expected.push_back(bound.slot);
      EXPECT_EQ(calls[0]["arguments"], expected);
      EXPECT_EQ(calls[0]["result"], 0);
    }
  }
}

TEST_F(FacadeTest, OpenBindsTheSlotToTheDeviceInstance) {
  QrxSSD device;
  device.init(11, DiskInst(kQc1300Disk), SSD_INTERFACE_SATA);
  // Opening slot 11 on the disk's instance lets the following register read reach that drive and
  // return its value; the open record lists the slot first and then the instance, unlike the
  // routed exports, which take the slot last.
  ASSERT_EQ(device.DeviceOpen(), 1);
  DWORD chip = 0;
  EXPECT_EQ(device.DeviceReadReg(0xFF501098, 4, &chip), 1);
  EXPECT_EQ(chip, 0x13000001u);
  EXPECT_EQ(device.DeviceClose(), 1);
  const auto calls = Calls();
  // Open, register read and close each leave one record, in that order.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["function"], "QaOpenByInst");
  EXPECT_EQ(calls[0]["arguments"], json::array({11, DiskInst(kQc1300Disk)}));
  EXPECT_EQ(calls[0]["result"], 1);
  EXPECT_EQ(calls[1]["result"], 1);
}

// A call the facade must turn down before it reaches the SATA library; what names the case for the
// scoped trace.
struct Refused {
  const char* what;
  std::function<int(QrxSSD&)> call;
};

TEST_F(FacadeTest, WhatTheSataLibraryCannotTakeWholeIsRefusedWithoutACall) {
  // Each case breaks one limit: 0x10000 is 65536, one past the 16-bit maximum; 0x1FF is 511 bytes,
  // short of a 512-byte unit; 0x2FF is one unit plus 255 bytes; offset 0x100 lies inside a unit. A
  // zero length with a buffer is refused, while the next test shows that a zero length with null
  // passes as the image's end.
  const Refused cases[] = {
      {"firmware tail shorter than a unit",
       [](QrxSSD& d) { return d.DeviceFwDownload(0x10000, 0x1FF, g_buffer); }},
      {"firmware piece with a partial unit",
       [](QrxSSD& d) { return d.DeviceFwDownload(0, 0x2FF, g_buffer); }},
      {"firmware offset inside a unit",
       [](QrxSSD& d) { return d.DeviceFwDownload(0x100, 0x200, g_buffer); }},
      {"firmware end with data", [](QrxSSD& d) { return d.DeviceFwDownload(0x200, 0, g_buffer); }},
      {"firmware piece without data",
       [](QrxSSD& d) { return d.DeviceFwDownload(0x200, 0x200, nullptr); }},
      {"read of 65536 sectors", [](QrxSSD& d) { return d.DeviceRead10(0, 0x10000, 0, g_buffer); }},
      {"read of 65537 sectors", [](QrxSSD& d) { return d.DeviceRead10(0, 65537, 0, g_buffer); }},
      {"write of 65536 sectors",
       [](QrxSSD& d) { return d.DeviceWrite10(0, 0x10000, 0, g_buffer); }},
      {"block read of 65536", [](QrxSSD& d) { return d.DeviceReadBlk(0, 0x10000, 0, g_buffer); }},
      {"block write of 65536", [](QrxSSD& d) { return d.DeviceWriteBlk(0, 0x10000, 0, g_buffer); }},
      {"register read of 65536 bytes",
       [](QrxSSD& d) { return d.DeviceReadReg(0, 0x10000, g_buffer); }},
      {"register write of 65536 bytes",
       [](QrxSSD& d) { return d.DeviceWriteReg(0, 0x10000, g_buffer); }},
      {"LLF response of 65536 bytes", [](QrxSSD& d) { return d.DeviceLlfResp(0x10000, g_buffer); }},
      {"LLF information of 65536 bytes",
       [](QrxSSD& d) { return d.DeviceLlfSsdInfo(0, 0x10000, g_buffer); }},
  };
  QrxSSD device;
  // The device is never opened, yet no record at all may appear, which shows that the refusal
  // happens in the facade rather than in the library.
  device.init(12, DiskInst(kQc1300Disk), SSD_INTERFACE_SATA);
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    Mark();
    EXPECT_EQ(c.call(device), 0);
    EXPECT_TRUE(Calls().empty());
  }
}

// The other side of the limits: 0xFFFF counts and a zero-length end of image with no data all
// reach the library, each leaving one record in call order.
TEST_F(FacadeTest, LargestCountsAndTheEndOfImageStillReachTheLibrary) {
  QrxSSD device;
  device.init(12, DiskInst(kQc1300Disk), SSD_INTERFACE_SATA);
  (void)device.DeviceRead10(5, 0xFFFF, 0, g_buffer);
  (void)device.DeviceReadReg(0xA0100000, 0xFFFF, g_buffer);
  (void)device.DeviceFwDownload(0x20000, 0, nullptr);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  // 0xFFFF sectors of 512 bytes give 65535 times 512 = 33553920 bytes, while the register read of
  // 0xFFFF bytes describes 65535 bytes.
  EXPECT_EQ(calls[0]["arguments"], json::parse(R"([5, 65535, {"bytes": 33553920}, 12])"));
  EXPECT_EQ(calls[1]["arguments"], json::parse(R"([2685403136, 65535, {"bytes": 65535}, 12])"));
  // Offset 0x20000 arrives as unit 256 (131072 / 512), with length 0 and no buffer.
  EXPECT_EQ(calls[2]["arguments"], json::parse(R"([3, 256, 0, null, 12])"));
}

// Operations of one kind return 0 with no library call when used on the other kind: the SMART log
// on a SATA object and the system-block item on an NVMe one. A failed name request still calls the
// library, but it empties the caller's string.
TEST_F(FacadeTest, OperationsOfOneKindOnlyAndTheNameOnFailure) {
  QrxSSD sata;
  sata.init(13, DiskInst(kQc1300Disk), SSD_INTERFACE_SATA);
  BYTE log[512];
  // Filled with 0x77 so that any byte the refused SMART log read writes would show.
  std::fill(std::begin(log), std::end(log), BYTE{0x77});
  EXPECT_EQ(sata.DeviceGetSmartLog(2, 512, log), 0);
  for (BYTE byte : log) ASSERT_EQ(byte, 0x77);
  CString name = L"stale";
  EXPECT_EQ(sata.DeviceGetDevName(&name), 0);  // slot not open
  EXPECT_TRUE(name.IsEmpty());
  QrxSSD nvme;
  // Same slot and instance as the SATA object; only the kind differs.
  nvme.init(13, DiskInst(kQc1300Disk), SSD_INTERFACE_NVME);
  EXPECT_EQ(nvme.DeviceSetSblkItem(1, 4, log), 0);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);  // the name only
  EXPECT_EQ(calls[0]["function"], "QaGetDevName");
}

TEST_F(FacadeTest, HibernateGoesToTheSataLibraryForEveryKind) {
  // Hibernation takes the SATA library's DiskHibernate route even for the NVMe kind and without an
  // open slot, and returns 1.
  for (int kind : {SSD_INTERFACE_NVME, SSD_INTERFACE_SATA}) {
    SCOPED_TRACE(kind);
    QrxSSD device;
    device.init(14, DiskInst(kQc1300Disk), kind);
    Mark();
    EXPECT_EQ(device.DeviceHibernate(1, 0), 1);
    const auto calls = Calls("DiskHibernate");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["arguments"], json::array({1, 0}));
    bool slept = false;
    // A sleep record anywhere since the mark shows that the hibernation waited on the machine
    // clock.
    for (const json& record : window_.Records()) slept |= record.value("type", "") == "sleep";
    EXPECT_TRUE(slept);
  }
}

}  // namespace
}  // namespace facade_test
