// The dispatcher rules of the vendor families beside the route order: the
// operations without a USB route answer 0 in USB mode and send nothing; the
// NAND family takes the inbox or OFA route whatever the modes say; and a
// failed command hands the caller nothing.
#include <cstring>

#include "vendor_rows.h"

namespace vendor_test {
namespace {

using namespace device_test;

class VendorDispatch : public DeviceTest {
 protected:
  void Open(const std::string& key) { ASSERT_EQ(device_.OpenController(ControllerOf(key)), 1); }
  // Every request any device received since the mark.
  std::size_t Sent() const { return Requests("").size(); }
};

TEST_F(VendorDispatch, OperationsWithoutUsbRouteAnswerZeroInUsbModeAndSendNothing) {
  Open(kOfaKey);
  SetUsbMode(1);
  Mark();
  std::vector<BYTE> data = Pattern(8);
  EXPECT_EQ(device_.EneRead(1, 0, 2, 4, data.data()), 0);
  EXPECT_EQ(device_.EneWrite(1, 0, 2, 4, data.data()), 0);
  EXPECT_EQ(device_.I2CRead(0x50, 4, data.data()), 0);
  EXPECT_EQ(device_.I2CWrite(0x50, 4, data.data()), 0);
  EXPECT_EQ(device_.QnmRead(0x10, 4, data.data()), 0);
  EXPECT_EQ(device_.QnmWrite(0x10, 4, data.data()), 0);
  EXPECT_EQ(device_.QnmReset(), 0);
  EXPECT_EQ(device_.WPStatus(Text()), 0);
  EXPECT_EQ(Sent(), 0u);
}

TEST_F(VendorDispatch, NandFamilyTakesTheDriverRouteInUsbAndRstModes) {
  Open(kInboxKey);
  SetUsbMode(1);
  SetIrstMode(1);
  Mark();
  EXPECT_EQ(device_.NandReset(), 1);
  const auto sent = Requests(kInboxKey);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.front().value("code", ""), "0x002DD3C0");
}

TEST_F(VendorDispatch, FailedReadsLeaveTheCallersBufferAndTextAsTheyWere) {
  Open(kOfaKey);
  FailCommand(kOfaKey, 0xFA, 0, 2);
  FailCommand(kOfaKey, 0xFC, 0, 2);
  BYTE buffer[16];
  std::memset(buffer, 0xEE, sizeof buffer);
  char text[16] = "untouched";
  EXPECT_EQ(device_.ReadReg(0xFF501098, 4, buffer), 0);
  EXPECT_EQ(device_.SmartLog(16, buffer), 0);
  EXPECT_EQ(device_.GetPba(0, buffer), 0);
  EXPECT_EQ(device_.GetFwMode(text), 0);
  EXPECT_EQ(device_.WPStatus(text), 0);
  for (BYTE b : buffer) EXPECT_EQ(b, 0xEE);
  EXPECT_STREQ(text, "untouched");
}

TEST_F(VendorDispatch, StatesReadFromCompletionDwordZeroBecomeTexts) {
  Open(kOfaKey);
  char text[256] = {};
  ASSERT_EQ(device_.SetFwMode(1), 1);
  EXPECT_EQ(device_.GetFwMode(text), 1);
  EXPECT_STREQ(text, "llf mode");
  ASSERT_EQ(device_.SetFwMode(0), 1);
  EXPECT_EQ(device_.GetFwMode(text), 1);
  EXPECT_STREQ(text, "normal mode");
  ASSERT_EQ(device_.WPEnable(), 1);
  EXPECT_EQ(device_.WPStatus(text), 1);
  EXPECT_STREQ(text, "Write protect enable");
  ASSERT_EQ(device_.WPDisable(), 1);
  EXPECT_EQ(device_.WPStatus(text), 1);
  EXPECT_STREQ(text, "Write protect disable");
}

// The other vendor's drive takes no vendor command, so nothing restarts:
// only the request is the point.
TEST_F(VendorDispatch, RebootSendsItsTargetByte) {
  Open(kForeignKey);
  Mark();
  EXPECT_EQ(device_.Reboot(1), 0);
  const auto sent = Requests(kForeignKey);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      RecordDifference(ProtocolCommandRecord(212, 0xFC, 0, {1, 0, 0, 0x00010001}, 0), sent.front()),
      "");
}

}  // namespace
}  // namespace vendor_test
