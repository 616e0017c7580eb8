// ASPM and L1.2 on the QC1200 and its parent root port, through the slot
// exports; the walks' traces and refusals.
#include <windows.h>

#include "device/NvmeSSD.h"
#include "discovery/ProxyDriverClient.h"
#include "exports/QrxNvmeExportPcie.h"
#include "proxy_machine.h"

namespace proxy_test {
namespace {

class LinkPower : public ProxyDriverTest {
 protected:
  // Each test starts with slot kSlot open on the drive and the drive's Link Control at 0x0C43
  // (ASPM field 3, bit 6 and the high byte's 0x0C set), so a test can see which bits a write
  // keeps.
  void SetUp() override {
    ProxyDriverTest::SetUp();
    OpenDriveSlot();
    // Link Control with bits the ASPM field does not own set (link
    // bandwidth interrupt enables) and ASPM L0s and L1 on.
    SetConfigBytes(kDriveBus, 0, 0, kLinkControl, {0x43, 0x0C});
    // Unloading the proxy driver here means each test's export call starts with it unloaded.
    ASSERT_EQ(QrxPpxUninit(), 1);
    // Clearing the capture keeps the setup's own debug lines out of Lines() and CountLine.
    platform::debug::ClearCaptured();
  }
  // Both functions go back to Link Control 0x0040 and a Control1 low byte of 0; the parent's ASPM
  // byte is therefore read as 64 (0x40) in the tests that follow.
  void TearDown() override {
    SetConfigBytes(kDriveBus, 0, 0, kLinkControl, {0x40, 0x00});
    SetConfigBytes(0, kPortDevice, kPortFunction, kLinkControl, {0x40, 0x00});
    SetConfigBytes(kDriveBus, 0, 0, kL1SubstatesControl1, {0x00});
    SetConfigBytes(0, kPortDevice, kPortFunction, kL1SubstatesControl1, {0x00});
    ProxyDriverTest::TearDown();
  }
};

TEST_F(LinkPower, SetAspmWritesTheFieldOfTheDriveAndOfItsParent) {
  // The mark is taken before the call so DriverRecords holds only this call's requests.
  const std::uint64_t mark = TracePosition();
  ASSERT_EQ(NvmeSetAspm(2, kSlot), 1);
  const auto records = DriverRecords(mark);

  // The drive's low byte takes the field, its high byte gains Enable Clock
  // Power Management and keeps the rest.
  EXPECT_EQ(ConfigWord(kDriveBus, 0, 0, kLinkControl), 0x0D42);
  // Only one byte goes to the parent, so its high byte stays 0x00 while its ASPM field goes from 0
  // to 2 (0x40 to 0x42).
  EXPECT_EQ(ConfigWord(0, kPortDevice, kPortFunction, kLinkControl), 0x0042);
  std::vector<std::string> walk;
  for (const auto& line : Lines()) {
    // The prefix test keeps the capability walk's lines, and "Aspm: " matches the drive's lines
    // and the parent's "Host Aspm: " lines alike.
    if (line.rfind("Cap point", 0) == 0 || line.find("Aspm: ") != std::string::npos) {
      walk.push_back(line);
    }
  }
  // Each walk reaches the PCI Express capability (ID 0x10) at 0x70, whose Link Control sits 0x10
  // further on at 0x80. Each pair of Aspm lines is the byte read and the byte written, in decimal:
  // 67 = 0x43 then 66 = 0x42 for the drive, and 64 = 0x40 then 66 for the parent.
  const std::vector<std::string> expected = {"Cap point: 0x40, data: 0x01\n",
                                             "Cap point: 0x50, data: 0x05\n",
                                             "Cap point: 0x70, data: 0x10\n",
                                             "Aspm: 67\n",
                                             "Aspm: 66\n",
                                             "Cap point: 0x40, data: 0x01\n",
                                             "Cap point: 0x50, data: 0x05\n",
                                             "Cap point: 0x70, data: 0x10\n",
                                             "Host Aspm: 64\n",
                                             "Host Aspm: 66\n"};
  EXPECT_EQ(walk, expected);
  // Two reads, two bytes to the drive, one byte to the parent.
  ASSERT_EQ(records.size(), 5u);
  // The last three records are the writes, and they share one control code.
  EXPECT_EQ(records[2]["code"], "0x00222008");
  EXPECT_EQ(records[3]["code"], "0x00222008");
  EXPECT_EQ(records[4]["code"], "0x00222008");
}

// The second family writes the drive's low byte alone, so the high byte stays 0x0C without Enable
// Clock Power Management. On success it leaves the text untouched and deletes the driver file
// afterwards, and it logs the parent's read byte 64 without the "Host " prefix.
TEST_F(LinkPower, SecondFamilyWritesOnlyTheLowByteAndRemovesTheDriver) {
  CString text(L"untouched");
  ASSERT_EQ(Nvme_SetAspm(&text, 2, kSlot), 1);
  EXPECT_EQ(text, L"untouched");
  EXPECT_FALSE(std::filesystem::exists(DriverFile()));
  EXPECT_EQ(ConfigWord(kDriveBus, 0, 0, kLinkControl), 0x0C42);
  EXPECT_EQ(ConfigWord(0, kPortDevice, kPortFunction, kLinkControl), 0x0042);
  EXPECT_EQ(CountLine("Host Aspm: 64\n"), 0);
  EXPECT_EQ(CountLine("Aspm: 64\n"), 1);
}

TEST_F(LinkPower, SetL12ReplacesTheLowByteOfControl1OnBoth) {
  ASSERT_EQ(NvmeSetL12(0x0F, kSlot), 1);
  // Control1 sits at 0x170, 8 bytes into the L1 PM Substates capability (ID 0x1E) found at 0x168.
  EXPECT_EQ(ConfigWord(kDriveBus, 0, 0, kL1SubstatesControl1), 0x000F);
  EXPECT_EQ(ConfigWord(0, kPortDevice, kPortFunction, kL1SubstatesControl1), 0x000F);
  // The drive's walk, then the parent's.
  std::vector<std::string> walk;
  for (const auto& line : Lines()) {
    if (line.rfind("Cap point", 0) == 0 || line.find("Next Pointer") != std::string::npos ||
        line.find("L1.2 Offset") != std::string::npos) {
      walk.push_back(line);
    }
  }
  // Each "Next Pointer" value is the header's upper word: 0x1481 shifted right by 4 gives the next
  // capability, 0x148, and its low nibble 1 is the version.
  const std::vector<std::string> expected = {
      "Cap point: 0x100, data: 0x01 0x00\n", "Next Pointer: 0x1481\n",
      "Cap point: 0x148, data: 0x19 0x00\n", "Next Pointer: 0x1681\n",
      "Cap point: 0x168, data: 0x1e 0x00\n", "L1.2 Offset: 0x170, 0\n",
      "Cap point: 0x100, data: 0x01 0x00\n", "Host Next Pointer: 0x1481\n",
      "Cap point: 0x148, data: 0x19 0x00\n", "Host Next Pointer: 0x1681\n",
      "Cap point: 0x168, data: 0x1e 0x00\n", "Host L1.2 Offset: 0x170, 0\n"};
  EXPECT_EQ(walk, expected);
}

TEST_F(LinkPower, WithoutMcfgTheExtendedSpaceCannotBeRead) {
  // Clearing the ACPI tables drops the MCFG table, so offsets at 0x100 and above cannot be
  // reached. ChangeFacts records the change, so TearDown would undo it as well.
  ChangeFacts([](platform::machine::OsFacts& facts) { facts.acpiTables.clear(); });
  EXPECT_EQ(NvmeSetL12(0x0F, kSlot), 0);
  EXPECT_EQ(CountLine("Get pcie configure space fail\n"), 1);
  sim::OverrideOsFacts(nullptr);
}

TEST_F(LinkPower, ReadPcieConfigSpaceIgnoresItsFirstTwoArguments) {
  std::vector<BYTE> bytes(256, 0);
  // The arguments 0x40 and 8 do not act as an offset and length: the whole 256-byte space from
  // offset 0 comes back, with 0x43 at Link Control as SetUp wrote it.
  ASSERT_EQ(NvmeReadPcieConfigSpace(0x40, 8, bytes.data(), kSlot), 1);
  EXPECT_EQ(bytes, ConfigSpace(kDriveBus, 0, 0));
  EXPECT_EQ(bytes[kLinkControl], 0x43);
}

// One row of the refusal table: name becomes the test's name, aspm and slot are the arguments, and
// text is the message the second family returns.
struct Refusal {
  const char* name;
  int aspm;
  int slot;
  const wchar_t* text;
};

class AspmRefusals : public LinkPower, public ::testing::WithParamInterface<Refusal> {};

// Every row fails in both families before the driver loads: there is no LoadDriver line and no
// driver file, and Link Control is still SetUp's 0x0C43.
TEST_P(AspmRefusals, RefuseBeforeTheDriverStarts) {
  const Refusal& r = GetParam();
  EXPECT_EQ(NvmeSetAspm(r.aspm, r.slot), 0);
  CString text;
  EXPECT_EQ(Nvme_SetAspm(&text, r.aspm, r.slot), 0);
  EXPECT_EQ(text, r.text);
  EXPECT_EQ(CountLine("-> LoadDriver\n"), 0);
  EXPECT_FALSE(std::filesystem::exists(DriverFile()));
  EXPECT_EQ(ConfigWord(kDriveBus, 0, 0, kLinkControl), 0x0C43);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AspmRefusals,
    ::testing::Values(Refusal{"AboveThree", 4, kSlot, L"Value invalid, fail!"},
                      Refusal{"Negative", -1, kSlot, L"Value invalid, fail!"},
                      Refusal{"SlotNotOpen", 1, 5, L"Please open the device first, fail!"},
                      Refusal{"SlotOutOfRange", 1, 16, L"Please open the device first, fail!"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(LinkPower, SlotsOpenedThroughUsbAreNotPcieControllers) {
  // In USB mode the open slot counts as not open for the PCIe exports. The mode is turned off
  // again before the checks, so later tests see it off whatever the checks find.
  SetUsbMode(1);
  EXPECT_EQ(NvmeSetAspm(1, kSlot), 0);
  std::vector<BYTE> bytes(256, 0);
  CString text;
  EXPECT_EQ(Nvme_ReadPcieConfigSpace(&text, 0, 0, bytes.data(), kSlot), 0);
  SetUsbMode(0);
  EXPECT_EQ(text, L"Please open the device first, fail!");
  EXPECT_EQ(CountLine("-> LoadDriver\n"), 0);
}

// Both walks must stop on a loop and report no setting instead of writing. Bytes {0x01, 0x10} at
// 0x102 form the upper word 0x1001, whose next pointer 0x100 is the capability itself.
TEST_F(LinkPower, LoopingCapabilityListsEndWithoutASetting) {
  // MSI's next pointer back to power management: 0x40 -> 0x50 -> 0x40 ...
  SetConfigBytes(kDriveBus, 0, 0, 0x51, {0x40});
  // The first extended capability pointing at itself.
  SetConfigBytes(kDriveBus, 0, 0, 0x102, {0x01, 0x10});
  platform::debug::ClearCaptured();

  EXPECT_EQ(NvmeSetAspm(2, kSlot), 0);
  EXPECT_EQ(CountLine("No aspm setting\n"), 1);
  EXPECT_EQ(NvmeSetL12(0x0F, kSlot), 0);
  EXPECT_EQ(CountLine("No L1.2 setting\n"), 1);
  int walked = 0;
  for (const auto& line : Lines()) walked += line.rfind("Cap point", 0) == 0 ? 1 : 0;
  EXPECT_LE(walked, 64 + 192);
  EXPECT_EQ(ConfigWord(kDriveBus, 0, 0, kLinkControl), 0x0C43);

  // The original pointers are restored for the tests that follow: 0x70 from MSI, and the upper
  // word 0x1481.
  SetConfigBytes(kDriveBus, 0, 0, 0x51, {0x70});
  SetConfigBytes(kDriveBus, 0, 0, 0x102, {0x81, 0x14});
}

TEST_F(LinkPower, ACapabilityPointerOfZeroEndsAtOnce) {
  // A zero at 0x34, the capabilities pointer, means an empty list, so no capability is read at
  // all; 0x40 is put back afterwards.
  SetConfigBytes(kDriveBus, 0, 0, 0x34, {0x00});
  platform::debug::ClearCaptured();
  EXPECT_EQ(NvmeSetAspm(2, kSlot), 0);
  EXPECT_EQ(CountLine("No aspm setting\n"), 1);
  int walked = 0;
  for (const auto& line : Lines()) walked += line.rfind("Cap point", 0) == 0 ? 1 : 0;
  EXPECT_EQ(walked, 0);
  SetConfigBytes(kDriveBus, 0, 0, 0x34, {0x40});
}

}  // namespace
}  // namespace proxy_test
