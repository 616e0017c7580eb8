// Bridge identification through the simulated bridge: revisions, chip,
// firmware version and build date, boot image, link speed, device name, and
// the misc register base each revision implies.
#include <string>

#include "bridge_machine.h"
#include "ic_series.h"
#include "spti_usb.h"
#include "spti_usb_p.h"

namespace bridge_test {
namespace {

class Identification : public BridgeTest {};

TEST_F(Identification, SupportedRevisionAndDeviceName) {
  SptiUsb usb;
  EXPECT_TRUE(usb.is_supported_bridge(handle_));
  std::string name = "stale";
  EXPECT_EQ(usb.get_device_str(handle_, name), 0);
  EXPECT_EQ(name, "QRX QB2100 NVMe");
  // INQUIRY goes through the buffered request with a 12-byte CDB for 36 bytes.
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].value("code", ""), "0x0004D004");
  EXPECT_EQ(Cdbs()[0], "120000002400000000000000");
}

TEST_F(Identification, FirmwareVersionAndBuildDateFromTheSignatureRecord) {
  SptiUsb usb;
  std::string version = "old", date = "old";
  EXPECT_EQ(usb.get_fwver_str(handle_, &version, &date), 0);
  EXPECT_EQ(version, "2.24.0");
  EXPECT_EQ(date, "2023.06.15");
}

TEST_F(Identification, FirmwareVersionReadIsOneVendorRead) {
  SptiUsb usb;
  std::string version;
  EXPECT_EQ(usb.get_fwver_str(handle_, &version, nullptr), 0);
  EXPECT_EQ(Cdbs(), std::vector<std::string>{"E2000000920000000040"
                                             "00AC60000000"});
  EXPECT_EQ(Requests().at(0).value("code", ""), "0x0004D014");
}

TEST_F(Identification, BootImageLinkSpeedAndChip) {
  SptiUsb usb;
  std::string boot, speed;
  EXPECT_EQ(usb.get_boot_str(handle_, boot), 0);
  EXPECT_EQ(boot, "Flash");
  EXPECT_EQ(usb.get_lnkspeed_str(handle_, &speed), 0);
  EXPECT_EQ(speed, "SUPER");
  ICSeries chip;
  EXPECT_TRUE(usb.check_icseries(handle_, chip));
  std::string model, interface;
  chip.get_model(model);
  chip.get_interface(interface);
  EXPECT_EQ(chip.get_series(), 4u);
  EXPECT_EQ(model, "QB2100_VB");
  EXPECT_EQ(interface, "PCIE");
}

TEST_F(Identification, MiscRegistersAtTheBaseOfRevision201AndCached) {
  SptiUsb_p usb;
  int chip = 0, revision = 0;
  ASSERT_EQ(usb.read_hwid(handle_, chip, revision), 0);
  EXPECT_EQ(chip, 0xA001);
  EXPECT_EQ(revision, 2);
  ASSERT_EQ(usb.read_hwid(handle_, chip, revision), 0);
  // One INQUIRY, then two reads of 0xB37000C8 (the base is kept per handle).
  EXPECT_EQ(Cdbs(), (std::vector<std::string>{"120000002400000000000000",
                                              "E2000000A2000000C80070B304000000",
                                              "E2000000A2000000C80070B304000000"}));
  EXPECT_EQ(handle_.impl().misc_reg_base, 0xB3700000u);
}

// What a handle knows of its bridge holds while it is reopened on the same
// path and is found again on another one: a handle moved from a 2.01 bridge
// to a 1.00 bridge reads the chip ID at the 1.00 bridge's base.
TEST_F(Identification, ReopenedOnAnotherBridgeTheBaseIsFoundAgain) {
  SptiUsb_p usb;
  int chip = 0, revision = 0;
  ASSERT_EQ(usb.read_hwid(handle_, chip, revision), 0);
  ASSERT_EQ(handle_.close(), 0);

  ASSERT_EQ(handle_.open(DiskPath(kSettings)), 0);
  EXPECT_EQ(handle_.impl().misc_reg_base, 0u);
  window_.MoveToEnd();
  ASSERT_EQ(usb.read_hwid(handle_, chip, revision), 0);
  EXPECT_EQ(handle_.impl().misc_reg_base, 0xB3500000u);
  ASSERT_EQ(handle_.close(), 0);

  ASSERT_EQ(handle_.open(DiskPath(kSettings)), 0);
  ASSERT_EQ(usb.read_hwid(handle_, chip, revision), 0);
  std::vector<std::string> cdbs;
  for (const auto& record : window_.Records()) {
    if (record.value("device", "") == TraceDevice(kSettings))
      cdbs.push_back(record["decoded"].value("cdb", ""));
  }
  // The revision is asked once; both reads go to 0xB35000C8.
  EXPECT_EQ(cdbs, (std::vector<std::string>{"120000002400000000000000",
                                            "E2000000A2000000C80050B304000000",
                                            "E2000000A2000000C80050B304000000"}));
}

class IdentificationRevision100 : public BridgeTest {
 protected:
  IdentificationRevision100() : BridgeTest(kSettings) {}
};

TEST_F(IdentificationRevision100, MiscRegistersAtTheLowerBase) {
  SptiUsb_p usb;
  int chip = 0, revision = 0;
  ASSERT_EQ(usb.read_hwid(handle_, chip, revision), 0);
  EXPECT_EQ(Cdbs().back(), "E2000000A2000000C80050B304000000");
}

class UnknownRevision : public BridgeTest {
 protected:
  UnknownRevision() : BridgeTest(kUnknownRevision) {}
};

TEST_F(UnknownRevision, IsNotSupportedAndRegisterAccessSendsNothing) {
  SptiUsb usb;
  EXPECT_FALSE(usb.is_supported_bridge(handle_));
  SptiUsb_p inner;
  Mark();
  int chip = 0, revision = 0;
  uint32_t value = 0x12345678;
  EXPECT_EQ(inner.read_hwid(handle_, chip, revision), -1);
  EXPECT_EQ(inner.write_misc_reg(handle_, misc_reg::kTrackId, &value, 4), -1);
  // Only the INQUIRY that found the revision unknown reached the bridge, once
  // per attempt: no register was read or written at a bare offset.
  for (const auto& cdb : Cdbs()) EXPECT_EQ(cdb.substr(0, 2), "12");
  EXPECT_EQ(Cdbs().size(), 2u);
  EXPECT_EQ(handle_.impl().misc_reg_base, 0u);
  EXPECT_FALSE(usb.check_icseries(handle_));
}

}  // namespace
}  // namespace bridge_test
