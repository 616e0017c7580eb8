// Another vendor's SATA disk on the "sata" machine's AHCI controller (disk
// 4, an ST1000DM010 with firmware CC46), through SCSI pass-through on
// \\.\PhysicalDrive4: INQUIRY as the SCSI/ATA translation of Linux's libata
// answers it, TEST UNIT READY, and what the disk's model does not serve
// refused with INVALID COMMAND OPERATION CODE.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine_route_support.h"

namespace {

using namespace machine_route_test;
using namespace route_test;

// The disk number used both in the machine description and in the PhysicalDrive path.
constexpr DWORD kForeignDisk = 4;

// One pass-through's outcome: status, sense key, ASC, the DataTransferLength the record returned,
// and only that many data bytes.
struct Answer {
  BYTE status = 0;
  BYTE senseKey = 0;
  BYTE asc = 0;
  DWORD transferred = 0;
  Bytes data;
};

class ForeignSataDiskTest : public MachineRouteTest {
 protected:
  void SetUp() override { Create("sata"); }

  // Changes the disk's drive model and serves the machine again.
  void EditDrive(const std::function<void(nlohmann::json&)>& edit) {
    // The machine is closed while its description is rewritten and served again afterwards, so the
    // change holds from the next Send. Only disks numbered 4, under PCI controllers that list
    // disks, are edited; a disk with no number counts as 0.
    Close();
    ASSERT_TRUE(sim::Machine::EditDescription(Dir(), [&](nlohmann::json& machine) {
      for (nlohmann::json& controller : machine["pci"]) {
        if (!controller.contains("disks")) continue;
        for (nlohmann::json& disk : controller["disks"]) {
          if (disk.value("number", 0) == static_cast<int>(kForeignDisk)) edit(disk["model"]);
        }
      }
    }));
    Reopen();
  }

  Answer Send(const std::vector<BYTE>& cdb, DWORD bytes) {
    // Opens the disk for each call; with bytes 0 the direction is unspecified and no data area is
    // sent.
    Device disk(PhysicalDrive(kForeignDisk));
    EXPECT_TRUE(disk.Valid()) << disk.OpenError();
    Bytes request =
        ScsiBuffered(cdb, bytes != 0 ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_UNSPECIFIED, bytes);
    const IoOutcome sent = Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, request);
    EXPECT_TRUE(sent.ok) << sent.error;
    const auto record = Get<SCSI_PASS_THROUGH>(request, 0);
    Answer answer;
    answer.status = record.ScsiStatus;
    // Key and ASC come from fixed-format sense, and the data is cut to the length the record
    // reports.
    answer.senseKey = request[kScsiSenseAt + 2] & 0x0F;
    answer.asc = request[kScsiSenseAt + 12];
    answer.transferred = record.DataTransferLength;
    answer.data.assign(request.begin() + kScsiDataAt,
                       request.begin() + kScsiDataAt + record.DataTransferLength);
    return answer;
  }
  // Unlike route_test::Text this keeps padding, so fields are compared with their trailing spaces.
  static std::string Text(const Bytes& data, std::size_t at, std::size_t length) {
    return std::string(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
};

TEST_F(ForeignSataDiskTest, InquiryIsTheTranslationsStandardData) {
  const Answer answer = Send({0x12, 0, 0, 0, 255, 0}, 255);
  ASSERT_EQ(answer.status, 0);
  ASSERT_EQ(answer.transferred, 96u);
  const Bytes header(answer.data.begin(), answer.data.begin() + 8);
  // Additional length 91 counts the 96 bytes after the first 5; byte 2 is version 0x05 and byte 3
  // response format 2.
  EXPECT_EQ(header, (Bytes{0x00, 0x00, 0x05, 0x02, 91, 0x00, 0x00, 0x02}));
  EXPECT_EQ(Text(answer.data, 8, 8), "ATA     ");
  EXPECT_EQ(Text(answer.data, 16, 16), "ST1000DM010-2EP1");
  EXPECT_EQ(Text(answer.data, 32, 4), "CC46");
  const Bytes versions(answer.data.begin() + 58, answer.data.begin() + 64);
  EXPECT_EQ(versions, (Bytes{0x00, 0x60, 0x03, 0x20, 0x03, 0x00}));  // SAM-3, SBC-2, SPC-3
  // The allocation length cuts the answer.
  EXPECT_EQ(Send({0x12, 0, 0, 0, 36, 0}, 255).transferred, 36u);
}

TEST_F(ForeignSataDiskTest, TheRevisionIsTheFirmwaresLastFourCharactersUnlessBlank) {
  struct Row {
    const char* firmware;
    const char* revision;
  };
  // Firmware of more than four characters keeps its last four; an empty one gives "n/a ", whose
  // trailing space survives because this Text does not trim.
  const Row rows[] = {{"CC46", "CC46"}, {"0001ABCD", "ABCD"}, {"SDM1", "SDM1"}, {"", "n/a "}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.firmware);
    // Each row rewrites the model and reopens the machine before its INQUIRY.
    EditDrive([&](nlohmann::json& model) { model["firmwareRevision"] = row.firmware; });
    EXPECT_EQ(Text(Send({0x12, 0, 0, 0, 96, 0}, 96).data, 32, 4), row.revision);
  }
}

TEST_F(ForeignSataDiskTest, VitalProductDataAndTheRest) {
  const Answer pages = Send({0x12, 0x01, 0x00, 0, 255, 0}, 255);
  // Supported pages: page length 2, listing only 0x00 and 0x80.
  EXPECT_EQ(pages.data, (Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x80}));
  const Answer serial = Send({0x12, 0x01, 0x80, 0, 255, 0}, 255);
  // A 4-byte header and a 20-byte serial padded with spaces.
  ASSERT_EQ(serial.transferred, 24u);
  EXPECT_EQ(serial.data[1], 0x80);
  EXPECT_EQ(serial.data[3], 20);
  EXPECT_EQ(Text(serial.data, 4, 20), "Z9A1B2C3            ");

  struct Refused {
    const char* what;
    std::vector<BYTE> cdb;
    DWORD bytes;
    BYTE asc;
  };
  // The identification page and a page code without EVPD are invalid fields (0x24); READ(10) and
  // ATA PASS-THROUGH(16) are invalid opcodes (0x20) on this disk, and no refused row transfers
  // data.
  const Refused refused[] = {
      {"device identification page", {0x12, 0x01, 0x83, 0, 255, 0}, 255, 0x24},
      {"page code without EVPD", {0x12, 0x00, 0x80, 0, 255, 0}, 255, 0x24},
      {"READ(10)", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, 0x20},
      {"ATA PASS-THROUGH(16) IDENTIFY DEVICE",
       {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0xEC, 0},
       512,
       0x20},
  };
  for (const Refused& row : refused) {
    SCOPED_TRACE(row.what);
    const Answer answer = Send(row.cdb, row.bytes);
    EXPECT_EQ(answer.status, 0x02);
    EXPECT_EQ(answer.senseKey, 0x05);
    EXPECT_EQ(answer.asc, row.asc);
    EXPECT_EQ(answer.transferred, 0u);
  }
  // TEST UNIT READY carries no data and must answer GOOD.
  const Answer ready = Send({0x00, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(ready.status, 0x00);
}

}  // namespace
