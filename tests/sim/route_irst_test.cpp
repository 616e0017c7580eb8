// The Intel RST route: "IntelNvm" and "IntelFw " on the adapter, drives by
// path id.
#include "route_test_support.h"

namespace {

using namespace route_test;

class IrstRouteTest : public RouteTest {
 protected:
  sim::IoResult Adapter(Bytes& buffer) {
    // Path id 0 is the maker's drive and 1 the foreign one; any other id finds no drive, which the
    // malformed-request cases use with id 5.
    sim::routes::PathIdLookup lookup = [this](BYTE pathId) -> sim::nvme::Controller* {
      return pathId == 0 ? maker_.get() : pathId == 1 ? foreign_.get() : nullptr;
    };
    return Send(
        [&](const sim::IoRequest& r) {
          return sim::routes::HandleIrstAdapter(lookup, 128 * 1024, r);
        },
        IOCTL_SCSI_MINIPORT, buffer);
  }
  static NVME_COMPLETION_ENTRY Completion(const Bytes& b) {
    // The NVMe completion entry is written back into the request at its Completion field.
    return Get<NVME_COMPLETION_ENTRY>(b, offsetof(IRST_NVME_PASS_THROUGH, Completion));
  }
  std::string Revision(BYTE pathId) {
    Bytes identify = IrstRequest(Command(0x06, 0, 1), pathId, 8192, 4096);
    EXPECT_TRUE(Adapter(identify).ok);
    return Text(identify, IRST_NVME_DATA_OFFSET + kIdentifyRevisionOffset, 8);
  }
};

TEST_F(IrstRouteTest, PathIdSelectsTheDrive) {
  Bytes maker = IrstRequest(Command(0x06, 0, 1), 0, 8192, 4096);
  ASSERT_TRUE(Adapter(maker).ok);
  // Returned data starts at byte 164 in these requests; the same model offset yields a different
  // drive for each path id.
  EXPECT_EQ(Text(maker, 164 + kIdentifyModelOffset, 40), "QUENRIX QC1100 NVMe SSD");
  Bytes other = IrstRequest(Command(0x06, 0, 1), 1, 8192, 4096);
  ASSERT_TRUE(Adapter(other).ok);
  EXPECT_EQ(Text(other, 164 + kIdentifyModelOffset, 40), "Other Vendor NVMe SSD 512GB");
}

TEST_F(IrstRouteTest, GetLogPageAndAVendorRead) {
  // Get Log Page, NSID 0xFFFFFFFF, CDW10 = log 2 | (127 << 16); NUMDL is zero-based, so 128
  // dwords, 512 bytes.
  Bytes log = IrstRequest(Command(0x02, 0xFFFFFFFF, 0x02 | (127u << 16)), 0, 512, 512);
  ASSERT_TRUE(Adapter(log).ok);
  // Shifting off the phase bit leaves the status code and type, which are 0 on success.
  EXPECT_EQ(Completion(log).DW3.Status.AsUshort >> 1, 0);
  EXPECT_GT(Get<WORD>(log, 164 + 1), 273);

  // Vendor register read; the adapter takes the direction from the opcode.
  Bytes reg = IrstRequest(Command(0xFA, 1, 1, 0, 0xFF501098, 4), 0, 4, 4);
  // CDW10 = 1 dword matches the 4-byte transfer.
  ASSERT_TRUE(Adapter(reg).ok);
  EXPECT_EQ(Get<DWORD>(reg, 164) >> 16, 0x1100u);
  Bytes foreignReg = IrstRequest(Command(0xFA, 1, 1, 0, 0xFF501098, 4), 1, 4, 4);
  ASSERT_TRUE(Adapter(foreignReg).ok);
  // The foreign drive's refusal arrives in the completion's status code while the call still
  // succeeds.
  EXPECT_EQ(Completion(foreignReg).DW3.Status.SC, NVME_STATUS_INVALID_COMMAND_OPCODE);
}

TEST_F(IrstRouteTest, FirmwareDownloadActivateAndPowerCycle) {
  Bytes info = FirmwareRequest(true, FIRMWARE_FUNCTION_GET_INFO, 1, 4096);
  ASSERT_TRUE(Adapter(info).ok);
  // This route answers with version 2 info, whose slot records are 24 bytes with a 16-byte
  // revision at 8.
  EXPECT_EQ(Get<DWORD>(info, 56), DWORD{STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION_V2});
  EXPECT_EQ(Text(info, 56 + 24 + 8, 16), "1.0.0");  // first 24-byte slot record

  const Bytes image = FirmwareImage("3.1.0");
  const DWORD piece = 8192;
  for (DWORD at = 0; at < image.size(); at += piece) {
    Bytes download = FirmwareRequest(true, FIRMWARE_FUNCTION_DOWNLOAD, 0, 32 + piece);
    // Version 2 download layout: Version at 56, Size 32 at 60, Offset at 64, BufferSize at 72, a
    // slot byte at 80, and the image from 88.
    Put(download, 56, DWORD{2});
    Put(download, 60, DWORD{32});
    Put(download, 64, ULONGLONG{at});
    Put(download, 72, ULONGLONG{piece});
    download[80] = 0xFF;
    std::memcpy(download.data() + 88, image.data() + at, piece);
    ASSERT_TRUE(Adapter(download).ok);
    ASSERT_EQ(Get<DWORD>(download, 20), 0u) << "piece at " << at;
  }
  Bytes activate = FirmwareRequest(true, FIRMWARE_FUNCTION_ACTIVATE, 1, 65560);
  Put(activate, 56, STORAGE_FIRMWARE_ACTIVATE{1, 12, 2, {}});
  ASSERT_TRUE(Adapter(activate).ok);
  const DWORD code = Get<DWORD>(activate, 20);
  EXPECT_TRUE(code == FIRMWARE_STATUS_SUCCESS || code == FIRMWARE_STATUS_POWER_CYCLE_REQUIRED)
      << code;
  maker_->PowerCycle();
  EXPECT_EQ(Revision(0), "3.1.0");
}

TEST_F(IrstRouteTest, MalformedRequestsFailTheCall) {
  struct Case {
    const char* name;
    void (*mangle)(Bytes&);
    DWORD error;
  } cases[] = {
      {"header length", [](Bytes& b) { Put(b, 0, DWORD{32}); }, ERROR_REVISION_MISMATCH},
      {"signature", [](Bytes& b) { std::memcpy(b.data() + 4, "NvmeMini", 8); },
       ERROR_INVALID_FUNCTION},
      {"control code", [](Bytes& b) { Put(b, 16, DWORD{0xF0002804}); }, ERROR_INVALID_FUNCTION},
      {"version 2", [](Bytes& b) { b[28] = 2; }, ERROR_INVALID_PARAMETER},
      {"no drive at path id 5", [](Bytes& b) { b[29] = 5; }, ERROR_INVALID_PARAMETER},
      {"data offset", [](Bytes& b) { Put(b, 116, DWORD{152}); }, ERROR_INVALID_PARAMETER},
      {"data length below the command's transfer", [](Bytes& b) { Put(b, 120, DWORD{512}); },
       ERROR_INVALID_PARAMETER},
      {"transfer beyond the request",
       [](Bytes& b) {
         // NUMDL 4095 asks for 4096 dwords, 16384 bytes; the data length is raised to match, so
         // only the request's own size is exceeded.
         Put(b, 32, Command(0x02, 0xFFFFFFFF, 0x02 | (4095u << 16)));
         Put(b, 120, DWORD{16384});
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unmangled Identify is valid; the cases touch the 28-byte SRB_IO_CONTROL (HeaderLength 0,
    // Signature 4, ControlCode 16), then the version byte 28, path id 29, data offset 116 and data
    // length 120.
    Bytes request = IrstRequest(Command(0x06, 0, 1), 0, 8192, 4096);
    c.mangle(request);
    const Bytes sent = request;
    const auto result = Adapter(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    // A failed call leaves the request bytes untouched.
    EXPECT_EQ(request, sent);
  }
}

}  // namespace
