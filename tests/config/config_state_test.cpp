// The configuration model's state as the program starts, taken before any
// test changes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "NandFlashConfig.h"

namespace {

struct StartState {
  int currentFlashIndex;
  int currentTimeDriveIndex;
  int icType;
  int language;
  DWORD flashType;
  DWORD flashVendor;
  bool imagesZero;
};

// Plain numbers and arrays are set before any code runs, so they can be read
// while the test program's own objects are built.
const StartState g_atStart = {
    NandFlashConfig::CurrentFlashIndex,
    NandFlashConfig::CurrentTimeDriveIndex,
    NandFlashConfig::CurrentIcType,
    NandFlashConfig::MessageLanguage,
    NandFlashConfig::FlashTypeValue,
    NandFlashConfig::CurrentFlashVendorNum,
    std::all_of(std::begin(NandFlashConfig::ConfigImage), std::end(NandFlashConfig::ConfigImage),
                [](BYTE b) { return b == 0; }) &&
        std::all_of(std::begin(NandFlashConfig::SblkImage), std::end(NandFlashConfig::SblkImage),
                    [](BYTE b) { return b == 0; }),
};

TEST(ConfigStateAtStart, NoCurrentRowsFamilyZeroEnglishAndZeroImages) {
  EXPECT_EQ(g_atStart.currentFlashIndex, -1);
  EXPECT_EQ(g_atStart.currentTimeDriveIndex, -1);
  EXPECT_EQ(g_atStart.icType, 0);
  EXPECT_EQ(g_atStart.language, 0);
  EXPECT_EQ(g_atStart.flashType, 0u);
  EXPECT_EQ(g_atStart.flashVendor, 0u);
  EXPECT_TRUE(g_atStart.imagesZero);
}

}  // namespace
