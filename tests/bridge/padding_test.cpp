// Short data-out transfers: a bridge booted from flash on a SUPER_PLUS link
// whose firmware asks for it gets them announced as 16 bytes (staged in a
// zeroed 16-byte buffer); other bridges get the true length; the decision is
// made once per handle. The trace's decoded "length" is the DataTransferLength
// the port received.
#include "bridge_machine.h"
#include "spti_update.h"

namespace bridge_test {
namespace {

using nlohmann::json;

constexpr std::size_t kDataIn = 8;

class PaddingOn : public BridgeTest {
 protected:
  PaddingOn() : BridgeTest(kPadding) {}
};

TEST_F(PaddingOn, ShortWritesAreAnnouncedAsSixteenAfterOneDecision) {
  SptiUpdate update;
  ASSERT_EQ(update.write_dummy14_bit6(handle_, 1), 0);
  ASSERT_EQ(update.write_dummy14_bit6(handle_, 0), 0);
  const auto cdbs = Cdbs();
  const auto requests = Requests();
  const std::vector<std::string> expected = {
      "120000002400000000000000",          // revision for the register base
      "E2000000A2000000F80070B304000000",  // read dummy14
      "E2000000A60000000000000001000000",  // padding decision: boot source,
      "E2000000A20000000CC700B304000000",  //   link state,
      "E2000000B50000000000000074000000",  //   debug variables
      "E300000023000000F80070B304000000",  // write dummy14, 4 bytes
      "E2000000A2000000F80070B304000000", "E300000023000000F80070B304000000",
  };
  ASSERT_EQ(cdbs, expected);
  for (std::size_t i : {5u, 7u}) {
    EXPECT_EQ(InField(requests[i], kDataIn, 1), 0u);
    EXPECT_EQ(requests[i]["decoded"].value("length", 0u), 16u);
    EXPECT_TRUE(requests[i]["decoded"].value("padded", false));
  }
  EXPECT_EQ(handle_.impl().padding_checked, 1);
  EXPECT_EQ(handle_.impl().needs_len_padding, 1);
  EXPECT_NE(LogLines().at(0).find("[WARNING]SptiUsb_p::ASMU32_dataTransferLen_patch("),
            std::string::npos);
}

TEST_F(PaddingOn, DataInAndSixteenByteWritesAreNeverPadded) {
  handle_.impl().padding_checked = 1;
  handle_.impl().needs_len_padding = 1;
  SptiUsb_p usb;
  uint32_t value = 0;
  ASSERT_EQ(usb.read_reg(handle_, kLinkStateRegister, &value, 4), 0);
  EXPECT_EQ(Requests().back()["decoded"].value("length", 0u), 4u);
}

TEST_F(PaddingOn, TheBridgeAbortsAnUnpaddedShortWrite) {
  // A handle that decided against padding on this link fails its writes.
  handle_.impl().padding_checked = 1;
  handle_.impl().needs_len_padding = 0;
  SptiUpdate update;
  EXPECT_EQ(update.write_dummy14_bit6(handle_, 1), 2);
  EXPECT_EQ(Requests().back()["decoded"].value("length", 0u), 4u);
}

// The padding decision is the bridge's: a handle reopened on a bridge that
// needs none makes it again and writes the true length.
TEST_F(PaddingOn, ReopenedOnAnotherBridgeTheDecisionIsMadeAgain) {
  SptiUpdate update;
  ASSERT_EQ(update.write_dummy14_bit6(handle_, 1), 0);
  ASSERT_EQ(handle_.impl().needs_len_padding, 1);
  ASSERT_EQ(handle_.close(), 0);

  ASSERT_EQ(handle_.open(DiskPath(kMain)), 0);
  EXPECT_EQ(handle_.impl().padding_checked, 0);
  SptiUsb_p usb;
  uint32_t trackId = 0;
  ASSERT_EQ(usb.read_trackID(handle_, trackId), 0);
  ASSERT_EQ(usb.write_trackID(handle_, trackId), 0);
  EXPECT_EQ(handle_.impl().padding_checked, 1);
  EXPECT_EQ(handle_.impl().needs_len_padding, 0);
  const json decoded = window_.Records().back()["decoded"];
  EXPECT_EQ(decoded.value("cdb", "").substr(0, 10), "E300000023");
  EXPECT_EQ(decoded.value("length", 0u), 4u);
}

class PaddingOff : public BridgeTest {};

TEST_F(PaddingOff, ASuperSpeedBridgeGetsTheTrueLength) {
  SptiUsb_p usb;
  uint32_t trackId = 0;
  ASSERT_EQ(usb.read_trackID(handle_, trackId), 0);
  ASSERT_EQ(usb.write_trackID(handle_, trackId), 0);
  const auto requests = Requests();
  EXPECT_EQ(requests.back()["decoded"].value("length", 0u), 4u);
  EXPECT_EQ(handle_.impl().padding_checked, 1);
  EXPECT_EQ(handle_.impl().needs_len_padding, 0);
}

}  // namespace
}  // namespace bridge_test
