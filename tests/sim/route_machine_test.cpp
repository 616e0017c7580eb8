// The four NVMe routes on whole machines made from templates: the host opens
// the device with CreateFileW, sends Identify, Get Log Page and a firmware
// update with DeviceIoControl, fwsim power-cycles the machine in another
// process, and a fresh open of the folder finds the new revision running.
#include "machine_route_support.h"
#include "update_images.h"

namespace {

using namespace machine_route_test;
using namespace route_test;

// Images go down in 64 KiB pieces; the 1 MiB QC1200 image takes 16, and the loops take whole
// pieces, so the image size must be a multiple of this.
constexpr DWORD kPiece = 64 * 1024;
// NVMe log page id of the firmware slot information log.
constexpr BYTE kFirmwareSlotLog = 0x03;
// NVMe log page id of the SMART / health information log.
constexpr BYTE kSmartLog = 0x02;

// The QC1200 of the default and OFA machines has DRAM: its images are 1 MiB
// with the version at the DRAM offset.
Bytes Qc1200Image(const std::string& version) {
  // 0x100000 bytes is the 1 MiB image size.
  return test_images::TcrcImage(version, 0x100000, test_images::kVersionOffsetWithDram);
}

// ---- inbox driver: property queries on the disk, "FIRMWARE" on the port ----

std::string InboxRevision(HANDLE disk) {
  // Identify Controller (CNS 1) is asked for through the protocol-specific property query; the
  // revision is read even if the call failed, so a failure also shows as a mismatch.
  Bytes q = PropertyQuery(StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 1, 0, 4096);
  const IoOutcome done = Ioctl(disk, IOCTL_STORAGE_QUERY_PROPERTY, q);
  EXPECT_TRUE(done.ok) << done.error;
  return Text(q, kPropertyDataAt + kIdentifyRevisionOffset, 8);
}

class InboxMachineTest : public MachineRouteTest {};

TEST_F(InboxMachineTest, IdentifyLogAndFirmwareUpdateSurviveAPowerCycle) {
  // Identify and the slot log come from property queries on the disk, while the update goes
  // through "FIRMWARE" requests on the controller's port.
  Create("default");
  {
    Device disk(PhysicalDrive(1));
    Device port(PortPath("nvme1"));
    ASSERT_TRUE(disk.Valid()) << disk.OpenError();
    ASSERT_TRUE(port.Valid()) << port.OpenError();

    Bytes identify =
        PropertyQuery(StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 1, 0, 4096);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_QUERY_PROPERTY, identify).ok);
    // The first word of Identify Controller is the PCI vendor id.
    EXPECT_EQ(Get<WORD>(identify, kPropertyDataAt), 0x1FAB);
    EXPECT_EQ(Text(identify, kPropertyDataAt + kIdentifyModelOffset, 40), "QRX QC1200 512GB");
    EXPECT_EQ(Text(identify, kPropertyDataAt + kIdentifyRevisionOffset, 8), "C1200R10");

    Bytes slots = PropertyQuery(StorageAdapterProtocolSpecificProperty, NVMeDataTypeLogPage,
                                kFirmwareSlotLog, 0, 512);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_STORAGE_QUERY_PROPERTY, slots).ok);
    // Bits 2:0 of byte 0 of the slot log give the active slot; bytes 8 to 15 hold slot 1's
    // revision.
    EXPECT_EQ(slots[kPropertyDataAt] & 7, 1);  // slot 1 runs
    EXPECT_EQ(Text(slots, kPropertyDataAt + 8, 8), "C1200R10");

    const Bytes image = Qc1200Image("C2100R20");
    // Each piece carries its byte offset in the image: 0, 65536, 131072 and so on up to 983040 for
    // the sixteenth.
    for (DWORD at = 0; at < image.size(); at += kPiece) {
      Bytes piece = FirmwareDownload(false, at, image.data() + at, kPiece);
      const IoOutcome sent = Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, piece);
      ASSERT_TRUE(sent.ok) << sent.error;
      ASSERT_EQ(ReturnCode(piece), FIRMWARE_STATUS_SUCCESS) << "piece at " << at;
    }
    // Slot 2 is activated; the drive reports that a power cycle is needed, so the running revision
    // stays the old one until then.
    Bytes activate = FirmwareActivate(false, 2);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, activate).ok);
    EXPECT_EQ(ReturnCode(activate), FIRMWARE_STATUS_POWER_CYCLE_REQUIRED);
    EXPECT_EQ(InboxRevision(disk.Get()), "C1200R10");  // not before the power cycle
  }
  // The inner scope has closed both handles; the machine is power-cycled by another process and
  // the disk is opened afresh.
  PowerCycleInAnotherProcess();
  Device disk(PhysicalDrive(1));
  ASSERT_TRUE(disk.Valid());
  EXPECT_EQ(InboxRevision(disk.Get()), "C2100R20");
}

// ---- OFA miniport: "NvmeMini" on the port ----

NVME_COMPLETION_ENTRY OfaCompletion(const Bytes& b) {
  return Get<NVME_COMPLETION_ENTRY>(b, offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry));
}

// Identify Controller goes through NvmeMini on the port; the revision is read from the data area
// after the pass-through header.
std::string OfaRevision(HANDLE port) {
  Bytes identify =
      OfaRequest(Command(0x06, 0, 1), NVME_FROM_DEV_TO_HOST, NVME_ADMIN_QUEUE, 4096, 0);
  EXPECT_TRUE(Ioctl(port, IOCTL_SCSI_MINIPORT, identify).ok);
  return Text(identify, NVME_PASS_THROUGH_DATA_OFFSET + kIdentifyRevisionOffset, 8);
}

class OfaMachineTest : public MachineRouteTest {};

TEST_F(OfaMachineTest, IdentifyLogAndFirmwareUpdateSurviveAPowerCycle) {
  Create("ofa");
  {
    Device port(PortPath("nvme1"));
    ASSERT_TRUE(port.Valid()) << port.OpenError();
    Bytes identify =
        OfaRequest(Command(0x06, 0, 1), NVME_FROM_DEV_TO_HOST, NVME_ADMIN_QUEUE, 4096, 0);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, identify).ok);
    EXPECT_EQ(ReturnCode(identify), DWORD{NVME_IOCTL_SUCCESS});
    EXPECT_EQ(Text(identify, NVME_PASS_THROUGH_DATA_OFFSET + kIdentifyModelOffset, 40),
              "QRX QC1200 512GB");

    // Get Log Page for all namespaces (NSID 0xFFFFFFFF): NUMD 127 is zero-based, so 128 dwords,
    // 512 bytes.
    Bytes smart = OfaRequest(Command(0x02, 0xFFFFFFFF, kSmartLog | (127u << 16)),
                             NVME_FROM_DEV_TO_HOST, NVME_ADMIN_QUEUE, 512, 0);
    ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, smart).ok);
    // Bit 0 of the status word is the phase tag; shifting it off leaves SC, SCT and the other
    // status bits, which must all be 0.
    EXPECT_EQ(OfaCompletion(smart).DW3.Status.AsUshort >> 1, 0);
    EXPECT_GT(Get<WORD>(smart, NVME_PASS_THROUGH_DATA_OFFSET + 1),
              273);  // composite temperature in kelvin

    const Bytes image = Qc1200Image("C2200R30");
    for (DWORD at = 0; at < image.size(); at += kPiece) {
      const Bytes piece(image.begin() + at, image.begin() + at + kPiece);
      // Firmware Image Download: CDW10 is the zero-based dword count, 65536/4-1 = 16383, and CDW11
      // the offset in dwords, 16384 for the piece at 65536.
      Bytes download = OfaRequest(Command(0x11, 0, kPiece / 4 - 1, at / 4), NVME_FROM_HOST_TO_DEV,
                                  NVME_ADMIN_QUEUE, kPiece, kPiece, piece);
      ASSERT_TRUE(Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, download).ok);
      ASSERT_EQ(OfaCompletion(download).DW3.Status.AsUshort >> 1, 0) << "piece at " << at;
    }
    Bytes commit =
        OfaRequest(Command(0x10, 0, (1u << 3) | 2), NVME_NO_DATA_TX, NVME_ADMIN_QUEUE, 0, 0);
    const IoOutcome committed = Ioctl(port.Get(), IOCTL_SCSI_MINIPORT, commit);
    ASSERT_TRUE(committed.ok) << committed.error;
    EXPECT_EQ(OfaCompletion(commit).DW3.Status.AsUshort >> 1, 0);  // runs from the next reset
    // Until the power cycle the controller still runs C1200R10.
    EXPECT_EQ(OfaRevision(port.Get()), "C1200R10");
  }
  PowerCycleInAnotherProcess();
  Device port(PortPath("nvme1"));
  ASSERT_TRUE(port.Valid());
  EXPECT_EQ(OfaRevision(port.Get()), "C2200R30");
}

// ---- Intel RST: "IntelNvm" / "IntelFw " on \\.\ScsiN:, drives by path id ----

SCSI_ADDRESS AddressOf(DWORD diskNumber) {
  // The disk is opened only for IOCTL_SCSI_GET_ADDRESS and closed on return; a failed call leaves
  // the address zeroed.
  SCSI_ADDRESS address{};
  Device disk(PhysicalDrive(diskNumber));
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(disk.Get(), IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address,
                              sizeof address, &returned, nullptr));
  return address;
}

std::string IrstModel(HANDLE adapter, BYTE pathId, int offset) {
  // Identify Controller goes to the drive at pathId; the model is read as 40 bytes, any other
  // offset as an 8-byte revision.
  Bytes identify = IrstRequest(Command(0x06, 0, 1), pathId, 4096, 4096);
  EXPECT_TRUE(Ioctl(adapter, IOCTL_SCSI_MINIPORT, identify).ok);
  return Text(identify, IRST_NVME_DATA_OFFSET + offset, offset == kIdentifyModelOffset ? 40 : 8);
}

Bytes AtPath(Bytes request, BYTE pathId) {
  // The IRST_NVME_ADDRESS follows the SRB header directly; writing it points an "IntelFw " request
  // at the drive with this path id.
  Put(request, sizeof(SRB_IO_CONTROL),
      IRST_NVME_ADDRESS{IRST_NVME_PASS_THROUGH_VERSION, pathId, 0, 0});
  return request;
}

class IrstMachineTest : public MachineRouteTest {};

TEST_F(IrstMachineTest, DrivesByPathIdTakeAnUpdateThatSurvivesAPowerCycle) {
  Create("irst");
  // Both RST drives sit behind one adapter port and are told apart only by path id, 0 and 1.
  const SCSI_ADDRESS first = AddressOf(1);
  const SCSI_ADDRESS second = AddressOf(2);
  EXPECT_EQ(first.PortNumber, second.PortNumber);
  EXPECT_EQ(first.PathId, 0);
  EXPECT_EQ(second.PathId, 1);
  {
    // The adapter is opened by the shared port number, not through either disk.
    Device adapter(ScsiAdapter(second.PortNumber));
    ASSERT_TRUE(adapter.Valid()) << adapter.OpenError();
    EXPECT_EQ(IrstModel(adapter.Get(), first.PathId, kIdentifyModelOffset), "QRX QC1200 512GB");
    EXPECT_EQ(IrstModel(adapter.Get(), second.PathId, kIdentifyModelOffset), "QRX QC1500 1TB");

    // The QC1500's chip register identifies it, as the scan of RST disks reads it.
    Bytes chip = IrstRequest(Command(0xFA, 1, 1, 0, 0xFF501098, 4), second.PathId, 4, 4);
    ASSERT_TRUE(Ioctl(adapter.Get(), IOCTL_SCSI_MINIPORT, chip).ok);
    EXPECT_EQ(Get<DWORD>(chip, IRST_NVME_DATA_OFFSET) >> 16, 0x1500u);

    // Same Get Log Page form as on the OFA port: NUMD 127 gives 512 bytes, with slot 1's revision
    // at byte 8.
    Bytes slots = IrstRequest(Command(0x02, 0xFFFFFFFF, kFirmwareSlotLog | (127u << 16)),
                              second.PathId, 512, 512);
    ASSERT_TRUE(Ioctl(adapter.Get(), IOCTL_SCSI_MINIPORT, slots).ok);
    EXPECT_EQ(Text(slots, IRST_NVME_DATA_OFFSET + 8, 8), "C1500R10");

    // The GET_INFO answer starts with the version of the firmware info structure, which must be
    // V2.
    Bytes info = AtPath(FirmwareRequest(true, FIRMWARE_FUNCTION_GET_INFO, 1, 4096), second.PathId);
    ASSERT_TRUE(Ioctl(adapter.Get(), IOCTL_SCSI_MINIPORT, info).ok);
    EXPECT_EQ(Get<DWORD>(info, FirmwareDataAt(true)),
              DWORD{STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION_V2});

    const Bytes image = test_images::TcrcImage("C2500R40");  // DRAM-less: version at 0x33FC0
    for (DWORD at = 0; at < image.size(); at += kPiece) {
      // Every piece is addressed at the second drive's path id, so only that drive takes the
      // image.
      Bytes piece = AtPath(FirmwareDownload(true, at, image.data() + at, kPiece), second.PathId);
      ASSERT_TRUE(Ioctl(adapter.Get(), IOCTL_SCSI_MINIPORT, piece).ok);
      ASSERT_EQ(ReturnCode(piece), FIRMWARE_STATUS_SUCCESS) << "piece at " << at;
    }
    Bytes activate = AtPath(FirmwareActivate(true, 2), second.PathId);
    ASSERT_TRUE(Ioctl(adapter.Get(), IOCTL_SCSI_MINIPORT, activate).ok);
    EXPECT_EQ(ReturnCode(activate), FIRMWARE_STATUS_POWER_CYCLE_REQUIRED);
  }
  PowerCycleInAnotherProcess();
  Device adapter(ScsiAdapter(second.PortNumber));
  ASSERT_TRUE(adapter.Valid());
  // After the power cycle both revisions are read by path id through a reopened adapter.
  EXPECT_EQ(IrstModel(adapter.Get(), second.PathId, kIdentifyRevisionOffset), "C2500R40");
  EXPECT_EQ(IrstModel(adapter.Get(), first.PathId, kIdentifyRevisionOffset),
            "C1200R10");  // the other drive kept its own
}

// ---- SCSI pass-through on the disk: INQUIRY, LOG SENSE, WRITE BUFFER ----

std::string InquiryRevision(HANDLE disk) {
  // INQUIRY with allocation length 36: bytes 32 to 35 hold the product revision, only the first
  // four characters of the firmware revision, so "C2300R50" reads as "C230".
  Bytes inquiry = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
  EXPECT_TRUE(Ioctl(disk, IOCTL_SCSI_PASS_THROUGH, inquiry).ok);
  return Text(inquiry, kScsiDataAt + 32, 4);
}

std::vector<BYTE> WriteBufferCdb(BYTE mode, DWORD offset, DWORD length) {
  // WRITE BUFFER CDB: buffer id 0 in byte 2, a 24-bit big-endian offset in bytes 3 to 5 and a
  // 24-bit length in bytes 6 to 8; offset 0x10000 puts 01 00 00 in bytes 3 to 5.
  return {0x3B,
          mode,
          0,
          static_cast<BYTE>(offset >> 16),
          static_cast<BYTE>(offset >> 8),
          static_cast<BYTE>(offset),
          static_cast<BYTE>(length >> 16),
          static_cast<BYTE>(length >> 8),
          static_cast<BYTE>(length),
          0};
}

class ScsiMachineTest : public MachineRouteTest {};

TEST_F(ScsiMachineTest, InquiryLogSenseAndWriteBufferSurviveAPowerCycle) {
  Create("default");
  {
    Device disk(PhysicalDrive(1));
    ASSERT_TRUE(disk.Valid()) << disk.OpenError();
    Bytes inquiry = ScsiBuffered({0x12, 0, 0, 0, 36, 0}, SCSI_IOCTL_DATA_IN, 36);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, inquiry).ok);
    // Status 0 is GOOD; the vendor identification is at bytes 8 to 15 and the product at 16 to 31.
    EXPECT_EQ(inquiry[offsetof(SCSI_PASS_THROUGH, ScsiStatus)], 0);
    EXPECT_EQ(Text(inquiry, kScsiDataAt + 8, 8), "NVMe");
    EXPECT_EQ(Text(inquiry, kScsiDataAt + 16, 16), "QRX QC1200 512GB");
    EXPECT_EQ(Text(inquiry, kScsiDataAt + 32, 4), "C120");

    // LOG SENSE of page 0, the list of supported pages, with allocation length 64 in bytes 7 and
    // 8.
    Bytes supported = ScsiBuffered({0x4D, 0, 0x00, 0, 0, 0, 0, 0, 64, 0}, SCSI_IOCTL_DATA_IN, 64);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, supported).ok);
    EXPECT_EQ(supported[offsetof(SCSI_PASS_THROUGH, ScsiStatus)], 0);
    // More than the 4-byte page header came back, so at least one page is listed.
    EXPECT_GT(Get<DWORD>(supported, offsetof(SCSI_PASS_THROUGH, DataTransferLength)), 4u);

    const Bytes image = Qc1200Image("C2300R50");
    for (DWORD at = 0; at < image.size(); at += kPiece) {
      // Mode 0x0E downloads microcode with offsets; the piece's data follows the pass-through
      // record at kScsiDataAt.
      Bytes piece = ScsiBuffered(WriteBufferCdb(0x0E, at, kPiece), SCSI_IOCTL_DATA_OUT, kPiece);
      std::memcpy(piece.data() + kScsiDataAt, image.data() + at, kPiece);
      ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, piece).ok);
      ASSERT_EQ(piece[offsetof(SCSI_PASS_THROUGH, ScsiStatus)], 0) << "piece at " << at;
    }
    // Mode 0x0F with no data commits the pieces; the revision still reads C120 until the power
    // cycle.
    Bytes commit = ScsiBuffered(WriteBufferCdb(0x0F, 0, 0), SCSI_IOCTL_DATA_UNSPECIFIED, 0);
    ASSERT_TRUE(Ioctl(disk.Get(), IOCTL_SCSI_PASS_THROUGH, commit).ok);
    EXPECT_EQ(commit[offsetof(SCSI_PASS_THROUGH, ScsiStatus)], 0);
    EXPECT_EQ(InquiryRevision(disk.Get()), "C120");
  }
  PowerCycleInAnotherProcess();
  Device disk(PhysicalDrive(1));
  ASSERT_TRUE(disk.Valid());
  EXPECT_EQ(InquiryRevision(disk.Get()), "C230");
}

}  // namespace
