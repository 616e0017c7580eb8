// Firmware download in pieces sized from the adapter's maximum transfer
// length, commit with its statuses, and the firmware information, on the
// OFA, inbox and Intel RST routes.
#include <cstdio>
#include <fstream>
#include <ostream>

#include "allocation_count.h"
#include "device_machine.h"
#include "ntddscsi.h"
#include "platform/debug_sink.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "windows_records.h"

namespace device_test {
namespace {

using nlohmann::json;

constexpr std::size_t kImageBytes = 0x10000;

// The firmware requests (not the maximum-transfer query) among the records.
std::vector<json> FirmwareRecords(const std::vector<json>& records, DWORD controlCode) {
  std::vector<json> out;
  for (const json& record : records) {
    if (InField(record, 16, 4) == controlCode) out.push_back(record);
  }
  return out;
}

std::vector<json> Downloads(const std::vector<json>& decoded) {
  std::vector<json> out;
  for (const json& command : decoded) {
    if (Hex(command, "opcode") == 0x11) out.push_back(command);
  }
  return out;
}

class FirmwareTest : public DeviceTest {
 protected:
  std::vector<BYTE> image_ = FirmwareImage("Q1100R20", kImageBytes);
};

// 0x6002 is cut to whole dwords: pieces of 0x6000, 0x6000 and 0x4000.
TEST_F(FirmwareTest, OfaPiecesAreWholeDwordsOfTheMaximumTransfer) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  ASSERT_EQ(device_.FwDownload2(0, kImageBytes / 4, image_.data()), 1);
  const auto pieces = Downloads(Decoded(kOfaKey));
  ASSERT_EQ(pieces.size(), 3u);
  const DWORD expectedCdw10[] = {0x17FF, 0x17FF, 0xFFF};
  const DWORD expectedCdw11[] = {0, 0x1800, 0x3000};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(Hex(pieces[i], "cdw10"), expectedCdw10[i]) << i;
    EXPECT_EQ(Hex(pieces[i], "cdw11"), expectedCdw11[i]) << i;
  }
  EXPECT_EQ(Requests(kOfaKey).back().value("in_size", 0), 152 + 0x6000);
}

struct CommitCase {
  const char* name;
  const char* revision;  // the downloaded image's; "" makes an image the drive refuses
  BYTE slot;
  BYTE action;
  int result;
  const char* message;
};

// gtest shows the case by its name rather than its bytes.
void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.name; }

class OfaCommit : public FirmwareTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(OfaCommit, AnswersByStatusCode) {
  const CommitCase& c = GetParam();
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  const auto image = FirmwareImage(c.revision, kImageBytes);
  ASSERT_EQ(device_.FwDownload2(0, kImageBytes / 4, image.data()), 1);
  Mark();
  EXPECT_EQ(device_.FwActivate(c.slot, c.action), c.result);
  EXPECT_TRUE(Logged(c.message)) << c.message;
  const auto decoded = Decoded(kOfaKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), static_cast<DWORD>((c.action & 3) << 3 | (c.slot & 7)));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, OfaCommit,
    ::testing::Values(CommitCase{"ConventionalReset", "Q1100R20", 2, 1, 1,
                                 "Firmware Application Requires Conventional Reset."},
                      CommitCase{"InvalidSlot", "Q1100R20", 7, 1, 0, "Invalid Firmware Slot."},
                      CommitCase{"InvalidImage", "", 2, 1, 0, "Invalid Firmware Image."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(FirmwareTest, InboxDownloadsInMaximumTransferPiecesAndActivates) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  Mark();
  ASSERT_EQ(device_.FwDownload2(0, kImageBytes / 4, image_.data()), 1);
  const auto records = FirmwareRecords(Requests(kInboxKey), 0x1B0780);
  ASSERT_EQ(records.size(), 2u);
  for (const json& record : records) {
    EXPECT_EQ(record.value("in_size", 0), 52 + 24 + static_cast<int>(kInboxMaxTransfer));
    EXPECT_EQ(InField(record, 16, 4), 0x1B0780u);  // "FIRMWARE" download
    EXPECT_EQ(InField(record, 36, 4), 2u);
    EXPECT_EQ(InField(record, 44, 4), 52u);
  }
  EXPECT_EQ(InField(records[1], 60, 4), kInboxMaxTransfer);  // byte offset of the second piece
  ASSERT_EQ(device_.FwActivate(2, 1), 1);
  EXPECT_TRUE(Logged("firmware activate succeeded"));
}

TEST_F(FirmwareTest, IrstPiecesAreCappedAndActivateNeedsAReboot) {
  ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
  SetIrstMode(1);
  const auto big = FirmwareImage("Q1100R30", 0x28000);
  Mark();
  ASSERT_EQ(device_.FwDownload2(0, static_cast<DWORD>(big.size() / 4), big.data()), 1);
  const auto records = FirmwareRecords(Requests(kIrstKey), 0xF0000040);
  ASSERT_EQ(records.size(), 3u);  // 64 KiB, 64 KiB, 32 KiB
  EXPECT_EQ(records[0].value("in_size", 0), 56 + 32 + 0x10000);
  EXPECT_EQ(InField(records[0], 16, 4), 0xF0000040u);
  EXPECT_EQ(InField(records[0], 28, 4), 0x00000001u);
  EXPECT_EQ(InField(records[0], 44, 4), 0u);  // download flags 0
  EXPECT_EQ(device_.FwActivate(2, 1), 1);
  EXPECT_TRUE(Logged("PLEASE REBOOT COMPUTER"));
}

TEST_F(FirmwareTest, InformationIsLoggedOnTheWindowsRoutes) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  EXPECT_EQ(device_.FwInfo(), 1);
  EXPECT_TRUE(Logged("Revision: Q1100R10"));
  // A drive no test downloads to has no image waiting for activation.
  ASSERT_EQ(device_.OpenController(ControllerOf(kRelabelledKey)), 1);
  platform::debug::ClearCaptured();
  EXPECT_EQ(device_.FwInfo(), 1);
  EXPECT_TRUE(Logged("\t Pending Active Slot: No\n\n"));
  ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
  SetIrstMode(1);
  platform::debug::ClearCaptured();
  EXPECT_EQ(device_.FwInfo(), 1);
  EXPECT_TRUE(Logged("Slot Count:"));
  SetIrstMode(0);
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  EXPECT_EQ(device_.FwInfo(), 1);
  const auto decoded = Decoded(kOfaKey);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(Hex(decoded[0], "cdw10"), 0x007F0003u);
}

// a file download checks that the file holds every byte it sends.
TEST_F(FirmwareTest, FileDownloadsRefuseFilesShorterThanTheSpan) {
  {
    std::ofstream file("short.bin", std::ios::binary);
    file.write(reinterpret_cast<const char*>(image_.data()), 0x1000);
  }
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  EXPECT_EQ(device_.FwDownload(0, 0x2000 / 4, "short.bin"), 0);
  EXPECT_TRUE(Logged("The request data extends the file"));
  EXPECT_EQ(device_.FwDownload(0x1000 / 4, 1, "short.bin"), 0);
  EXPECT_EQ(device_.FwDownload(0x800 / 4, 0x1000 / 4, "short.bin"), 0);
  EXPECT_EQ(device_.FwDownload(0, 1, "missing.bin"), 0);
  EXPECT_TRUE(Requests(kOfaKey).empty());
  EXPECT_EQ(device_.FwDownload(0, 0x1000 / 4, "short.bin"), 1);
  std::remove("short.bin");
}

TEST_F(FirmwareTest, IrstFileDownloadStagesTheWholeSpan) {
  {
    std::ofstream file("image.bin", std::ios::binary);
    file.write(reinterpret_cast<const char*>(image_.data()),
               static_cast<std::streamsize>(image_.size()));
  }
  ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
  SetIrstMode(1);
  Mark();
  EXPECT_EQ(device_.FwDownload(0, kImageBytes / 4, "image.bin"), 1);
  EXPECT_EQ(FirmwareRecords(Requests(kIrstKey), 0xF0000040).size(), 1u);
  std::remove("image.bin");
}

struct RouteCase {
  const char* name;
  std::string controller;  // "" for the Intel RST adapter
  std::size_t requestBytes;
  DWORD controlCode;  // of the firmware requests
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class FirmwareOnRoute : public FirmwareTest, public ::testing::WithParamInterface<RouteCase> {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    if (GetParam().controller.empty()) {
      ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk)), 1);
      SetIrstMode(1);
    } else {
      ASSERT_EQ(device_.OpenController(ControllerOf(GetParam().controller)), 1);
    }
  }
};

// The pieces of every download go through the one request the object keeps:
// a later download allocates none (the image is copied once, into it). A
// request of the library's takes a few bytes beyond its size; the driver's
// own copy of each request (the system buffer, exactly the request's size)
// and the trace's texts are left out of the count.
TEST_P(FirmwareOnRoute, ALaterDownloadAllocatesNoRequest) {
  ASSERT_EQ(device_.FwDownload2(0, kImageBytes / 4, image_.data()), 1);
  const test_support::AllocationCount requests(GetParam().requestBytes + 1,
                                               GetParam().requestBytes + 64);
  ASSERT_EQ(device_.FwDownload2(0, kImageBytes / 4, image_.data()), 1);
  EXPECT_EQ(requests.Calls(), 0u);
}

// The first piece the driver fails ends the download with 0 and its line;
// no further piece goes.
TEST_P(FirmwareOnRoute, AFailedPieceFailsTheDownload) {
  Mark();
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_MINIPORT, 1, ERROR_IO_DEVICE);
  EXPECT_EQ(device_.FwDownload2(0, kImageBytes / 4, image_.data()), 0);
  const std::string device = GetParam().controller.empty() ? kIrstKey : GetParam().controller;
  EXPECT_EQ(FirmwareRecords(Requests(device), GetParam().controlCode).size(), 1u);
  EXPECT_TRUE(Logged("FirmwareUpgrade - IOCTL - firmware download failed. 0x45D.\n"));
}

INSTANTIATE_TEST_SUITE_P(Routes, FirmwareOnRoute,
                         ::testing::Values(RouteCase{"Ofa", kOfaKey, 152 + 0x6000, 0xE0002000},
                                           RouteCase{"Inbox", kInboxKey, 52 + 24 + 0x8000,
                                                     0x1B0780},
                                           RouteCase{"Irst", "", 56 + 32 + 0x10000, 0xF0000040}),
                         [](const auto& param) { return std::string(param.param.name); });

// A piece shorter than the request's data area, in a request that held a
// whole piece before: its bytes, then zeros.
TEST_F(FirmwareTest, AShortPieceInTheKeptRequestIsFollowedByZeros) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  ASSERT_EQ(device_.FwDownload2(0, 0x6000 / 4, image_.data()), 1);
  Mark();
  ASSERT_EQ(device_.FwDownload2(0x6000 / 4, 2, image_.data() + 0x6000), 1);
  const auto records = FirmwareRecords(Requests(kOfaKey), 0xE0002000);
  ASSERT_EQ(records.size(), 1u);
  const std::vector<BYTE> piece(image_.begin() + 0x6000, image_.begin() + 0x6008);
  EXPECT_EQ(RecordDifference(
                OfaRecord(152 + 0x6000, 0x11, 0, {1, 0x1800}, 1, 0, 152 + 0x6000).Bytes(152, piece),
                records[0]),
            "");

  ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
  ASSERT_EQ(device_.FwDownload2(0, 0x8000 / 4, image_.data()), 1);
  Mark();
  ASSERT_EQ(device_.FwDownload2(0x8000 / 4, 2, image_.data() + 0x8000), 1);
  const auto inbox = FirmwareRecords(Requests(kInboxKey), 0x1B0780);
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(RecordDifference(
                FirmwareRecord(52 + 24 + 0x8000, false, 0, 2, 1)
                    .Put32(52, 1)
                    .Put32(56, 24)
                    .Put(60, 0x8000, 8)
                    .Put(68, 8, 8)
                    .Bytes(76, std::vector<BYTE>(image_.begin() + 0x8000, image_.begin() + 0x8008)),
                inbox[0]),
            "");
}

TEST_F(FirmwareTest, DownloadStopsAtTheFirstFailedPiece) {
  ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1);
  // The maximum-transfer query, then the pieces: the second piece fails.
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_MINIPORT, 2, ERROR_IO_DEVICE);
  Mark();
  EXPECT_EQ(device_.FwDownload2(0, kImageBytes / 4, image_.data()), 0);
  EXPECT_EQ(Requests(kOfaKey).size(), 3u);  // query, piece 1, failed piece 2
  EXPECT_TRUE(Logged("firmware download failed"));
}

}  // namespace
}  // namespace device_test
