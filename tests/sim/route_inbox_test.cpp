// The inbox driver route: protocol-specific property queries and the
// protocol command on the disk, "FIRMWARE" requests on the port.
#include "route_test_support.h"

namespace {

using namespace route_test;

// Offset of the returned protocol data inside a property-query buffer; the checks below add
// Identify or log-page field offsets to it.
constexpr DWORD kDataAt = kPropertyDataAt;

class InboxRouteTest : public RouteTest {
 protected:
  // A new port value is built on each call, so only the controller carries state from one request
  // to the next.
  sim::routes::NvmePort Port(sim::nvme::Controller& c) {
    return {c, sim::routes::NvmeDriver::Inbox, 128 * 1024, {}};
  }
  // The lambda holds port by reference, and port lives until Send has returned.
  sim::IoResult Disk(sim::nvme::Controller& c, DWORD code, Bytes& buffer) {
    auto port = Port(c);
    return Send([&](const sim::IoRequest& r) { return sim::routes::HandleNvmeDisk(port, r); }, code,
                buffer);
  }
  // Port requests, here the firmware ones and the unknown-signature one, always go as
  // IOCTL_SCSI_MINIPORT through HandleNvmePort.
  sim::IoResult PortIo(sim::nvme::Controller& c, Bytes& buffer) {
    auto port = Port(c);
    return Send([&](const sim::IoRequest& r) { return sim::routes::HandleNvmePort(port, r); },
                IOCTL_SCSI_MINIPORT, buffer);
  }
  static Bytes Query(DWORD propertyId, DWORD dataType, DWORD value, DWORD subValue, DWORD length) {
    return PropertyQuery(propertyId, dataType, value, subValue, length);
  }
  // Reads the running firmware revision from Identify Controller (CNS 1); the firmware test calls
  // it after PowerCycle to see which image became active.
  std::string Revision(sim::nvme::Controller& c) {
    Bytes q = Query(StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 1, 0, 4096);
    EXPECT_TRUE(Disk(c, IOCTL_STORAGE_QUERY_PROPERTY, q).ok);
    return Text(q, kDataAt + kIdentifyRevisionOffset, 8);
  }
};

TEST_F(InboxRouteTest, IdentifyControllerAnswersWithAValidDescriptor) {
  Bytes q = Query(StorageAdapterProtocolSpecificProperty, NVMeDataTypeIdentify, 1, 0, 4096);
  const auto result = Disk(*maker_, IOCTL_STORAGE_QUERY_PROPERTY, q);
  ASSERT_TRUE(result.ok);
  // 4144 is the 48-byte descriptor header checked below plus the 4096 bytes of Identify data.
  EXPECT_EQ(result.bytesReturned, 4144u);
  EXPECT_EQ(Get<DWORD>(q, 0), 48u);  // Version
  EXPECT_EQ(Get<DWORD>(q, 4), 48u);  // Size
  EXPECT_EQ(Get<WORD>(q, kDataAt), maker_->PciVendorId());
  // Bytes 516..519 of Identify Controller hold the namespace count; the vendor-specific area
  // begins at byte 3072.
  EXPECT_NE(Get<DWORD>(q, kDataAt + 516), 0u);  // number of namespaces
  EXPECT_EQ(Text(q, kDataAt + 3072, 8), "QUENRIX");
}

TEST_F(InboxRouteTest, NamespaceIdentifyAndLogPageAndFeature) {
  // Value 0 is CNS 0 (Identify Namespace), and sub-value 1 is the namespace ID.
  Bytes ns = Query(StorageDeviceProtocolSpecificProperty, NVMeDataTypeIdentify, 0, 1, 4096);
  ASSERT_TRUE(Disk(*maker_, IOCTL_STORAGE_QUERY_PROPERTY, ns).ok);
  EXPECT_EQ(Get<ULONGLONG>(ns, kDataAt), 4096u);  // NSZE = the configured capacity

  // Log page 2 is SMART / Health Information; bytes 1..2 hold the composite temperature in kelvin,
  // so more than 273 means above 0 °C.
  Bytes log = Query(StorageAdapterProtocolSpecificProperty, NVMeDataTypeLogPage, 2, 0, 512);
  ASSERT_TRUE(Disk(*maker_, IOCTL_STORAGE_QUERY_PROPERTY, log).ok);
  EXPECT_GT(Get<WORD>(log, kDataAt + 1), 273);

  Bytes feature = Query(StorageDeviceProtocolSpecificProperty, NVMeDataTypeFeature, 0x04, 0,
                        0);  // temperature threshold
  ASSERT_TRUE(Disk(*maker_, IOCTL_STORAGE_QUERY_PROPERTY, feature).ok);
  // The feature's value comes back in FixedProtocolReturnData, 8 bytes in after Version and Size;
  // 358 K is 85 °C.
  EXPECT_EQ(
      Get<DWORD>(feature, 8 + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData)),
      358u);
}

TEST_F(InboxRouteTest, VendorCommandPassesAndStandardCommandIsRefused) {
  // Register read 0xFA, 4 bytes (CDW10 = 1 dword), chip ID register.
  Bytes vendor = ProtocolCommand(Command(0xFA, 0, 1, 0, 0xFF501098, 4), 4, true);
  const auto ok = Disk(*maker_, IOCTL_STORAGE_PROTOCOL_COMMAND, vendor);
  ASSERT_TRUE(ok.ok);
  // Offset 16 is ReturnStatus of STORAGE_PROTOCOL_COMMAND: the vendor read reached the drive and
  // completed.
  EXPECT_EQ(Get<DWORD>(vendor, 16), DWORD{STORAGE_PROTOCOL_STATUS_SUCCESS});
  EXPECT_EQ(Get<DWORD>(vendor, 208) >> 16, 0x1100u);  // QC1100 chip ID
  // CDW13 is 4, so its upper 16 bits, the sub-command, are 0, which the decoded trace reports as
  // "0x0".
  EXPECT_NE(ok.decoded.find("\"sub\":\"0x0\""), std::string::npos) << ok.decoded;

  Bytes identify = ProtocolCommand(Command(0x06, 0, 1), 4096, true);
  // Identify is a standard opcode, so the inbox route refuses it as a protocol command and the
  // call itself fails.
  const auto refused = Disk(*maker_, IOCTL_STORAGE_PROTOCOL_COMMAND, identify);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, DWORD{ERROR_INVALID_FUNCTION});
}

TEST_F(InboxRouteTest, ProtocolCommandRefusals) {
  struct Case {
    const char* name;
    void (*mangle)(Bytes&);
    DWORD error;
  } cases[] = {
      {"version 2", [](Bytes& b) { Put(b, 0, DWORD{2}); }, ERROR_INVALID_PARAMETER},
      {"length 80", [](Bytes& b) { Put(b, 4, DWORD{80}); }, ERROR_INVALID_PARAMETER},
      {"protocol type ATA", [](Bytes& b) { Put(b, 8, DWORD{ProtocolTypeAta}); },
       ERROR_INVALID_PARAMETER},
      {"command length 32", [](Bytes& b) { Put(b, 24, DWORD{32}); }, ERROR_INVALID_PARAMETER},
      {"NDT disagrees with the length", [](Bytes& b) { Put(b, 80 + 40, DWORD{2}); },
       ERROR_INVALID_PARAMETER},
      {"data beyond the buffer", [](Bytes& b) { Put(b, 36, DWORD{64}); }, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a valid vendor read and changes one field: 0 Version, 4 Length, 8
    // ProtocolType, 24 CommandLength, 36 the from-device length, and 80 + 40 the command's CDW10.
    Bytes request = ProtocolCommand(Command(0xFA, 0, 1, 0, 0xFF501098, 4), 4, true);
    c.mangle(request);
    const Bytes sent = request;
    const auto result = Disk(*maker_, IOCTL_STORAGE_PROTOCOL_COMMAND, request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    // A refused request must leave the caller's buffer exactly as sent.
    EXPECT_EQ(request, sent);
  }
}

TEST_F(InboxRouteTest, VendorCommandOnTheForeignDriveCompletesWithInvalidOpcode) {
  Bytes vendor = ProtocolCommand(Command(0xFA, 0, 1, 0, 0xFF501098, 4), 4, true);
  // Here the call succeeds; the refusal is the drive's, so it shows in ReturnStatus and in the low
  // eight bits of ErrorCode at offset 20.
  ASSERT_TRUE(Disk(*foreign_, IOCTL_STORAGE_PROTOCOL_COMMAND, vendor).ok);
  EXPECT_EQ(Get<DWORD>(vendor, 16), DWORD{STORAGE_PROTOCOL_STATUS_ERROR});
  EXPECT_EQ(Get<DWORD>(vendor, 20) & 0xFF, DWORD{NVME_STATUS_INVALID_COMMAND_OPCODE});
}

TEST_F(InboxRouteTest, FirmwareInformationDownloadActivateAndPowerCycle) {
  Bytes info =
      FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, FIRMWARE_REQUEST_FLAG_CONTROLLER, 65536);
  ASSERT_TRUE(PortIo(*maker_, info).ok);
  // Firmware requests report status in the ReturnCode at offset 20, not through the call's result;
  // the info starts at byte 52, with SlotCount at 9, ActiveSlot at 10 and the first slot's
  // revision at 16 + 8.
  EXPECT_EQ(Get<DWORD>(info, 20), 0u);
  const BYTE slots = info[52 + 9];
  ASSERT_GE(slots, 2);
  EXPECT_EQ(info[52 + 10], 1);  // active slot
  EXPECT_EQ(Text(info, 52 + 16 + 8, 8), "1.0.0");

  const Bytes image = FirmwareImage("2.0.0");
  const DWORD piece = 4096;
  for (DWORD at = 0; at < image.size(); at += piece) {
    Bytes download = FirmwareRequest(false, FIRMWARE_FUNCTION_DOWNLOAD,
                                     FIRMWARE_REQUEST_FLAG_CONTROLLER, 24 + piece);
    // Version 1 download layout: Version at 52, Size 24 at 56, Offset at 60, BufferSize at 68, and
    // the image bytes from 76.
    Put(download, 52, DWORD{1});
    Put(download, 56, DWORD{24});
    Put(download, 60, ULONGLONG{at});
    Put(download, 68, ULONGLONG{piece});
    std::memcpy(download.data() + 76, image.data() + at, piece);
    ASSERT_TRUE(PortIo(*maker_, download).ok);
    ASSERT_EQ(Get<DWORD>(download, 20), 0u) << "piece at " << at;
  }
  Bytes activate =
      FirmwareRequest(false, FIRMWARE_FUNCTION_ACTIVATE, FIRMWARE_REQUEST_FLAG_CONTROLLER, 65560);
  // Version 1, size 12, slot 2; success and a power-cycle demand are both accepted, and PowerCycle
  // then makes the new image run in either case.
  Put(activate, 52, STORAGE_FIRMWARE_ACTIVATE{1, 12, 2, {}});
  ASSERT_TRUE(PortIo(*maker_, activate).ok);
  const DWORD code = Get<DWORD>(activate, 20);
  EXPECT_TRUE(code == FIRMWARE_STATUS_SUCCESS || code == FIRMWARE_STATUS_POWER_CYCLE_REQUIRED)
      << code;
  maker_->PowerCycle();
  EXPECT_EQ(Revision(*maker_), "2.0.0");
}

TEST_F(InboxRouteTest, FirmwareRefusals) {
  // A piece that is not whole dwords.
  Bytes odd = FirmwareRequest(false, FIRMWARE_FUNCTION_DOWNLOAD, 1, 24 + 6);
  // Flag 1 is FIRMWARE_REQUEST_FLAG_CONTROLLER; the refusal comes back in ReturnCode while the
  // call itself succeeds.
  Put(odd, 52, DWORD{1});
  Put(odd, 56, DWORD{24});
  Put(odd, 68, ULONGLONG{6});
  ASSERT_TRUE(PortIo(*maker_, odd).ok);
  EXPECT_EQ(Get<DWORD>(odd, 20), DWORD{FIRMWARE_STATUS_INVALID_PARAMETER});

  // Activating a slot the controller does not have.
  Bytes activate = FirmwareRequest(false, FIRMWARE_FUNCTION_ACTIVATE, 1, 12);
  // Slot 7 is refused with an invalid-slot ReturnCode, again with a successful call.
  Put(activate, 52, STORAGE_FIRMWARE_ACTIVATE{1, 12, 7, {}});
  ASSERT_TRUE(PortIo(*maker_, activate).ok);
  EXPECT_EQ(Get<DWORD>(activate, 20), DWORD{FIRMWARE_STATUS_INVALID_SLOT});

  // Information in a buffer too small for the slot records: ERROR_MORE_DATA
  // with the size a whole answer needs; that size then succeeds.
  Bytes small = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, 16);
  const auto more = PortIo(*maker_, small);
  EXPECT_FALSE(more.ok);
  EXPECT_EQ(more.error, DWORD{ERROR_MORE_DATA});
  ASSERT_GT(more.bytesReturned, small.size());
  // bytesReturned counts the whole buffer, so the 52-byte header is taken off to get the data size
  // FirmwareRequest expects.
  Bytes retry = FirmwareRequest(false, FIRMWARE_FUNCTION_GET_INFO, 1, more.bytesReturned - 52);
  EXPECT_TRUE(PortIo(*maker_, retry).ok);

  // "NvmeMini" is not a request the inbox driver knows.
  Bytes ofa = OfaRequest(Command(0x06, 0, 1), NVME_FROM_DEV_TO_HOST, 0, 4096, 4096);
  const auto unknown = PortIo(*maker_, ofa);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, DWORD{ERROR_INVALID_FUNCTION});
}

TEST_F(InboxRouteTest, AtaSmartIsRefusedOnTheNvmeDisk) {
  // A 33-byte header plus one 512-byte sector, all zero.
  Bytes smart(33 + 512, 0);
  smart[0] = 0;  // cBufferSize low byte
  const auto result = Disk(*maker_, SMART_RCV_DRIVE_DATA, smart);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, DWORD{ERROR_INVALID_FUNCTION});
}

}  // namespace
