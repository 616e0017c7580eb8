// Drive faults, reboots and persistence on template machines, through the
// real path: faults from machine.json or the Faults API, a vendor reboot that
// re-enumerates the disk, and NOR, efuse and slots kept across machine opens
// and an fwsim power cycle in another process.
#include <functional>
#include <optional>
#include <vector>

#include "machine_route_support.h"
#include "platform/clock.h"
#include "sim/faults.h"
#include "sim/pnp.h"
#include "sim/trace.h"
#include "update_images.h"

namespace {

using namespace machine_route_test;
using namespace route_test;

constexpr DWORD kPiece = 64 * 1024;

// The host's vendor commands through the inbox protocol command: CDW10 is
// the dword count, CDW12 the address, CDW13 sub-command << 16 | parameter.
Bytes VendorRead(BYTE sub, DWORD address, WORD parameter, DWORD bytes) {
  return ProtocolCommand(Command(0xFA, 0, bytes / 4, 0, address, (DWORD{sub} << 16) | parameter),
                         bytes, true);
}
Bytes VendorWrite(BYTE sub, DWORD address, WORD parameter, const Bytes& data) {
  Bytes b = ProtocolCommand(Command(0xFB, 0, static_cast<DWORD>(data.size() / 4), 0, address,
                                    (DWORD{sub} << 16) | parameter),
                            static_cast<DWORD>(data.size()), false);
  std::memcpy(b.data() + kProtocolDataAt, data.data(), data.size());
  return b;
}
Bytes VendorControl(BYTE sub, BYTE parameter) {
  return ProtocolCommand(Command(0xFC, 0, 0, 0, 0, (DWORD{sub} << 16) | parameter), 0, false);
}
Bytes Word(DWORD value) {
  Bytes b(4);
  std::memcpy(b.data(), &value, 4);
  return b;
}
// Runs the machine clock fast for one test and puts it back.
class FastClock {
 public:
  FastClock() : saved_(platform::clock::Scale()) { platform::clock::SetScale(1000.0); }
  ~FastClock() { platform::clock::SetScale(saved_); }
  FastClock(const FastClock&) = delete;
  FastClock& operator=(const FastClock&) = delete;

 private:
  double saved_;
};

DWORD ProtocolStatus(const Bytes& b) {
  return Get<DWORD>(b, offsetof(STORAGE_PROTOCOL_COMMAND, ReturnStatus));
}

class DriveFaultTest : public MachineRouteTest {
 protected:
  void CreateWithFaults(const nlohmann::json& faults) {
    Create("default");
    Close();
    ASSERT_TRUE(
        sim::Machine::EditDescription(Dir(), [&](nlohmann::json& m) { m["faults"] = faults; }));
    Reopen();
  }
  // Sends the QC1200 image through "FIRMWARE"; the ReturnCode of each piece.
  std::vector<DWORD> Download(HANDLE port, DWORD pieces) {
    const Bytes image =
        test_images::TcrcImage("C2100R20", 0x100000, test_images::kVersionOffsetWithDram);
    std::vector<DWORD> codes;
    for (DWORD i = 0; i < pieces; ++i) {
      Bytes piece = FirmwareDownload(false, i * kPiece, image.data() + i * kPiece, kPiece);
      EXPECT_TRUE(Ioctl(port, IOCTL_SCSI_MINIPORT, piece).ok);
      codes.push_back(ReturnCode(piece));
    }
    return codes;
  }
};

TEST_F(DriveFaultTest, InjectedNvmeStatusFailsEveryCommitWithThatStatus) {
  CreateWithFaults(nlohmann::json::array({{{"kind", "nvme_status"},
                                           {"device", "nvme1"},
                                           {"nvme_opcode", "0x10"},
                                           {"sct", 1},
                                           {"sc", "0x07"}}}));
  Device port(PortPath("nvme1"));
  ASSERT_EQ(Download(port.Get(), 16), std::vector<DWORD>(16, FIRMWARE_STATUS_SUCCESS));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Bytes activate = FirmwareActivate(false, 2);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, activate).ok);
    EXPECT_EQ(ReturnCode(activate), FIRMWARE_STATUS_INVALID_IMAGE);
  }
  // The trace shows the commit with the status the drive gave.
  const nlohmann::json last = Machine().GetTrace().Records().back();
  const nlohmann::json commit = last["decoded"]["commands"].back();
  EXPECT_EQ(commit["opcode"], "0x10");
  EXPECT_EQ(commit["sct"], 1);
  EXPECT_EQ(commit["sc"], "0x7");
}

TEST_F(DriveFaultTest, DriverFailuresOnAnNvmeOpcodeReachEveryRoute) {
  Create("default");
  Device port(PortPath("nvme1"));
  Device disk(PhysicalDrive(1));
  sim::FaultRule download;
  download.code = IOCTL_SCSI_MINIPORT;
  download.nvmeOpcode = 0x11;  // inside the firmware request's commands
  download.nth = 2;
  download.error = ERROR_IO_DEVICE;
  Machine().GetFaults().Add(download);
  sim::FaultRule identify;
  identify.code = IOCTL_SCSI_PASS_THROUGH;
  identify.nvmeOpcode = 0x06;  // the Identify that INQUIRY is translated to
  identify.error = ERROR_SEM_TIMEOUT;
  Machine().GetFaults().Add(identify);

  const Bytes image =
      test_images::TcrcImage("C2100R20", 0x100000, test_images::kVersionOffsetWithDram);
  Bytes first = FirmwareDownload(false, 0, image.data(), kPiece);
  EXPECT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, first).ok);
  Bytes second = FirmwareDownload(false, kPiece, image.data() + kPiece, kPiece);
  const IoOutcome failed = Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, second);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, DWORD{ERROR_IO_DEVICE});

  Bytes inquiry = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
  const IoOutcome timedOut = Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, inquiry);
  EXPECT_FALSE(timedOut.ok);
  EXPECT_EQ(timedOut.error, DWORD{ERROR_SEM_TIMEOUT});
}

// A driver failure named by the disk and an opcode fires on the disk's
// requests as one on the controller's does: by the CDB's operation code (hex
// text, also when all its digits are decimal ones), by an NVMe command the
// disk's translation sent, and by the control code alone.
TEST_F(DriveFaultTest, DriverFailuresOnAnOpcodeReachTheDisk) {
  struct Row {
    const char* what;
    std::optional<int> scsiOpcode;
    std::optional<int> nvmeOpcode;
    DWORD code;     // the rule's control code, 0: any
    DWORD request;  // the control code sent
    std::function<Bytes()> build;
  };
  const std::vector<BYTE> read10 = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  const std::vector<BYTE> inquiry = {0x12, 0, 0, 0, 36, 0};
  const auto passThrough = [](const std::vector<BYTE>& cdb) {
    return [cdb] { return ScsiBuffered(cdb, SCSI_IOCTL_DATA_IN, 512); };
  };
  // A vendor read of the drive's LLF response block, as the inbox route carries it.
  const auto vendorRead = [] { return VendorRead(0x00, 0xAFF03850, 4, 4); };
  const Row rows[] = {
      {"READ(10)", 0x28, std::nullopt, 0, IOCTL_SCSI_PASS_THROUGH, passThrough(read10)},
      {"INQUIRY, a CDB of decimal digits", 0x12, std::nullopt, 0, IOCTL_SCSI_PASS_THROUGH,
       passThrough(inquiry)},
      {"NVMe Read under READ(10)", std::nullopt, 0x02, 0, IOCTL_SCSI_PASS_THROUGH,
       passThrough(read10)},
      {"NVMe vendor read in a protocol command", std::nullopt, 0xFA, 0,
       IOCTL_STORAGE_PROTOCOL_COMMAND, vendorRead},
      {"the control code alone", std::nullopt, std::nullopt, IOCTL_SCSI_PASS_THROUGH,
       IOCTL_SCSI_PASS_THROUGH, passThrough(read10)},
  };
  Create("default");
  Device disk(PhysicalDrive(1));
  ASSERT_TRUE(disk.Valid());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Machine().GetFaults().Clear();
    sim::FaultRule rule;
    rule.code = row.code;
    rule.scsiOpcode = row.scsiOpcode;
    rule.nvmeOpcode = row.nvmeOpcode;
    rule.device = "nvme1.disk0";
    rule.nth = 2;
    rule.error = ERROR_IO_DEVICE;
    Machine().GetFaults().Add(rule);
    sim::FaultRule elsewhere = rule;  // the same rule on another device stays quiet
    elsewhere.device = "nvme0.disk0";
    elsewhere.nth = 1;
    Machine().GetFaults().Add(elsewhere);
    const auto send = [&] {
      Bytes request = row.build();
      return Ioctl(disk.Get(), row.request, request);
    };
    EXPECT_TRUE(send().ok);
    const IoOutcome second = send();
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error, DWORD{ERROR_IO_DEVICE});
    EXPECT_TRUE(send().ok);
  }
  // Another operation code passes.
  Machine().GetFaults().Clear();
  sim::FaultRule read;
  read.scsiOpcode = 0x28;
  read.device = "nvme1.disk0";
  read.error = ERROR_IO_DEVICE;
  Machine().GetFaults().Add(read);
  Bytes request = ScsiBuffered(inquiry, SCSI_IOCTL_DATA_IN, 36);
  EXPECT_TRUE(Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, request).ok);
}

// The same from machine.json, as a user writes it: READ(10) on the disk,
// named by its SCSI opcode or by the NVMe Read the translation sends.
TEST_F(DriveFaultTest, AFailNthOnADiskOpcodeFromTheMachineFileFires) {
  Create("default");
  for (const char* field : {"scsi_opcode", "nvme_opcode"}) {
    SCOPED_TRACE(field);
    Close();
    ASSERT_TRUE(sim::Machine::EditDescription(Dir(), [&](nlohmann::json& m) {
      m["faults"] = nlohmann::json::array({{{"kind", "fail_nth"},
                                            {field, field[0] == 's' ? "0x28" : "0x02"},
                                            {"device", "nvme1.disk0"},
                                            {"nth", 2},
                                            {"error", 1117}}});
    }));
    Reopen();
    Device disk(PhysicalDrive(1));
    const auto read = [&] {
      Bytes request = ScsiBuffered({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, SCSI_IOCTL_DATA_IN, 512);
      return Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, request);
    };
    EXPECT_TRUE(read().ok);
    const IoOutcome failed = read();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, DWORD{ERROR_IO_DEVICE});
    EXPECT_TRUE(read().ok);
  }
}

TEST_F(DriveFaultTest, FirstFirmwareInformationAnswersMoreDataAndTheRetryGetsIt) {
  CreateWithFaults(
      nlohmann::json::array({{{"kind", "firmware_info_more_data"}, {"device", "nvme1"}}}));
  Device port(PortPath("nvme1"));
  Bytes first =
      FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 65588 - FirmwareDataAt(false));
  const IoOutcome short1 = Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, first);
  EXPECT_FALSE(short1.ok);
  EXPECT_EQ(short1.error, DWORD{ERROR_MORE_DATA});
  const DWORD needed = FirmwareDataAt(false) + offsetof(STORAGE_FIRMWARE_INFO, Slot) +
                       2 * sizeof(STORAGE_FIRMWARE_SLOT_INFO);
  EXPECT_EQ(short1.returned, needed);

  Bytes retry = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1,
                                short1.returned - FirmwareDataAt(false));
  const IoOutcome answered = Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, retry);
  ASSERT_TRUE(answered.ok) << answered.error;
  EXPECT_EQ(retry[FirmwareDataAt(false) + offsetof(STORAGE_FIRMWARE_INFO, SlotCount)], 2);
  EXPECT_EQ(Text(retry, FirmwareDataAt(false) + offsetof(STORAGE_FIRMWARE_INFO, Slot) + 8, 8),
            "C1200R10");
}

// The power goes while the drive runs the second piece: no completion, the
// request fails as for a device that went away, and the drive stays gone, for
// this process and the next, until the machine's power cycle; the pieces sent
// so far were in the drive's RAM.
TEST_F(DriveFaultTest, PowerLostDuringADownloadTakesTheDriveAwayUntilThePowerCycle) {
  CreateWithFaults(
      nlohmann::json::array({{{"kind", "download_power_loss"}, {"device", "nvme1"}, {"nth", 2}}}));
  const Bytes image =
      test_images::TcrcImage("C2100R20", 0x100000, test_images::kVersionOffsetWithDram);
  auto piece = [&image](DWORD index) {
    return FirmwareDownload(false, index * kPiece, image.data() + index * kPiece, kPiece);
  };
  {
    Device port(PortPath("nvme1"));
    Bytes first = piece(0);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, first).ok);
    EXPECT_EQ(ReturnCode(first), FIRMWARE_STATUS_SUCCESS);
    Bytes second = piece(1);
    const IoOutcome lost = Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, second);
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.error, DWORD{ERROR_DEVICE_NOT_CONNECTED});
    Bytes third = piece(2);
    EXPECT_EQ(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, third).error,
              DWORD{ERROR_DEVICE_NOT_CONNECTED});
  }
  Reopen();
  for (const char* key : {"nvme1", "nvme1.disk0"}) {
    const sim::DevNode* node = Machine().Devices().FindByKey(key);
    ASSERT_NE(node, nullptr) << key;
    EXPECT_FALSE(node->present) << key;
  }
  EXPECT_FALSE(Device(PhysicalDrive(1)).Valid());

  PowerCycleInAnotherProcess();
  EXPECT_TRUE(Machine().Devices().FindByKey("nvme1.disk0")->present);
  Device port(PortPath("nvme1"));
  Bytes third = piece(2);
  ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, third).ok);
  EXPECT_EQ(ReturnCode(third), FIRMWARE_STATUS_SUCCESS);  // taken, after a gap: the rest is gone
  Bytes activate = FirmwareActivate(false, 2);
  ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, activate).ok);
  EXPECT_EQ(ReturnCode(activate), FIRMWARE_STATUS_INVALID_IMAGE);
}

// The power goes during the second vendor write: it does not reach the NOR,
// the first one stays there, and the drive is gone until the power cycle.
TEST_F(DriveFaultTest, PowerLostDuringAVendorWriteKeepsOnlyTheWritesBeforeIt) {
  CreateWithFaults(nlohmann::json::array({{{"kind", "download_power_loss"},
                                           {"device", "nvme1"},
                                           {"nvme_opcode", "0xFB"},
                                           {"nth", 2}}}));
  const Bytes first(512, 0x42);
  const Bytes second(512, 0x43);
  Bytes before;
  {
    Device disk(PhysicalDrive(1));
    Bytes old = VendorRead(0x01, 0xBFC40200, 1, 512);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, old).ok);
    before.assign(old.begin() + kProtocolDataAt, old.end());
    ASSERT_NE(before, second);
    Bytes written = VendorWrite(0x01, 0xBFC40000, 1, first);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, written).ok);
    ASSERT_EQ(ProtocolStatus(written), DWORD{STORAGE_PROTOCOL_STATUS_SUCCESS});
    Bytes lost = VendorWrite(0x01, 0xBFC40200, 1, second);
    const IoOutcome outcome = Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, lost);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, DWORD{ERROR_DEVICE_NOT_CONNECTED});
  }
  Reopen();
  EXPECT_FALSE(Machine().Devices().FindByKey("nvme1")->present);
  PowerCycleInAnotherProcess();
  Machine().GetFaults().Clear();
  Device disk(PhysicalDrive(1));
  Bytes nor = VendorRead(0x01, 0xBFC40000, 2, 1024);
  ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, nor).ok);
  EXPECT_EQ(Bytes(nor.begin() + kProtocolDataAt, nor.begin() + kProtocolDataAt + 512), first);
  EXPECT_EQ(Bytes(nor.begin() + kProtocolDataAt + 512, nor.end()), before);
}

// The second vendor write is weak: the NOR keeps its first byte with the
// lowest bit flipped, the rest of it and every other write as sent.
TEST_F(DriveFaultTest, AWeakVendorWriteFlipsTheLowBitOfItsFirstByte) {
  CreateWithFaults(nlohmann::json::array(
      {{{"kind", "weak_spi_program"}, {"device", "nvme1"}, {"nvme_opcode", "0xFB"}, {"nth", 2}}}));
  Bytes data(1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + i / 256);
  Device disk(PhysicalDrive(1));
  for (const DWORD half : {0u, 512u}) {
    Bytes write = VendorWrite(0x01, 0xBFC40000 + half, 1,
                              Bytes(data.begin() + half, data.begin() + half + 512));
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, write).ok);
    ASSERT_EQ(ProtocolStatus(write), DWORD{STORAGE_PROTOCOL_STATUS_SUCCESS});
  }
  Bytes nor = VendorRead(0x01, 0xBFC40000, 2, 1024);
  ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, nor).ok);
  Bytes expected = data;
  expected[512] ^= 0x01;
  EXPECT_EQ(Bytes(nor.begin() + kProtocolDataAt, nor.end()), expected);
}

TEST_F(DriveFaultTest, LlfJobUnderTheFaultNeverFinishesUntilTheFaultGoes) {
  const FastClock fast;  // a second of machine time in a millisecond
  Create("default");
  sim::FaultRule stall;
  stall.kind = sim::FaultRule::Kind::LlfFault;
  stall.device = "nvme1";
  stall.neverFinish = true;
  Machine().GetFaults().Add(stall);
  Device disk(PhysicalDrive(1));
  constexpr DWORD kResponseBlock = 0xAFF03850;  // QC1200 LLF response
  Bytes start = VendorControl(0x50, 0);         // read the flash IDs
  ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, start).ok);
  ASSERT_EQ(ProtocolStatus(start), DWORD{STORAGE_PROTOCOL_STATUS_SUCCESS});
  auto progress = [&] {
    Bytes read = VendorRead(0x00, kResponseBlock, 4, 4);
    EXPECT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, read).ok);
    return std::make_pair(read[kProtocolDataAt], read[kProtocolDataAt + 1]);  // state, percent
  };
  Sleep(5000);
  EXPECT_EQ(progress().first, 1);  // still running
  EXPECT_LE(progress().second, 99);
  Machine().GetFaults().Clear();
  EXPECT_EQ(progress(), std::make_pair(BYTE{0}, BYTE{100}));
}

class RebootTest : public MachineRouteTest {};

TEST_F(RebootTest, VendorRebootTakesTheDiskAwayAndBringsANewInstance) {
  const FastClock fast;
  Create("default");
  const sim::DevNode* before = Machine().Devices().FindByKey("nvme1.disk0");
  ASSERT_NE(before, nullptr);
  const DWORD oldDevInst = before->devInst;
  const std::wstring oldInstanceId = before->instanceId;
  {
    Device disk(PhysicalDrive(1));
    Bytes reboot = VendorControl(0x01, 1);  // reboot to the SPI code
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, reboot).ok);
  }
  Device gone(PhysicalDrive(1));
  EXPECT_FALSE(gone.Valid());
  EXPECT_EQ(gone.OpenError(), DWORD{ERROR_FILE_NOT_FOUND});
  Sleep(2000);
  sim::ApplyDuePnpEvents(Machine(), true, Machine().Devices().Root());
  Device back(PhysicalDrive(1));
  EXPECT_TRUE(back.Valid()) << back.OpenError();
  const sim::DevNode* after = Machine().Devices().FindByKey("nvme1.disk0");
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->present);
  EXPECT_NE(after->devInst, oldDevInst);
  EXPECT_NE(after->instanceId, oldInstanceId);
}

class PersistenceTest : public MachineRouteTest {};

TEST_F(PersistenceTest, NorEfuseAndSlotsOutliveTheMachineAndItsProcess) {
  Create("default");
  Close();
  // A QC1100 in place of the QC1200: its settings words live in efuse.
  ASSERT_TRUE(sim::Machine::EditDescription(
      Dir(), [](nlohmann::json& m) { m["pci"][1]["model"]["family"] = "QC1100"; }));
  Reopen();
  {
    Device disk(PhysicalDrive(1));
    Device port(PortPath("nvme1"));
    Bytes nor = VendorWrite(0x01, 0xBFC40000, 1, Bytes(512, 0x42));
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, nor).ok);
    ASSERT_EQ(ProtocolStatus(nor), DWORD{STORAGE_PROTOCOL_STATUS_SUCCESS});
    for (auto [address, value] :
         {std::pair{0xFF50114Cu, 0x0000BEEFu}, std::pair{0xFF501144u, 0x3E03u}}) {
      Bytes efuse = VendorWrite(0x00, address, 4, Word(value));  // program efuse index 0
      ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, efuse).ok);
      ASSERT_EQ(ProtocolStatus(efuse), DWORD{STORAGE_PROTOCOL_STATUS_SUCCESS});
    }
    const Bytes image = test_images::TrailerImage("P1100R02", kPiece);
    Bytes piece = FirmwareDownload(false, 0, image.data(), kPiece);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, piece).ok);
    Bytes activate = FirmwareActivate(false, 2);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, activate).ok);
    EXPECT_EQ(ReturnCode(activate), FIRMWARE_STATUS_POWER_CYCLE_REQUIRED);
  }
  auto check = [&](const char* running) {
    Device disk(PhysicalDrive(1));
    Device port(PortPath("nvme1"));
    Bytes nor = VendorRead(0x01, 0xBFC40000, 1, 512);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, nor).ok);
    EXPECT_EQ(Bytes(nor.begin() + kProtocolDataAt, nor.end()), Bytes(512, 0x42));
    Bytes select = VendorWrite(0x00, 0xFF501144, 4, Word(0x3E01));  // read efuse index 0
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, select).ok);
    Bytes efuse = VendorRead(0x00, 0xFF501144, 4, 4);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_PROTOCOL_COMMAND, efuse).ok);
    EXPECT_EQ((Get<DWORD>(efuse, kProtocolDataAt) >> 16) & 0xFF, 0xEFu);
    Bytes info = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 4096);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, info).ok);
    const DWORD slots = FirmwareDataAt(false) + offsetof(STORAGE_FIRMWARE_INFO, Slot);
    EXPECT_EQ(Text(info, slots + sizeof(STORAGE_FIRMWARE_SLOT_INFO) + 8, 8), "P1100R02");
    Bytes identify =
        PropertyQuery(StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 1, 0, 4096);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_QUERY_PROPERTY, identify).ok);
    EXPECT_EQ(Text(identify, kPropertyDataAt + kIdentifyRevisionOffset, 8), running);
  };
  Reopen();  // a second Machine::Open of the saved folder
  check("C1200R10");
  PowerCycleInAnotherProcess();  // fwsim loads, cycles and saves it; this process opens it again
  check("P1100R02");
}

}  // namespace
