// The raw NAND family on the Windows routes: the NandAddress fields in the
// command words, NSID 0; in RST mode the OFA request goes to the adapter.
#include "vendor_rows.h"

namespace vendor_test {
namespace {

// Channel 1, CE 1, die 0.
constexpr DWORD kPosition = 0x24;

std::vector<BYTE> Feature() { return {0x44, 0x33, 0x22, 0x11}; }

const Row kRows[] = {
    {"NandErase", [](NvmeSSD& d) { return d.NandErase(1, 1, 0, 0x10, 2); }, 0xFC, 0, kNoIrst, 0x10,
     0x00800002, kPosition, 0, 0, 4, 0},
    // The documented example: channel 1, CE 2, die 3 (no flash fitted there).
    {"NandRead",
     [](NvmeSSD& d) { return d.NandRead(1, 2, 3, 0x10, 0x2, 7, 4, 9, 0xA5A5A5A5, Scratch()); },
     0xFA,
     0,
     kNoIrst,
     0x00020010,
     0x07800004,
     0x2B,
     9,
     2,
     2048,
     0,
     {},
     0},
    {"NandReadPara", [](NvmeSSD& d) { return d.NandReadPara(1, 1, 0, 6, Scratch()); }, 0xFA, 0,
     kNoIrst, 0, 0x00810000, kPosition, 0, 2, 8, 0},
    {"NandReadRetry",
     [](NvmeSSD& d) { return d.NandReadRetry(1, 1, 0, 0x10, 0, 1, 5, 9, 0xA5A5A5A5, Scratch()); },
     0xFA, 0, kNoIrst, 0x10, 0x05820001, kPosition, 9, 2, 512, 0},
    {"NandReadId", [](NvmeSSD& d) { return d.NandReadId(1, 1, 0, 8, Scratch()); }, 0xFA, 0, kNoIrst,
     0, 0x00830000, kPosition, 0, 2, 8, 0},
    {"NandGetFeature", [](NvmeSSD& d) { return d.NandGetFeature(1, 1, 0, 0x80, Scratch()); }, 0xFA,
     0, kNoIrst, 0x80, 0x00840000, kPosition, 0, 2, 512, 0},
    {"NandSoftRead",
     [](NvmeSSD& d) { return d.NandSoftRead(1, 1, 0, 0x10, 0, 3, 1, 9, 0xA5A5A5A5, Scratch()); },
     0xFA, 0, kNoIrst, 0x10, 0x03850001, kPosition, 9, 2, 512, 0},
    {"NandWrite",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(512);
       return d.NandWrite(1, 1, 0, 0x10, 0, 0, 1, 0, 0xA5A5A5A5, data.data());
     },
     0xFB, 0, kNoIrst, 0x10, 0x00800001, kPosition, 0, 1, 512, 0, Pattern(512)},
    // The count (2) in the extra byte sizes the data; the eighth parameter
    // (5) goes to the count field, the seventh (7) to CDW15.
    {"NandWritePowerCut",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(1024);
       return d.NandWritePowerCut(1, 1, 0, 0x20, 0, 2, 7, 5, 0xA5A5A5A5, data.data());
     },
     0xFB, 0, kNoIrst, 0x20, 0x02810005, kPosition, 7, 1, 1024, 0, Pattern(1024)},
    {"NandSetFeature", [](NvmeSSD& d) { return d.NandSetFeature(1, 1, 0, 0x80, 0x11223344); }, 0xFB,
     0, kNoIrst, 0x80, 0x00840000, kPosition, 0, 1, 512, 0, Feature()},
    {"NandReset", [](NvmeSSD& d) { return d.NandReset(); }, 0xFC, 0, kNoIrst, 0, 0x00810000, 0, 0,
     0, 4, 0},
    {"NandTest", [](NvmeSSD& d) { return d.NandTest(); }, 0xFC, 0, kNoIrst, 0, 0x00820000, 0, 0, 0,
     4, 0},
    {"NandConfig", [](NvmeSSD& d) { return d.NandConfig(1, 2, 3, 4, 5); }, 0xFC, 0, kNoIrst,
     0x00020001, 0x00830000, 3, 0x0504, 0, 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Nand, VendorRecord,
                         ::testing::Combine(kRoutes, ::testing::ValuesIn(kRows)), RowName);

}  // namespace
}  // namespace vendor_test
