// Raw NAND on the drive: a page written by channel, CE and die reads back
// there and nowhere else; erase, features and the flash's answers for a
// position where nothing is fitted.
#include <algorithm>
#include <cstring>

#include "vendor_rows.h"

namespace vendor_test {
namespace {

using namespace device_test;

class NandOnTheDrive : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(device_.OpenController(ControllerOf(kRelabelledKey)), 1);
  }
  std::vector<BYTE> ReadPage(BYTE channel, BYTE ce, WORD row, WORD count = 1) {
    std::vector<BYTE> page(count * 512u, 0xEE);
    if (device_.NandRead(channel, ce, 0, row, 0, 0, count, 0, 0, page.data()) != 1) return {};
    return page;
  }
};

TEST_F(NandOnTheDrive, PageReadsBackAtItsPositionOnly) {
  ASSERT_EQ(device_.NandErase(2, 1, 0, 0, 1), 1);
  ASSERT_EQ(device_.NandErase(1, 1, 0, 0, 1), 1);
  std::vector<BYTE> data = Pattern(1024, 0x30);
  ASSERT_EQ(device_.NandWrite(2, 1, 0, 3, 0, 0, 2, 0, 0xA5A5A5A5, data.data()), 1);
  EXPECT_EQ(ReadPage(2, 1, 3, 2), data);
  EXPECT_EQ(ReadPage(1, 1, 3), std::vector<BYTE>(512, 0xFF));  // another channel: erased
  ASSERT_EQ(device_.NandErase(2, 1, 0, 0, 1), 1);
  EXPECT_EQ(ReadPage(2, 1, 3), std::vector<BYTE>(512, 0xFF));
}

TEST_F(NandOnTheDrive, FeatureValueRoundTrips) {
  ASSERT_EQ(device_.NandSetFeature(0, 1, 0, 0x89, 0xA1B2C3D4), 1);
  BYTE out[5];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(device_.NandGetFeature(0, 1, 0, 0x89, out), 1);
  EXPECT_EQ(out[0], 0xD4);
  EXPECT_EQ(out[3], 0xA1);
  EXPECT_EQ(out[4], 0xEE);  // four bytes of the 512 handed over
}

// CE 2 fits its field but no flash is fitted there: the drive refuses.
TEST_F(NandOnTheDrive, PositionWithoutFlashIsRefusedByTheDrive) {
  Mark();
  BYTE id[8];
  EXPECT_EQ(device_.NandReadPara(0, 2, 0, sizeof id, id), 0);
  EXPECT_EQ(Requests(kRelabelledKey).size(), 1u);
}

}  // namespace
}  // namespace vendor_test
