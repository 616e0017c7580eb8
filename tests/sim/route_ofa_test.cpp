// The OFA miniport route: "NvmeMini" requests on the controller's port.
#include "route_test_support.h"

namespace {

using namespace route_test;

class OfaRouteTest : public RouteTest {
 protected:
  // A fresh OFA port is built over the given controller on every call, so only controller state
  // carries from one request to the next; Send hands the buffer to the port as
  // IOCTL_SCSI_MINIPORT.
  sim::IoResult Ofa(sim::nvme::Controller& controller, Bytes& buffer) {
    sim::routes::NvmePort port{controller, sim::routes::NvmeDriver::Ofa, 128 * 1024, {}};
    return Send([&](const sim::IoRequest& r) { return sim::routes::HandleNvmePort(port, r); },
                IOCTL_SCSI_MINIPORT, buffer);
  }
  // The miniport's verdict sits in the SRB header's ReturnCode.
  static DWORD ReturnCode(const Bytes& b) {
    return Get<DWORD>(b, offsetof(SRB_IO_CONTROL, ReturnCode));
  }
  static NVME_COMPLETION_ENTRY Completion(const Bytes& b) {
    return Get<NVME_COMPLETION_ENTRY>(b, offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry));
  }
  std::string IdentifyRevision(sim::nvme::Controller& controller) {
    Bytes identify = OfaRequest(Command(0x06, 0, 1), NVME_FROM_DEV_TO_HOST, 0, 4096, 4096);
    EXPECT_TRUE(Ofa(controller, identify).ok);
    return Text(identify, NVME_PASS_THROUGH_DATA_OFFSET + kIdentifyRevisionOffset, 8);
  }
};

TEST_F(OfaRouteTest, IdentifyControllerReturnsTheModelAndSuccess) {
  Bytes request = OfaRequest(Command(0x06, 0, 1), NVME_FROM_DEV_TO_HOST, 0, 4096, 4096);
  const auto result = Ofa(*maker_, request);
  ASSERT_TRUE(result.ok);
  // 152 bytes of NVME_PASS_THROUGH_IOCTL up to the data area plus 4096 bytes of Identify data give
  // 4248.
  EXPECT_EQ(result.bytesReturned, 4248u);
  EXPECT_EQ(ReturnCode(request), 0u);
  EXPECT_EQ(Completion(request).DW3.Status.SC, 0);
  EXPECT_EQ(Text(request, 152 + kIdentifyModelOffset, 40), "QUENRIX QC1100 NVMe SSD");
  // The route also records a decoded form of each command; Identify shows as opcode 0x6.
  EXPECT_NE(result.decoded.find("\"opcode\":\"0x6\""), std::string::npos) << result.decoded;
}

TEST_F(OfaRouteTest, SmartLogComesBackWithTheRequestSizeAsDataLength) {
  // The host's Get Log Page: CDW10 = log id | NUMD << 16, data length field = total size.
  Bytes request = OfaRequest(Command(0x02, 0xFFFFFFFF, 0x02 | (127u << 16)), NVME_FROM_DEV_TO_HOST,
                             0, 512, 664);
  // NUMD 127 asks for 512 bytes; the data length field holds 664, the 152-byte header plus 512.
  ASSERT_TRUE(Ofa(*maker_, request).ok);
  EXPECT_EQ(ReturnCode(request), 0u);
  EXPECT_EQ(Completion(request).DW3.Status.AsUshort >> 1, 0);
  // Composite temperature is the word at byte 1 of the SMART log.
  const WORD kelvin = Get<WORD>(request, 152 + 1);
  EXPECT_GT(kelvin, 273);  // composite temperature in Kelvin
}

TEST_F(OfaRouteTest, DownloadCommitAndPowerCycleBringTheNewRevision) {
  const Bytes image = FirmwareImage("2.0.0");
  const DWORD piece = 8192;
  for (DWORD at = 0; at < image.size(); at += piece) {
    Bytes chunk(image.begin() + at, image.begin() + at + piece);
    // CDW10 is 8192/4-1 = 2047 and CDW11 the offset in dwords; the data length field is 152 + 8192
    // = 8344.
    Bytes request = OfaRequest(Command(0x11, 0, piece / 4 - 1, at / 4), NVME_FROM_HOST_TO_DEV, 0,
                               piece, 152 + piece, chunk);
    ASSERT_TRUE(Ofa(*maker_, request).ok);
    ASSERT_EQ(Completion(request).DW3.Status.AsUshort >> 1, 0) << "piece at " << at;
  }
  Bytes commit = OfaRequest(Command(0x10, 0, (1u << 3) | 2), NVME_NO_DATA_TX, 0, 4, 156);
  ASSERT_TRUE(Ofa(*maker_, commit).ok);
  const auto status = Completion(commit).DW3.Status;
  // The commit may succeed or answer one of three command-specific (SCT 1) statuses; the test
  // accepts any of the four.
  EXPECT_TRUE(status.SC == 0 ||
              (status.SCT == 1 && (status.SC == 0x0B || status.SC == 0x10 || status.SC == 0x11)))
      << "SCT " << status.SCT << " SC " << status.SC;
  // The old revision runs until PowerCycle, then the new one.
  EXPECT_EQ(IdentifyRevision(*maker_), "1.0.0");
  maker_->PowerCycle();
  EXPECT_EQ(IdentifyRevision(*maker_), "2.0.0");
}

TEST_F(OfaRouteTest, ControllerResetIsServed) {
  Bytes reset(156, 0);
  // A bare 156-byte buffer carries only the NvmeMini signature and the reset control code.
  FillSrb(reset, NVME_SIG_STR, NVME_RESET_DEVICE);
  const auto result = Ofa(*maker_, reset);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(ReturnCode(reset), 0u);
}

// Malformed requests and the refusal each gets: a port-level error (the call
// fails, the buffer stays as sent) or a miniport ReturnCode / NVMe status.
struct Malformed {
  const char* name;
  // Turns a fresh Identify request into the malformed form.
  void (*mangle)(Bytes&);
  // Sends the request to foreign_ instead of maker_.
  bool foreign;
  BOOL ok;
  DWORD error;
  DWORD returnCode;
  int sc;  // -1: no command ran
};

Bytes IdentifyRequest() {
  return OfaRequest(Command(0x06, 0, 1), NVME_FROM_DEV_TO_HOST, 0, 4096, 4096);
}

// Offsets are into NVME_PASS_THROUGH_IOCTL: 0 header length, 16 control code, 24 SRB length, 52
// the command, 132 direction, 140 data length, 144 metadata length, 148 return buffer length; 9000
// exceeds the 4248-byte request.
const Malformed kMalformed[] = {
    {"header length 24", [](Bytes& b) { Put(b, 0, DWORD{24}); }, false, FALSE,
     ERROR_REVISION_MISMATCH, 0, -1},
    {"length beyond both buffers", [](Bytes& b) { Put(b, 24, DWORD{9000}); }, false, FALSE,
     ERROR_INSUFFICIENT_BUFFER, 0, -1},
    {"signature", [](Bytes& b) { std::memcpy(b.data() + 4, "NvmeMinx", 8); }, false, FALSE,
     ERROR_INVALID_FUNCTION, 0, -1},
    {"unknown control code", [](Bytes& b) { Put(b, 16, DWORD{0xE0002008}); }, false, FALSE,
     ERROR_INVALID_FUNCTION, 0, -1},
    {"direction to device for Identify",
     [](Bytes& b) { Put(b, 132, DWORD{NVME_FROM_HOST_TO_DEV}); }, false, TRUE, 0,
     NVME_IOCTL_INVALID_DIRECTION_SPECIFIED, -1},
    {"direction 7", [](Bytes& b) { Put(b, 132, DWORD{7}); }, false, TRUE, 0,
     NVME_IOCTL_INVALID_DIRECTION_SPECIFIED, -1},
    {"return buffer shorter than Identify", [](Bytes& b) { Put(b, 148, DWORD{2048}); }, false, TRUE,
     0, NVME_IOCTL_INSUFFICIENT_OUT_BUFFER, -1},
    {"data length beyond the request", [](Bytes& b) { Put(b, 140, DWORD{9000}); }, false, TRUE, 0,
     NVME_IOCTL_INSUFFICIENT_IN_BUFFER, -1},
    {"meta-data length", [](Bytes& b) { Put(b, 144, DWORD{8}); }, false, TRUE, 0,
     NVME_IOCTL_INVALID_META_BUFFER_LENGTH, -1},
    {"Get Log NUMD beyond the data area",
     [](Bytes& b) { Put(b, 52, Command(0x02, 0xFFFFFFFF, 0x02 | (2047u << 16))); }, false, TRUE, 0,
     NVME_IOCTL_INSUFFICIENT_OUT_BUFFER, -1},
    {"unknown opcode",
     [](Bytes& b) {
       // The command is replaced with an unknown opcode and the direction field is cleared to 0.
       Put(b, 52, Command(0x7E, 0, 0));
       Put(b, 132, DWORD{0});
     },
     false, TRUE, 0, 0, NVME_STATUS_INVALID_COMMAND_OPCODE},
    {"vendor read on the foreign drive",
     [](Bytes& b) { Put(b, 52, Command(0xFA, 0, 1024, 0, 0xFF501098, 4096)); }, true, TRUE, 0, 0,
     NVME_STATUS_INVALID_COMMAND_OPCODE},
};

TEST_F(OfaRouteTest, MalformedRequestsGetTheDriversRefusal) {
  for (const Malformed& c : kMalformed) {
    SCOPED_TRACE(c.name);
    // NUMD 2047 asks for 2048 dwords, 8192 bytes, against the 4096-byte data area; the foreign
    // vendor read asks for 1024 dwords, exactly 4096, so only its opcode is refused.
    Bytes request = IdentifyRequest();
    c.mangle(request);
    const Bytes sent = request;
    const auto result = Ofa(c.foreign ? *foreign_ : *maker_, request);
    EXPECT_EQ(result.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(result.error, c.error);
      EXPECT_EQ(request, sent) << "a failed call must not touch the caller's buffer";
      continue;
    }
    EXPECT_EQ(ReturnCode(request), c.returnCode);
    // Offset 128 is the completion's fourth dword (CplEntry starts at 116), which holds the
    // status; it stays 0 when the miniport refused before any command ran.
    if (c.sc >= 0)
      EXPECT_EQ(Completion(request).DW3.Status.SC, c.sc);
    else
      EXPECT_EQ(Get<DWORD>(request, 128), 0u) << "no completion for a refused command";
  }
}

}  // namespace
