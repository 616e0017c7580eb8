// Firmware requests on answers only the drive gives: the OFA commit's "NVM
// subsystem reset" status counts as success, and the inbox firmware
// information is asked again after ERROR_MORE_DATA.
#include <ostream>

#include "device_machine.h"
#include "ntddscsi.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace device_test {
namespace {

using nlohmann::json;

constexpr DWORD kMiniportFirmware = 0x1B0780;  // IOCTL_SCSI_MINIPORT_FIRMWARE in the SRB header
constexpr int kInboxInformationRequest = 65588;
constexpr int kInboxInformationHeader = 52 + 16;  // SRB header, request block, information head
constexpr int kInboxSlotRecord = 16;
constexpr int kMakerSlots = 2;

void AddFault(const json& entry) {
  std::string error;
  auto rule = sim::FaultRule::FromJson(entry, &error);
  ASSERT_TRUE(rule) << error;
  sim::Machine::Current().GetFaults().Add(*rule);
}

struct StatusCase {
  const char* name;
  int sct;
  int sc;
  int result;
  bool subsystemResetLogged;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class OfaCommitStatus : public DeviceTest, public ::testing::WithParamInterface<StatusCase> {};

// The route judges the status code alone: 0x10 is a committed image that
// waits for an NVM subsystem reset whatever the status type says.
TEST_P(OfaCommitStatus, SubsystemResetIsACommit) {
  const StatusCase& c = GetParam();
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  AddFault({{"kind", "nvme_status"},
            {"device", kOfaKey},
            {"nvme_opcode", "0x10"},
            {"queue", "admin"},
            {"sct", c.sct},
            {"sc", c.sc}});
  Mark();
  EXPECT_EQ(device_.FwActivate(2, 1), c.result);
  EXPECT_EQ(Logged("Firmware  Application  Requires  NVM  Subsystem  Reset."),
            c.subsystemResetLogged);
  const auto decoded = Decoded(kOfaKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), 0x0Au);
  EXPECT_EQ(Hex(decoded[0], "sc"), static_cast<DWORD>(c.sc));
}

INSTANTIATE_TEST_SUITE_P(Statuses, OfaCommitStatus,
                         ::testing::Values(StatusCase{"CommandSpecific", 1, 0x10, 1, true},
                                           StatusCase{"GenericTypeSameCode", 0, 0x10, 1, true},
                                           StatusCase{"ActivationProhibited", 1, 0x13, 0, false}),
                         [](const auto& param) { return std::string(param.param.name); });

std::vector<json> InformationRequests(const std::vector<json>& records) {
  std::vector<json> out;
  for (const json& record : records) {
    if (InField(record, 16, 4) == kMiniportFirmware && InField(record, 36, 4) == 1)
      out.push_back(record);
  }
  return out;
}

// The driver asks for more room: the request goes once more in the size it
// named, and the slots are read from that answer.
TEST_F(DeviceTest, FirmwareInformationIsAskedAgainInTheSizeTheDriverNamed) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  AddFault({{"kind", "firmware_info_more_data"}, {"device", kInboxKey}, {"nth", 1}});
  Mark();
  EXPECT_EQ(device_.FwInfo(), 1);
  const auto requests = InformationRequests(Requests(kInboxKey));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].value("in_size", 0), kInboxInformationRequest);
  EXPECT_EQ(requests[1].value("in_size", 0),
            kInboxInformationHeader + kMakerSlots * kInboxSlotRecord);
  EXPECT_TRUE(Logged("Slot Count: 2"));
  EXPECT_TRUE(Logged("Revision: Q1100R10"));
}

// A driver that names no size: the second request still carries the
// whole header (and is then too small for the slots, so it fails).
TEST_F(DeviceTest, FirmwareInformationRetryNeverGoesBelowTheHeader) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_MINIPORT, 1, ERROR_MORE_DATA);
  Mark();
  EXPECT_EQ(device_.FwInfo(), 0);
  const auto requests = InformationRequests(Requests(kInboxKey));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().value("in_size", 0), kInboxInformationHeader);
  EXPECT_FALSE(Logged("Slot Count:"));
}

}  // namespace
}  // namespace device_test
