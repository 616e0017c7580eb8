// ENE, I2C, QNM, MDIO and eMMC on the Windows routes. ENE, I2C, QNM and MDIO
// have no Intel RST variant.
#include "vendor_rows.h"

namespace vendor_test {
namespace {

constexpr DWORD kRam = 0xA0040000;

std::vector<BYTE> WithPad(std::vector<BYTE> bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

const Row kRows[] = {
    // The register's bytes swapped in CDW12 bits 31:16, the device in 7:0,
    // the plain length in CDW13 and the extra byte above the sub-command.
    {"EneRead", [](NvmeSSD& d) { return d.EneRead(0x12, 0x56, 0x1234, 3, Scratch()); }, 0xFA, 0,
     kNoIrst, 0x34120012, 0x56100003, 0, 0, 2, 4, 0},
    {"EneWrite",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(3);
       return d.EneWrite(0x12, 0x56, 0x1234, 3, data.data());
     },
     0xFB, 0, kNoIrst, 0x34120012, 0x56100003, 0, 0, 1, 4, 0, WithPad(Pattern(3), 4)},
    {"I2CRead", [](NvmeSSD& d) { return d.I2CRead(0x50, 6, Scratch()); }, 0xFA, 0, kNoIrst, 0x50,
     0x00100006, 0, 0, 2, 8, 0},
    {"I2CWrite",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(6);
       return d.I2CWrite(0x50, 6, data.data());
     },
     0xFB, 0, kNoIrst, 0x50, 0x00100006, 0, 0, 1, 8, 0, WithPad(Pattern(6), 8)},
    {"QnmRead", [](NvmeSSD& d) { return d.QnmRead(0x20, 5, Scratch()); }, 0xFA, 0, kNoIrst, 0x20,
     0x00110000, 0, 0, 2, 8, 0},
    // The length in CDW12 bits 31:16.
    {"QnmWrite",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(5);
       return d.QnmWrite(0x20, 5, data.data());
     },
     0xFB, 0, kNoIrst, 0x00050020, 0x00110000, 0, 0, 1, 8, 0, WithPad(Pattern(5), 8)},
    {"QnmReset", [](NvmeSSD& d) { return d.QnmReset(); }, 0xFC, 0, kNoIrst, 0, 0x00110000, 0, 0, 0,
     4, 0},
    // flag << 30 | page << 21 | addr << 16; count words of 4 bytes.
    {"MdioRead", [](NvmeSSD& d) { return d.MdioRead(1, 2, 3, 2, Scratch()); }, 0xC0, 0, kNoIrst,
     0x40430000, 0x00050002, 0, 0, 2, 8, 0},
    {"MdioWrite",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(8);
       return d.MdioWrite(1, 2, 3, 2, data.data());
     },
     0xC1, 0, kNoIrst, 0x40430000, 0x00040002, 0, 0, 1, 8, 0, Pattern(8)},
    {"EmmcWrite", [](NvmeSSD& d) { return d.EmmcWrite(0x1000, kRam, 0x200); }, 0xFC, 0, 1, 0x1000,
     0x00090200, kRam, 0, 0, 4, 4},
    {"EmmcRead", [](NvmeSSD& d) { return d.EmmcRead(0x1000, kRam, 0x200); }, 0xFC, 0, 1, 0x1000,
     0x00080200, kRam, 0, 0, 4, 4},
};

INSTANTIATE_TEST_SUITE_P(SideBand, VendorRecord,
                         ::testing::Combine(kRoutes, ::testing::ValuesIn(kRows)), RowName);

}  // namespace
}  // namespace vendor_test
