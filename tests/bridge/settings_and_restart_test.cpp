// The bridge settings register (PHY patch, force USB 2 and their neighbours)
// and the restart, which closes the handle while the bridge leaves the bus.
#include <fstream>

#include "bridge_machine.h"
#include "spti_update.h"
#include "spti_usb.h"

namespace bridge_test {
namespace {

class BridgeSettingsTest : public BridgeTest {
 protected:
  BridgeSettingsTest() : BridgeTest(kSettings) {}

  [[nodiscard]] uint32_t Dummy14() {
    SptiUsb_p usb;
    uint32_t value = 0;
    EXPECT_EQ(usb.read_misc_reg(handle_, misc_reg::kRiscDummy14, &value, 4), 0);
    return value;
  }
  void ResetDummy14() {
    SptiUsb_p usb;
    uint32_t zero = 0;
    EXPECT_EQ(usb.write_misc_reg(handle_, misc_reg::kRiscDummy14, &zero, 4), 0);
  }
  // Reopens the handle once the bridge is back on the bus.
  void WaitForBridge() {
    for (int i = 0; i < 20; ++i) {
      Sleep(100);
      BYTE inquiry[36];
      if (!handle_.is_invalid() || handle_.open(DiskPath(port_)) == 0) {
        if (InquiryProperty(handle_, inquiry, 10) == 0) return;
      }
    }
    FAIL() << "the bridge did not come back";
  }
};

TEST_F(BridgeSettingsTest, PhyPatchWriteKeepsTheNeighbourBits) {
  ResetDummy14();
  SptiUpdate update;
  ASSERT_EQ(update.write_force_usb2(handle_, 1), 0);
  ASSERT_EQ(update.write_dummy14_bits3(handle_, 5), 0);
  ASSERT_EQ(update.write_dummy14_bit6(handle_, 1), 0);
  ASSERT_EQ(update.write_phy_patch(handle_, 2), 0);
  EXPECT_EQ(Dummy14(), 1u | 2u << 1 | 5u << 3 | 1u << 6);
  BYTE phy = 0xEE, force = 0xEE;
  ASSERT_EQ(update.read_phy_patch(handle_, &phy), 0);
  ASSERT_EQ(update.read_force_usb2(handle_, &force), 0);
  EXPECT_EQ(phy, 2);
  EXPECT_EQ(force, 1);
  ASSERT_EQ(update.write_phy_patch(handle_, 7), 0);  // only the field's two bits
  EXPECT_EQ(Dummy14(), 1u | 3u << 1 | 5u << 3 | 1u << 6);
  // Revision 1.00 keeps its settings register at 0xB35000F8.
  EXPECT_EQ(Cdbs().back(), "E2000000A2000000F80050B304000000");
  // The setting persists in the bridge's state folder.
  std::ifstream saved(sim::Machine::Current().StateFolder("usb0.port4") / "bridge_settings.json");
  EXPECT_EQ(nlohmann::json::parse(saved, nullptr, false).value("dummy14", 0u),
            1u | 3u << 1 | 5u << 3 | 1u << 6);
  ResetDummy14();
}

TEST_F(BridgeSettingsTest, RestartClosesTheHandleAndTheBridgeComesBackAtUsb2) {
  ResetDummy14();
  SptiUpdate update;
  ASSERT_EQ(update.fw_restart(handle_, 1, 3), 0);
  EXPECT_TRUE(handle_.is_invalid());
  const auto cdbs = Cdbs();
  ASSERT_GE(cdbs.size(), 2u);
  EXPECT_EQ(cdbs.back(), "E3000000300300000000000001000000");  // mode in the sub-command byte
  EXPECT_EQ(cdbs[cdbs.size() - 2], "E300000023000000F80050B304000000");

  // While it restarts the bridge answers nothing.
  ASSERT_EQ(handle_.open(DiskPath(port_)), 0);
  BYTE inquiry[36];
  EXPECT_EQ(InquiryProperty(handle_, inquiry, 10), static_cast<int>(ERROR_DEVICE_NOT_CONNECTED));
  WaitForBridge();
  SptiUsb usb;
  std::string speed;
  ASSERT_EQ(usb.get_lnkspeed_str(handle_, &speed), 0);
  EXPECT_EQ(speed, "HIGH");

  ASSERT_EQ(update.fw_restart(handle_, 0, 0), 0);
  WaitForBridge();
  ASSERT_EQ(usb.get_lnkspeed_str(handle_, &speed), 0);
  EXPECT_EQ(speed, "SUPER");
}

class RestartOnUnknownRevision : public BridgeTest {
 protected:
  RestartOnUnknownRevision() : BridgeTest(kUnknownRevision) {}
};

TEST_F(RestartOnUnknownRevision, AFailedSettingWriteSendsNoRestartAndKeepsTheHandle) {
  SptiUpdate update;
  EXPECT_EQ(update.fw_restart(handle_, 0, 0), -1);
  EXPECT_FALSE(handle_.is_invalid());
  for (const auto& cdb : Cdbs()) EXPECT_EQ(cdb.substr(0, 2), "12");
  const auto lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("[CRITICAL]SptiUpdate_p::fw_restart("));
  EXPECT_TRUE(lines.back().ends_with(") Force USB2 failed. -1\n"));
}

}  // namespace
}  // namespace bridge_test
