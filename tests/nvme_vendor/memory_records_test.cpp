// Registers, blocks, LBAs, the PBA and the L2P bitmap on the Windows routes.
#include "vendor_rows.h"

namespace vendor_test {
namespace {

constexpr DWORD kChipRegister = 0xFF501098;
constexpr DWORD kRam = 0xA0040000;

std::vector<BYTE> Padded(std::vector<BYTE> bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4, 0);
  return bytes;
}

const Row kRows[] = {
    // The length padded to whole dwords in CDW13 and the data area.
    {"ReadReg", [](NvmeSSD& d) { return d.ReadReg(kChipRegister, 5, Scratch()); }, 0xFA, 0, 1,
     kChipRegister, 0x00000008, 0, 0, 2, 8, 8},
    // Nothing to read: no data area, CDW10 = 0.
    {"ReadRegNothing", [](NvmeSSD& d) { return d.ReadReg(kChipRegister, 0, Scratch()); }, 0xFA, 0,
     1, kChipRegister, 0, 0, 0, 2, 0, 0},
    // The caller's six bytes, then a zero pad.
    {"WriteReg",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(6);
       return d.WriteReg(kRam, 6, data.data());
     },
     0xFB, 0, 1, kRam, 0x00000008, 0, 0, 1, 8, 8, Padded(Pattern(6))},
    {"ReadBlk", [](NvmeSSD& d) { return d.ReadBlk(kRam, 2, 1024, Scratch()); }, 0xFA, 0, 1, kRam,
     0x00010002, 0, 0, 2, 1024, 1024 + 4096},
    {"WriteBlk",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(512);
       return d.WriteBlk(kRam, 1, 512, data.data());
     },
     0xFB, 0, 1, kRam, 0x00010001, 0, 0, 1, 512, 512 + 4096, Pattern(512)},
    {"ReadLba", [](NvmeSSD& d) { return d.ReadLba(8, 1, 512, Scratch()); }, 0xFA, 0, 1, 8,
     0x00020001, 0, 0, 2, 512, 512 + 4096},
    // CDW12 the low dword, CDW14 the high one (beyond the drive: refused by it).
    {"ReadLbaHighDword",
     [](NvmeSSD& d) { return d.ReadLba(0x100000002, 1, 512, Scratch()); },
     0xFA,
     0,
     1,
     2,
     0x00020001,
     1,
     0,
     2,
     512,
     512 + 4096,
     {},
     kAnyResult},
    {"GetPba", [](NvmeSSD& d) { return d.GetPba(0x10, Scratch()); }, 0xFA, 0, 1, 0x10, 0x00030000,
     0, 0, 2, 4, 4100},
    // CDW12 the high dword, CDW14 the low one; the whole bitmap whatever the length.
    {"ReadL2pBitMap", [](NvmeSSD& d) { return d.ReadL2pBitMap(0x100000002, 8, 16, Scratch()); },
     0xFA, 0, kNoIrst, 1, 0x00120008, 2, 0, 2, 4096, 0},
};

INSTANTIATE_TEST_SUITE_P(Memory, VendorRecord,
                         ::testing::Combine(kRoutes, ::testing::ValuesIn(kRows)), RowName);

}  // namespace
}  // namespace vendor_test
