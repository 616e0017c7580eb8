// SPI NOR control, the firmware mode and the reboot on the Windows routes.
#include "vendor_rows.h"

namespace vendor_test {
namespace {

constexpr DWORD kRam = 0xA0040000;
constexpr DWORD kSpareSector = 0x20000;

const Row kRows[] = {
    // Parameter bytes: NSID 0 on Intel RST too, a 4100-byte area there.
    {"LockNor", [](NvmeSSD& d) { return d.LockNor(0); }, 0xFC, 0, 0, 0, 0x00050000, 0, 0, 0, 4,
     4100},
    {"EraseNorSector", [](NvmeSSD& d) { return d.EraseNorSector(kSpareSector); }, 0xFC, 0, 1,
     kSpareSector, 0x00020000, 0, 0, 0, 4, 4100},
    {"EraseNor", [](NvmeSSD& d) { return d.EraseNor(0x5A); }, 0xFC, 0, 0, 0, 0x0000005A, 0, 0, 0, 4,
     4100},
    // CDW12 a, CDW14 b, the length in CDW13; a 4-byte area on every route.
    {"ManualDlSpi", [](NvmeSSD& d) { return d.ManualDlSpi(kRam, kSpareSector, 0x200); }, 0xFC, 0, 1,
     kRam, 0x00070200, kSpareSector, 0, 0, 4, 4},
    {"SetFwMode", [](NvmeSSD& d) { return d.SetFwMode(1); }, 0xFC, 0, 0, 0, 0x00040001, 0, 0, 0, 4,
     4100},
    {"GetFwMode", [](NvmeSSD& d) { return d.GetFwMode(Text()); }, 0xFC, 0, kNoIrst, 0, 0x00030000,
     0, 0, 0, 4, 0},
    {"SetFwModeBack", [](NvmeSSD& d) { return d.SetFwMode(0); }, 0xFC, 0, 0, 0, 0x00040000, 0, 0, 0,
     4, 4100},
};

INSTANTIATE_TEST_SUITE_P(NorAndMode, VendorRecord,
                         ::testing::Combine(kRoutes, ::testing::ValuesIn(kRows)), RowName);

}  // namespace
}  // namespace vendor_test
