// SMART clean, the drive's tests, the system print, the secure erases and
// write protection on the Windows routes.
#include "vendor_rows.h"

namespace vendor_test {
namespace {

int Writable(NvmeSSD& drive) { return drive.WPDisable(); }

const Row kRows[] = {
    {"CleanSmart", [](NvmeSSD& d) { return d.CleanSmart(); }, 0xFC, 0, 1, 0, 0x00B10000, 0, 0, 0, 4,
     4100},
    {"SelfTest", [](NvmeSSD& d) { return d.SelfTest(1, 2); }, 0xFC, 0, kNoIrst, 0, 0x00C00201, 0, 0,
     0, 4, 0},
    {"FunctionTest", [](NvmeSSD& d) { return d.FunctionTest(); }, 0xFC, 0, kNoIrst, 0, 0x00C10000,
     0, 0, 0, 4, 0},
    {"SystemPrint", [](NvmeSSD& d) { return d.SystemPrint(); }, 0xFC, 0, kNoIrst, 0, 0x00F20000, 0,
     0, 0, 4, 0},
    // The secure erases address namespace 1.
    {"SES0", [](NvmeSSD& d) { return d.SES0(); }, 0xFC, 1, 1, 0, 0x00140000, 0, 0, 0, 4, 4100},
    {"SES1", [](NvmeSSD& d) { return d.SES1(); }, 0xFC, 1, kNoIrst, 512, 0x00150000, 0, 0, 0, 4, 0},
    // The drive writable again for the tests after it.
    {"WPEnable",
     [](NvmeSSD& d) { return d.WPEnable(); },
     0xFC,
     0,
     kNoIrst,
     0,
     0x00160000,
     0,
     0,
     0,
     4,
     0,
     {},
     1,
     Writable},
    {"WPStatus", [](NvmeSSD& d) { return d.WPStatus(Text()); }, 0xFC, 0, kNoIrst, 0, 0x00180000, 0,
     0, 0, 4, 0},
    {"WPDisable", [](NvmeSSD& d) { return d.WPDisable(); }, 0xFC, 0, kNoIrst, 0, 0x00170000, 0, 0,
     0, 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Tests, VendorRecord,
                         ::testing::Combine(kRoutes, ::testing::ValuesIn(kRows)), RowName);

}  // namespace
}  // namespace vendor_test
