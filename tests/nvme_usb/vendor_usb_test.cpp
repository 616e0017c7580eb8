// The vendor command set on the USB route of each bridge kind: the CDW13 of
// each family (sub-command << 16 + parameter word, extra byte << 24), its
// CDW12 and CDW14, NSID and length, as the ASMedia and JMicron tunnels
// submit them and the maker's bridge carries them in its CDB; and the
// requests the USB route refuses or cannot carry.
#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>

#include "usb_machine.h"
#include "usb_records.h"

namespace usb_test {
namespace {

constexpr DWORD kRam = 0xA0040000;
constexpr int kAnyResult = -1;

enum Phase : BYTE { kNone = 0, kIn = 1, kOut = 2 };

struct VendorRow {
  const char* name;
  std::function<int(NvmeSSD&)> call;
  BYTE opcode;
  DWORD nsid;  // on the tunnels
  DWORD cdw12;
  DWORD cdw13;
  DWORD cdw14;
  Phase phase;
  DWORD length;  // the caller's
  int result = 1;
  // Undoes what the row leaves on the drive for the tests after it, once
  // its requests are checked.
  std::function<int(NvmeSSD&)> undo = nullptr;
};

void PrintTo(const VendorRow& row, std::ostream* out) { *out << row.name; }

std::vector<BYTE> g_buffer(0x10000);
BYTE* Buffer() { return g_buffer.data(); }

const VendorRow kRows[] = {
    {"WriteReg", [](NvmeSSD& d) { return d.WriteReg(kRam, 6, Buffer()); }, 0xFB, 0, kRam, 6, 0,
     kOut, 6},
    {"ReadBlk", [](NvmeSSD& d) { return d.ReadBlk(kRam, 1, 512, Buffer()); }, 0xFA, 0, kRam,
     0x10001, 0, kIn, 512},
    {"WriteBlk", [](NvmeSSD& d) { return d.WriteBlk(kRam, 1, 512, Buffer()); }, 0xFB, 0, kRam,
     0x10001, 0, kOut, 512},
    {"ReadLba", [](NvmeSSD& d) { return d.ReadLba(0x100000002, 1, 512, Buffer()); }, 0xFA, 0, 2,
     0x20001, 1, kIn, 512, kAnyResult},
    // A reply laid out as an OFA request, for the PBA and the firmware mode.
    {"GetPba", [](NvmeSSD& d) { return d.GetPba(8, Buffer()); }, 0xFA, 0, 8, 0x30000, 0, kIn, 156},
    {"GetFwMode",
     [](NvmeSSD& d) {
       char text[256];
       return d.GetFwMode(text);
     },
     0xFA, 0, 0, 0x30000, 0, kIn, 156},
    {"ReadL2pBitMap", [](NvmeSSD& d) { return d.ReadL2pBitMap(0x100000002, 8, 512, Buffer()); },
     0xFA, 0, 1, 0x120008, 2, kIn, 512},
    {"SmartLog", [](NvmeSSD& d) { return d.SmartLog(512, Buffer()); }, 0xFA, 0, 0, 0x600000, 0, kIn,
     512},
    {"ReadBranch", [](NvmeSSD& d) { return d.ReadBranch(32, Buffer()); }, 0xFA, 0, 0, 0xC20000, 0,
     kIn, 32},
    {"SetSblkItem", [](NvmeSSD& d) { return d.SetSblkItem(3, 5, Buffer()); }, 0xFB, 0, 3, 0x40005,
     0, kOut, 5},
    {"SetSblkOffsetItem", [](NvmeSSD& d) { return d.SetSblkOffsetItem(0x40, 5, Buffer()); }, 0xFB,
     0, 0x40, 0x40005, 0xFF, kOut, 5},
    {"SetFwMode", [](NvmeSSD& d) { return d.SetFwMode(0); }, 0xFC, 0, 0, 0x40000, 0, kNone, 0},
    {"LockNor", [](NvmeSSD& d) { return d.LockNor(0); }, 0xFC, 0, 0, 0x50000, 0, kNone, 0},
    {"EraseNorSector", [](NvmeSSD& d) { return d.EraseNorSector(0x21000); }, 0xFC, 0, 0x21000,
     0x20000, 0, kNone, 0},
    {"ManualDlSpi", [](NvmeSSD& d) { return d.ManualDlSpi(kRam, 0x21000, 0x200); }, 0xFC, 0, kRam,
     0x70200, 0x21000, kNone, 0},
    // A length without a data phase, on the maker's bridge too.
    {"EmmcRead", [](NvmeSSD& d) { return d.EmmcRead(0x1000, kRam, 0x200); }, 0xFC, 0, 0x1000,
     0x80200, kRam, kNone, 0},
    {"EmmcWrite", [](NvmeSSD& d) { return d.EmmcWrite(0x1000, kRam, 0x200); }, 0xFC, 0, 0x1000,
     0x90200, kRam, kNone, 0},
    {"CleanSmart", [](NvmeSSD& d) { return d.CleanSmart(); }, 0xFC, 0, 0, 0xB10000, 0, kNone, 0},
    {"SelfTest", [](NvmeSSD& d) { return d.SelfTest(1, 2); }, 0xFC, 0, 0, 0xC00201, 0, kNone, 0},
    {"FunctionTest", [](NvmeSSD& d) { return d.FunctionTest(); }, 0xFC, 0, 0, 0xC10000, 0, kNone,
     0},
    {"SystemPrint", [](NvmeSSD& d) { return d.SystemPrint(); }, 0xFC, 0, 0, 0xF20000, 0, kNone, 0},
    // NSID 1 on the tunnels; the maker's bridge carries none (and the drive
    // erases namespace 1 only).
    {"SES0", [](NvmeSSD& d) { return d.SES0(); }, 0xFC, 1, 0, 0x140000, 0, kNone, 0, kAnyResult},
    {"SES1", [](NvmeSSD& d) { return d.SES1(); }, 0xFC, 1, 512, 0x150000, 0, kNone, 0, kAnyResult},
    // The drive writable again for the tests after it.
    {"WPEnable", [](NvmeSSD& d) { return d.WPEnable(); }, 0xFC, 0, 0, 0x160000, 0, kNone, 0, 1,
     [](NvmeSSD& d) { return d.WPDisable(); }},
    {"WPDisable", [](NvmeSSD& d) { return d.WPDisable(); }, 0xFC, 0, 0, 0x170000, 0, kNone, 0},
    // The count in CDW13; its words of 4 bytes move, as on the Windows routes.
    {"MdioRead", [](NvmeSSD& d) { return d.MdioRead(1, 2, 3, 2, Buffer()); }, 0xC0, 0, 0x40430000,
     0x50002, 0, kIn, 8},
    {"MdioWrite", [](NvmeSSD& d) { return d.MdioWrite(1, 2, 3, 2, Buffer()); }, 0xC1, 0, 0x40430000,
     0x40002, 0, kOut, 8},
    // The LLF block write is a vendor control here.
    {"LlfWriteBlk", [](NvmeSSD& d) { return d.LlfWriteBlk(0x1234, 2); }, 0xFC, 0, 0x1234, 0x430002,
     0, kNone, 0, kAnyResult},
    {"LlfExecute", [](NvmeSSD& d) { return d.LlfExecute(1, 2, 0x5678); }, 0xFC, 0, 0x5678, 0x440201,
     0, kNone, 0, kAnyResult},
    {"LlfReadId", [](NvmeSSD& d) { return d.LlfReadId(1, 2); }, 0xFC, 0, 0, 0x500201, 0, kNone, 0,
     kAnyResult},
    {"LlfSsdInfo", [](NvmeSSD& d) { return d.LlfSsdInfo(7, 16, Buffer()); }, 0xFA, 0, 0, 0x400007,
     0, kIn, 16},
    {"LlfResp", [](NvmeSSD& d) { return d.LlfResp(16, Buffer()); }, 0xFA, 0, 0, 0x410000, 0, kIn,
     16},
    {"LlfGetDbt", [](NvmeSSD& d) { return d.LlfGetDbt(1, 512, Buffer()); }, 0xFA, 0, 0, 0x420001, 0,
     kIn, 512},
    // Die + CE x 4 + channel x 32 + extra x 256 in CDW14 (no flash there).
    {"GetBsInfo", [](NvmeSSD& d) { return d.GetBsInfo(1, 2, 3, 8, 4096, 4, Buffer()); }, 0xFA, 0, 0,
     0x430008, 0x42B, kIn, 4096, kAnyResult},
    {"GetOriginalRdt", [](NvmeSSD& d) { return d.GetOriginalRdt(1, 1, 0, 1, 512, 0, Buffer()); },
     0xFA, 0, 0, 0x1430001, 0x24, kIn, 512},
};

DWORD Blocks(DWORD length) { return (length + 511) / 512 * 512; }

class VendorUsbRequest : public UsbTest,
                         public ::testing::WithParamInterface<std::tuple<int, VendorRow>> {};

TEST_P(VendorUsbRequest, SendsItsWords) {
  const auto& [port, row] = GetParam();
  ASSERT_EQ(device_.OpenUsbDisk(DiskOf(port)), 1);
  Mark();
  const int result = row.call(device_);
  if (row.result != kAnyResult) {
    EXPECT_EQ(result, row.result);
  }
  const Entry entry{row.opcode, row.nsid, {row.length / 4, 0, row.cdw12, row.cdw13, row.cdw14}};
  const DWORD moved = row.phase == kNone ? 0 : Blocks(row.length);
  switch (port) {
    case kAsmedia:
      EXPECT_EQ(Cdbs(port), AsmediaCdbs(row.phase, moved));
      EXPECT_EQ(TunnelSubmissions(window_, port), std::vector<std::string>{AsmediaEntry(entry)});
      break;
    case kJmicron:
      EXPECT_EQ(Cdbs(port), JmicronCdbs(row.phase == kNone ? 1 : row.phase == kIn ? 2 : 3, moved));
      EXPECT_EQ(TunnelSubmissions(window_, port), std::vector<std::string>{JmicronBlock(entry)});
      break;
    default: {
      const std::string cdb =
          MakerCdb(row.phase == kIn ? 0xE4 : 0xE5, static_cast<WORD>(row.length), row.opcode,
                   row.cdw12, row.cdw13, row.cdw14);
      EXPECT_EQ(MakerTunnelCdbs(Cdbs(port)), std::vector<std::string>{cdb});
    }
  }
  if (row.undo) (void)row.undo(device_);
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<int, VendorRow>>& info) {
  static const char* const kNames[] = {"", "Maker", "Asmedia", "Jmicron"};
  return std::string(kNames[std::get<0>(info.param)]) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Families, VendorUsbRequest,
                         ::testing::Combine(::testing::Values(kMaker, kAsmedia, kJmicron),
                                            ::testing::ValuesIn(kRows)),
                         RowName);

class VendorUsb : public UsbTest {
 protected:
  void Open(int port) { ASSERT_EQ(device_.OpenUsbDisk(DiskOf(port)), 1); }
};

// A word of 0x10000 or more would spill into the sub-command bits: the
// register read would become a block read, the SPI download an eMMC write.
TEST_F(VendorUsb, ParameterWordsAbove16BitsAreRefusedBeforeAnyCdb) {
  for (int port : {kMaker, kAsmedia, kJmicron}) {
    Open(port);
    Mark();
    EXPECT_EQ(device_.ReadReg(kRam, 0x10000, Buffer()), 0);
    EXPECT_EQ(device_.ManualDlSpi(kRam, 0, 0x20000), 0);
    EXPECT_EQ(device_.ReadBlk(kRam, 0x10000, 0x2000000, Buffer()), 0);
    EXPECT_EQ(device_.MdioRead(0, 0, 0, 0x10000, Buffer()), 0);
    EXPECT_EQ(RequestCount(port), 0u) << port;
    device_.Close();
  }
  EXPECT_TRUE(Logged("Vendor command 0xFC/0x07 refused: parameter word above 16 bits"));
}

TEST_F(VendorUsb, ConfigurationReadNeedsTheMakersBridge) {
  Open(kMaker);
  Mark();
  EXPECT_EQ(device_.GetConfig(2, 1, 512, Buffer()), 1);
  const std::string cdb = MakerCdb(0xE4, 512, 0xFA, 0, 0x40201, 0);
  EXPECT_EQ(MakerTunnelCdbs(Cdbs(kMaker)), std::vector<std::string>{cdb});
  device_.Close();
  for (int port : {kAsmedia, kJmicron}) {
    Open(port);
    Mark();
    EXPECT_EQ(device_.GetConfig(2, 1, 512, Buffer()), 0);
    EXPECT_EQ(RequestCount(port), 0u);
    device_.Close();
  }
  EXPECT_TRUE(Logged("NvmeSSD::GetConfigUsb -> Ret: -1"));
}

// The mode is completion dword 0 of the reply (byte 116), the PBA its data
// (bytes 152 to 155).
TEST_F(VendorUsb, ModeAndPbaComeFromTheReplysOfaLayout) {
  for (int port : {kMaker, kAsmedia, kJmicron}) {
    Open(port);
    char text[256] = {};
    ASSERT_EQ(device_.SetFwMode(1), 1);
    EXPECT_EQ(device_.GetFwMode(text), 1);
    EXPECT_STREQ(text, "llf mode");
    ASSERT_EQ(device_.SetFwMode(0), 1);
    EXPECT_EQ(device_.GetFwMode(text), 1);
    EXPECT_STREQ(text, "normal mode");
    // An LBA never written maps to no physical address.
    BYTE pba[5];
    std::memset(pba, 0xEE, sizeof pba);
    EXPECT_EQ(device_.GetPba(0x7654321, pba), 1);
    const std::vector<BYTE> expected{0xFF, 0xFF, 0xFF, 0xFF, 0xEE};
    EXPECT_EQ(std::vector<BYTE>(pba, pba + 5), expected);
    device_.Close();
  }
  EXPECT_TRUE(Logged("NvmeSSD::GetFwModeUsb ---------------> result : 0x1"));
}

TEST_F(VendorUsb, FailedCommandLogsTheVariantAndItsCode) {
  Open(kAsmedia);
  AddDriveFault({{"kind", "nvme_status"},
                 {"device", DriveKey(kAsmedia)},
                 {"nvme_opcode", 0xFC},
                 {"queue", "admin"},
                 {"sct", 0},
                 {"sc", 2},
                 {"nth", 0}});
  EXPECT_EQ(device_.CleanSmart(), 0);
  EXPECT_TRUE(Logged("NvmeSSD::CleanSmartUsb -> Ret: -1"));
}

}  // namespace
}  // namespace usb_test
