// Configuration pages, the vendor SMART log, the branch, system-block items
// and the system-block reads by NAND coordinates on the Windows routes.
#include "vendor_rows.h"

namespace vendor_test {
namespace {

const Row kRows[] = {
    // Id in CDW13 bits 15:8, the count's low byte in 7:0, no CDW12.
    {"GetConfig", [](NvmeSSD& d) { return d.GetConfig(2, 1, 512, Scratch()); }, 0xFA, 0, 1, 0,
     0x00040201, 0, 0, 2, 512, 512 + 4096},
    {"SmartLog", [](NvmeSSD& d) { return d.SmartLog(512, Scratch()); }, 0xFA, 0, 1, 0, 0x00600000,
     0, 0, 2, 512, 512},
    {"ReadBranch", [](NvmeSSD& d) { return d.ReadBranch(30, Scratch()); }, 0xFA, 0, 1, 0,
     0x00C20000, 0, 0, 2, 32, 32},
    // The item in a 512-byte area.
    {"SetSblkItem",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(5);
       return d.SetSblkItem(3, 5, data.data());
     },
     0xFB, 0, 1, 3, 0x00040005, 0, 0, 1, 512, 512 + 4096, Pattern(5)},
    {"SetSblkOffsetItem",
     [](NvmeSSD& d) {
       std::vector<BYTE> data = Pattern(5);
       return d.SetSblkOffsetItem(0x40, 5, data.data());
     },
     0xFB, 0, 1, 0x40, 0x00040005, 0xFF, 0, 1, 512, 512 + 4096, Pattern(5)},
    // Channel 1, CE 1, die 0 in CDW14; NSID 0 on every route.
    {"GetBsInfo", [](NvmeSSD& d) { return d.GetBsInfo(1, 1, 0, 1, 512, 4, Scratch()); }, 0xFA, 0, 0,
     0, 0x00430001, 0x24, 0, 2, 512, 512 + 4096},
    // The extra byte 1 in CDW13 bits 31:24.
    {"GetOriginalRdt", [](NvmeSSD& d) { return d.GetOriginalRdt(1, 1, 0, 1, 512, 4, Scratch()); },
     0xFA, 0, 0, 0, 0x01430001, 0x24, 0, 2, 512, 512 + 4096},
};

INSTANTIATE_TEST_SUITE_P(SystemBlock, VendorRecord,
                         ::testing::Combine(kRoutes, ::testing::ValuesIn(kRows)), RowName);

}  // namespace
}  // namespace vendor_test
