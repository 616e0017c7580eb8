// Firmware requests on answers only the drive or its driver gives: the OFA
// commit's "NVM subsystem reset" status counts as success, the Windows
// activate answers by the driver's ReturnCode, and the inbox firmware
// information is asked again after ERROR_MORE_DATA.
#include <algorithm>
#include <ostream>
#include <tuple>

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

struct ReturnCodeCase {
  const char* name;
  DWORD returnCode;
  int result;
  std::string line;
};

void PrintTo(const ReturnCodeCase& c, std::ostream* out) { *out << c.name; }

const ReturnCodeCase kActivateAnswers[] = {
    {"Success", 0x00, 1, "\t FirmwareUpgrade - firmware activate succeeded.\n"},
    {"PowerCycleRequired", 0x20, 1,
     "\t FirmwareUpgrade - firmware activate succeeded. PLEASE REBOOT COMPUTER.\n"},
    {"Error", 0x01, 0, "\t FirmwareUpgrade - firmware activate, error returned.\n"},
    {"ControllerError", 0x10, 0, "\t FirmwareUpgrade - firmware activate, error returned.\n"},
    {"IllegalRequest", 0x02, 0,
     "\t FirmwareUpgrade - firmware activate parameter error. srbControl->ReturnCode 2.\n"},
    {"InvalidParameter", 0x03, 0,
     "\t FirmwareUpgrade - firmware activate parameter error. srbControl->ReturnCode 3.\n"},
    {"InputBufferTooBig", 0x04, 0,
     "\t FirmwareUpgrade - firmware activate parameter error. srbControl->ReturnCode 4.\n"},
    {"InvalidSlot", 0x06, 0, "\t FirmwareUpgrade - firmware activate, slot number invalid.\n"},
    {"InvalidImage", 0x07, 0, "\t FirmwareUpgrade - firmware activate, invalid firmware image.\n"},
    {"OutputBufferTooSmall", 0x05, 0,
     "\t FirmwareUpgrade - firmware activate, unexpected error. srbControl->ReturnCode 5.\n"},
    {"DeviceError", 0x40, 0,
     "\t FirmwareUpgrade - firmware activate, unexpected error. srbControl->ReturnCode 64.\n"},
};

class WindowsActivate : public DeviceTest,
                        public ::testing::WithParamInterface<std::tuple<bool, ReturnCodeCase>> {
 protected:
  // The drive's key for the fault and the adapter's or controller's for the trace.
  void Open(bool irst) {
    if (irst) {
      ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
      SetIrstMode(1);
    } else {
      ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
    }
  }
};

// The driver's ReturnCode alone decides, with its line in the log; the
// drive is never asked.
TEST_P(WindowsActivate, AnswersByTheDriversReturnCode) {
  const auto& [irst, c] = GetParam();
  Open(irst);
  AddFault({{"kind", "firmware_return_code"},
            {"device", irst ? kIrstKey + ".disk0" : kInboxKey},
            {"function", 3},
            {"return_code", c.returnCode}});
  Mark();
  EXPECT_EQ(device_.FwActivate(2, 1), c.result);
  const auto lines = test_support::DebugLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << c.line;
  const auto requests = Requests(irst ? kIrstKey : kInboxKey);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(InField(requests[0], 20, 4), 0u);  // sent with ReturnCode 0
  EXPECT_TRUE(Decoded(irst ? kIrstKey : kInboxKey).empty());
}

INSTANTIATE_TEST_SUITE_P(ReturnCodes, WindowsActivate,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(kActivateAnswers)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param) ? "Irst" : "Inbox") +
                                  std::get<1>(param.param).name;
                         });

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

// Another failure of the information request is the answer: no retry.
TEST_F(DeviceTest, FirmwareInformationFailingOtherwiseIsNotAskedAgain) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_MINIPORT, 1, ERROR_IO_DEVICE);
  Mark();
  EXPECT_EQ(device_.FwInfo(), 0);
  EXPECT_EQ(InformationRequests(Requests(kInboxKey)).size(), 1u);
  EXPECT_TRUE(Logged("\t Get Firmware Information Failed: 0x45D\n"));
}

// A request too small for the information block's head is refused before
// anything is sent.
TEST_F(DeviceTest, FirmwareInformationInATooSmallRequestIsRefused) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  Mark();
  BYTE request[40] = {};
  DWORD returned = 0xDEADBEEF;
  EXPECT_EQ(device_.MiniportFwInfo(device_.ControllerHandle(), request, sizeof request, &returned),
            0);
  EXPECT_TRUE(Logged("\t Get Firmware Information Failed: 0x7A\n"));
  EXPECT_TRUE(Requests(kInboxKey).empty());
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
