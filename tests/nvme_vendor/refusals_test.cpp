// Requests whose values do not fit their fields, or whose caller's buffer
// is shorter than the transfer, are refused: 0, nothing sent, one log line
// naming the command. Padded transfers move exactly the caller's bytes.
#include <cstring>

#include "vendor_rows.h"

namespace vendor_test {
namespace {

using namespace device_test;

constexpr DWORD kRam = 0xA0040000;

std::vector<BYTE>& Big() {
  static std::vector<BYTE> buffer(0x40000);
  return buffer;
}

struct Refusal {
  const char* name;
  std::function<int(NvmeSSD&)> call;
  const char* logged;  // the refusal line
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

const Refusal kRefusals[] = {
    // 0x10000 padded bytes do not fit CDW13 bits 15:0.
    {"ReadReg64KiB", [](NvmeSSD& d) { return d.ReadReg(kRam, 0x10000, Big().data()); },
     "0xFA/0x00 refused: parameter word above 16 bits"},
    {"WriteReg64KiB", [](NvmeSSD& d) { return d.WriteReg(kRam, 0xFFFE, Big().data()); },
     "0xFB/0x00 refused: parameter word above 16 bits"},
    {"ReadBlkShortBuffer", [](NvmeSSD& d) { return d.ReadBlk(kRam, 2, 1023, Big().data()); },
     "0xFA/0x01 refused: buffer shorter than the transfer"},
    {"WriteBlkShortBuffer", [](NvmeSSD& d) { return d.WriteBlk(kRam, 1, 511, Big().data()); },
     "0xFB/0x01 refused: buffer shorter than the transfer"},
    {"ReadBlkCountAbove16Bits",
     [](NvmeSSD& d) { return d.ReadBlk(kRam, 0x10000, 0xFFFFFFFF, Big().data()); },
     "0xFA/0x01 refused: parameter word above 16 bits"},
    {"ReadLbaShortBuffer", [](NvmeSSD& d) { return d.ReadLba(0, 2, 512, Big().data()); },
     "0xFA/0x02 refused: buffer shorter than the transfer"},
    {"GetConfigCountAbove8Bits",
     [](NvmeSSD& d) { return d.GetConfig(1, 256, 256 * 512, Big().data()); },
     "0xFA/0x04 refused: count above 8 bits"},
    {"GetConfigShortBuffer", [](NvmeSSD& d) { return d.GetConfig(1, 2, 1000, Big().data()); },
     "0xFA/0x04 refused: buffer shorter than the transfer"},
    {"GetBsInfoShortBuffer",
     [](NvmeSSD& d) { return d.GetBsInfo(0, 0, 0, 2, 1000, 0, Big().data()); },
     "0xFA/0x43 refused: buffer shorter than the transfer"},
    {"LlfGetDbtShortBuffer", [](NvmeSSD& d) { return d.LlfGetDbt(2, 1000, Big().data()); },
     "0xFA/0x42 refused: buffer shorter than the transfer"},
    {"SetSblkItemAbove512", [](NvmeSSD& d) { return d.SetSblkItem(1, 513, Big().data()); },
     "0xFB/0x04 refused: item longer than 512 bytes"},
    // A length of 0x20000 does not fit: on the USB route it would turn the
    // command into another one.
    {"ManualDlSpiLength", [](NvmeSSD& d) { return d.ManualDlSpi(kRam, 0, 0x20000); },
     "0xFC/0x07 refused: parameter word above 16 bits"},
    {"EmmcWriteLength", [](NvmeSSD& d) { return d.EmmcWrite(0, kRam, 0x10000); },
     "0xFC/0x09 refused: parameter word above 16 bits"},
    {"QnmWriteLength", [](NvmeSSD& d) { return d.QnmWrite(0, 0x10000, Big().data()); },
     "0xFB/0x11 refused: length above 16 bits"},
    {"MdioReadCount", [](NvmeSSD& d) { return d.MdioRead(0, 0, 0, 0x10000, Big().data()); },
     "0xC0/0x05 refused: parameter word above 16 bits"},
    {"NandChannel8",
     [](NvmeSSD& d) { return d.NandRead(8, 0, 0, 0, 0, 0, 1, 0, 0xFFFFFFFF, Big().data()); },
     "0xFA/0x80 refused: channel, CE or die out of range"},
    {"NandCe8",
     [](NvmeSSD& d) { return d.NandWrite(0, 8, 0, 0, 0, 0, 1, 0, 0xFFFFFFFF, Big().data()); },
     "0xFB/0x80 refused: channel, CE or die out of range"},
    {"NandDie4", [](NvmeSSD& d) { return d.NandErase(0, 0, 4, 0, 1); },
     "0xFC/0x80 refused: channel, CE or die out of range"},
    {"GetBsInfoDie4", [](NvmeSSD& d) { return d.GetBsInfo(0, 0, 4, 1, 512, 0, Big().data()); },
     "0xFA/0x43 refused: channel, CE or die out of range"},
    // The power-cut write carries its count in the 8-bit extra byte.
    {"NandWritePowerCut256",
     [](NvmeSSD& d) {
       return d.NandWritePowerCut(0, 0, 0, 0, 0, 256, 0, 0, 0xFFFFFFFF, Big().data());
     },
     "0xFB/0x81 refused: count above 8 bits"},
    {"ReadRegNoBuffer", [](NvmeSSD& d) { return d.ReadReg(kRam, 4, nullptr); },
     "0xFA/0x00 refused: no buffer"},
    // The NAND write has no USB length: the Windows one alone asks for data.
    {"NandWriteNoBuffer",
     [](NvmeSSD& d) { return d.NandWrite(0, 0, 0, 0, 0, 0, 1, 0, 0xFFFFFFFF, nullptr); },
     "0xFB/0x80 refused: no buffer"},
};

class VendorRefusal : public DeviceTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(VendorRefusal, SendsNothing) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  EXPECT_EQ(GetParam().call(device_), 0);
  EXPECT_EQ(Requests("").size(), 0u);
  EXPECT_TRUE(Logged(std::string("Vendor command ") + GetParam().logged)) << GetParam().logged;
}

INSTANTIATE_TEST_SUITE_P(Windows, VendorRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

class PaddedTransfer : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
    std::memset(buffer_, 0xEE, sizeof buffer_);
  }
  BYTE buffer_[32];
};

// The bus holds what was written; the read hands over three bytes of the
// four it moved.
TEST_F(PaddedTransfer, EneReadReturnsTheCallersLength) {
  BYTE written[3] = {0xA1, 0xA2, 0xA3};
  ASSERT_EQ(device_.EneWrite(0x12, 0, 0x0400, 3, written), 1);
  ASSERT_EQ(device_.EneRead(0x12, 0, 0x0400, 3, buffer_), 1);
  EXPECT_EQ(buffer_[0], 0xA1);
  EXPECT_EQ(buffer_[1], 0xA2);
  EXPECT_EQ(buffer_[2], 0xA3);
  EXPECT_EQ(buffer_[3], 0xEE);
}

TEST_F(PaddedTransfer, ReadsStopAtTheCallersLength) {
  ASSERT_EQ(device_.ReadReg(0xFF501098, 1, buffer_), 1);
  EXPECT_EQ(buffer_[1], 0xEE);
  ASSERT_EQ(device_.I2CRead(0x50, 5, buffer_), 1);
  EXPECT_EQ(buffer_[5], 0xEE);
  ASSERT_EQ(device_.QnmRead(0x10, 6, buffer_), 1);
  EXPECT_EQ(buffer_[6], 0xEE);
  ASSERT_EQ(device_.LlfResp(7, buffer_), 1);
  EXPECT_EQ(buffer_[7], 0xEE);
  ASSERT_EQ(device_.ReadBranch(9, buffer_), 1);
  EXPECT_EQ(buffer_[9], 0xEE);
  ASSERT_EQ(device_.ReadL2pBitMap(0, 8, 10, buffer_), 1);
  EXPECT_EQ(buffer_[10], 0xEE);
}

}  // namespace
}  // namespace vendor_test
