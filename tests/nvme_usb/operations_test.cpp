// The standard NVMe operations on the USB route of each bridge kind, through
// the real path (NvmeSSD, the tunnels or the bridge library, DeviceIoControl
// on the bridged disk, the simulated bridge, the drive behind it): Identify,
// a log page, the firmware download loop and commit, and the operations the
// USB route does not have.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/debug_sink.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "usb_machine.h"

namespace usb_test {
namespace {

using nlohmann::json;

constexpr BYTE kFirmwareDownload = 0x11;
constexpr BYTE kFirmwareCommit = 0x10;

struct Bridge {
  const char* name;
  int port;
  UsbBridgeKind kind;
  std::string identifyCdb;  // the first CDB of Identify Controller
  std::size_t cdbsPerCommand;
  DWORD logNsid;  // Get Log Page's NSID as the drive receives it
};

void PrintTo(const Bridge& bridge, std::ostream* out) { *out << bridge.name; }

const Bridge kBridges[] = {
    {"Maker", kMaker, UsbBridgeKind::Maker, "E4001006010000000000000000000000", 1, 0xFFFFFFFF},
    {"Asmedia", kAsmedia, UsbBridgeKind::Asmedia, "EA5A8000010000000000000000400000", 3, 0},
    {"Jmicron", kJmicron, UsbBridgeKind::Jmicron, "A18000000200000000000000", 3, 0xFFFFFFFF},
};

std::vector<json> WithOpcode(const std::vector<json>& commands, BYTE opcode) {
  std::vector<json> out;
  for (const json& command : commands) {
    if (Hex(command, "opcode") == opcode) out.push_back(command);
  }
  return out;
}

class UsbOperations : public UsbTest, public ::testing::WithParamInterface<Bridge> {
 protected:
  void SetUp() override {
    UsbTest::SetUp();
    ASSERT_EQ(device_.OpenUsbDisk(DiskOf(GetParam().port)), 1);
    ASSERT_EQ(device_.BridgeKind(), GetParam().kind);
    Mark();
  }
  int Port() const { return GetParam().port; }
};

TEST_P(UsbOperations, IdentifyControllerAndNamespace) {
  char model[40];
  std::memset(model, 0, sizeof model);
  ASSERT_EQ(device_.Status(24, sizeof model, model), 1);
  EXPECT_EQ(std::string(model, DriveModel(Port()).size()), DriveModel(Port()));
  const auto cdbs = Cdbs(Port());
  ASSERT_EQ(cdbs.size(), GetParam().cdbsPerCommand);
  EXPECT_EQ(cdbs[0], GetParam().identifyCdb);
  auto commands = Commands(Port());
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(Hex(commands[0], "opcode"), 0x06u);
  EXPECT_EQ(Hex(commands[0], "cdw10"), 1u);

  // The namespace index is not carried: namespace 1 on every bridge.
  Mark();
  std::vector<BYTE> space(4096);
  ASSERT_EQ(device_.StatusLun(1, 0, 4096, space.data()), 1);
  ULONGLONG size = 0;
  std::memcpy(&size, space.data(), sizeof size);  // NSZE
  EXPECT_EQ(size, 500118192u);
  commands = Commands(Port());
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(Hex(commands[0], "nsid"), 1u);
  EXPECT_EQ(Hex(commands[0], "cdw10"), 0u);

  // A window outside the structure is refused before anything is sent.
  Mark();
  EXPECT_EQ(device_.Status(4000, 200, space.data()), 0);
  EXPECT_EQ(RequestCount(Port()), 0u);
}

TEST_P(UsbOperations, SmartLogPage) {
  std::vector<BYTE> log(512, 0xEE);
  ASSERT_EQ(device_.GetLog(2, 512, log.data()), 1);
  EXPECT_GT(log[1] | log[2] << 8, 273);  // composite temperature in kelvin
  const auto commands = Commands(Port());
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(Hex(commands[0], "opcode"), 0x02u);
  EXPECT_EQ(Hex(commands[0], "cdw10"), 0x007F0002u);
  EXPECT_EQ(Hex(commands[0], "nsid"), GetParam().logNsid);
  if (GetParam().kind == UsbBridgeKind::Maker) {
    // The maker's bridge takes the log ID alone; it counts the dwords itself.
    EXPECT_EQ(Cdbs(Port()), std::vector<std::string>{"E4000202020000000000000000000000"});
  }
}

// 10,000 dwords go as nine pieces of 4096 bytes and one of 3136, at dword
// offsets 0, 1024, ..., 9216; the commit then puts the image in slot 1.
TEST_P(UsbOperations, FirmwareDownloadLoopAndCommit) {
  const auto image = FirmwareImage("Q1100U" + std::to_string(Port()) + "A", 40000);
  ASSERT_EQ(device_.FwDownload2(0, 10000, image.data()), 1);
  const auto pieces = WithOpcode(Commands(Port()), kFirmwareDownload);
  ASSERT_EQ(pieces.size(), 10u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(Hex(pieces[i], "cdw10"), i < 9 ? 1023u : 783u) << i;
    EXPECT_EQ(Hex(pieces[i], "cdw11"), 1024u * i) << i;
    EXPECT_EQ(Hex(pieces[i], "sc"), 0u) << i;
  }
  EXPECT_TRUE(Logged("Download FW: 4096 1024 4096"));
  EXPECT_TRUE(Logged("Download FW: 36864 9216 3136"));
  if (GetParam().kind == UsbBridgeKind::Maker) {
    // The bridge's second word carries the byte offset.
    const auto cdbs = Cdbs(Port());
    EXPECT_NE(std::find(cdbs.begin(), cdbs.end(),
                        "E5001011FF03000000100000"
                        "00000000"),
              cdbs.end());
    EXPECT_NE(std::find(cdbs.begin(), cdbs.end(),
                        "E5400C110F03000000900000"
                        "00000000"),
              cdbs.end());
  }

  Mark();
  ASSERT_EQ(device_.FwActivate(1, 1), 1);
  const auto commits = WithOpcode(Commands(Port()), kFirmwareCommit);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(Hex(commits[0], "cdw10"), 0x9u);
  std::vector<BYTE> slots(512);
  ASSERT_EQ(device_.GetLog(3, 512, slots.data()), 1);
  EXPECT_EQ((slots[0] >> 4) & 7, 1);  // slot 1 activates at the next reset
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slots.data() + 8), 8),
            "Q1100U" + std::to_string(Port()) + "A");
}

// The pieces go to the port from the caller's image as they are: the data
// step of each piece points into the image (no copy on the way).
TEST_P(UsbOperations, PiecesGoFromTheImageAsTheyAre) {
  const auto image = FirmwareImage("Q1100U" + std::to_string(Port()) + "B", 8192);
  ASSERT_EQ(device_.FwDownload2(0, 2048, image.data()), 1);
  std::vector<ULONGLONG> buffers;
  for (const json& record : window_.Records()) {
    if (record.value("device", "") != TraceDevice(Port())) continue;
    const json decoded = record.value("decoded", json());
    if (!decoded.is_object() || decoded.value("length", 0u) != 4096u ||
        decoded.value("data_in", 1) != 0) {
      continue;
    }
    // SCSI_PASS_THROUGH_DIRECT's DataBuffer, 8 bytes at 24.
    buffers.push_back(ULONGLONG{test_support::InField(record, 28, 4)} << 32 |
                      test_support::InField(record, 24, 4));
  }
  const auto base = reinterpret_cast<ULONGLONG>(image.data());
  EXPECT_EQ(buffers, (std::vector<ULONGLONG>{base, base + 4096}));
}

TEST_P(UsbOperations, FileDownloadSendsThePiecesOfTheFile) {
  const std::string revision = "Q1100F" + std::to_string(Port()) + "A";
  const auto image = FirmwareImage(revision, 0x3000);
  const std::string path = "usb" + std::to_string(Port()) + ".bin";
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }
  // The first 4 KiB, then the rest from dword 0x400 (the file's byte 0x1000) on.
  ASSERT_EQ(device_.FwDownload(0, 0x400, path.c_str()), 1);
  ASSERT_EQ(device_.FwDownload(0x400, 0x2000 / 4, path.c_str()), 1);
  const auto pieces = WithOpcode(Commands(Port()), kFirmwareDownload);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(Hex(pieces[0], "cdw11"), 0u);
  EXPECT_EQ(Hex(pieces[1], "cdw11"), 0x400u);
  EXPECT_EQ(Hex(pieces[2], "cdw11"), 0x800u);
  EXPECT_TRUE(Logged("Download FW: 8192 1024 4096"));
  EXPECT_TRUE(Logged("Download FW: 4096 2048 4096"));
  // The drive found the revision in the image's last bytes.
  ASSERT_EQ(device_.FwActivate(2, 0), 1);
  std::vector<BYTE> slots(512);
  ASSERT_EQ(device_.GetLog(3, 512, slots.data()), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slots.data() + 16), 8), revision);

  Mark();
  EXPECT_EQ(device_.FwDownload(0, 0x4000 / 4, path.c_str()), 0);  // longer than the file
  EXPECT_TRUE(Logged("The request data extends the file"));
  EXPECT_EQ(RequestCount(Port()), 0u);
  std::remove(path.c_str());
}

// A commit the drive fails (no slot 7 on this drive) is a failure on every
// bridge, logged with the variant's name.
TEST_P(UsbOperations, FailedCommitStatusFailsTheCommit) {
  EXPECT_EQ(device_.FwActivate(7, 1), 0);
  EXPECT_TRUE(Logged("NvmeSSD::NvmeFirmwareActivateUsb -> Ret: "));
  const auto commits = WithOpcode(Commands(Port()), kFirmwareCommit);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(Hex(commits[0], "sc"), 0x06u);  // invalid firmware slot
}

// Operations without a USB route answer 0 and send nothing; the OFA
// requests sent in every mode find no controller handle open.
TEST_P(UsbOperations, OperationsWithoutAUsbRouteSendNothing) {
  EXPECT_EQ(device_.FwInfo(), 0);
  EXPECT_EQ(device_.SetFeature(0x06, 1), 0);
  EXPECT_EQ(device_.StandardSelfTest(1), 0);
  EXPECT_EQ(device_.FwDownload2(0, 0, nullptr), 0);
  EXPECT_EQ(device_.DataSetManagement(0, 0, 8), 0);
  EXPECT_EQ(device_.WriteUncorrectable(0, 1), 0);
  EXPECT_EQ(window_.Records().size(), 0u);
}

// A command the drive fails hands the caller nothing, on every bridge: the
// data is read into the route's own buffer and copied once the command
// succeeded.
TEST_P(UsbOperations, FailedReadsLeaveTheBufferAlone) {
  for (BYTE opcode : {BYTE{0x06}, BYTE{0x02}, BYTE{0x0A}, BYTE{0xFA}}) {
    AddDriveFault({{"kind", "nvme_status"},
                   {"device", DriveKey(Port())},
                   {"nvme_opcode", opcode},
                   {"queue", "admin"},
                   {"sct", 0},
                   {"sc", 6},
                   {"nth", 0}});
  }
  std::vector<BYTE> out(512, 0xEE);
  DWORD dw0 = 0xDEADBEEF;
  EXPECT_EQ(device_.Status(0, 512, out.data()), 0);
  EXPECT_EQ(device_.StatusLun(0, 0, 512, out.data()), 0);
  EXPECT_EQ(device_.GetLog(2, 512, out.data()), 0);
  EXPECT_EQ(device_.GetFeature(0x0C, 256, out.data(), &dw0), 0);
  EXPECT_EQ(device_.ReadReg(0xFF501098, 4, out.data()), 0);
  EXPECT_EQ(out, std::vector<BYTE>(512, 0xEE));
  EXPECT_EQ(dw0, 0xDEADBEEFu);
}

struct FailureCase {
  const char* variant;
  BYTE opcode;
  std::function<int(NvmeSSD&)> call;
};

// A failed command answers 0 and logs the variant's name with the tunnel's
// or bridge's code: -1 for an NVMe status on the tunnels, CHECK CONDITION
// (2) on the maker's bridge.
TEST_P(UsbOperations, FailuresLogTheVariantsName) {
  static std::vector<BYTE> buffer(4096);
  static const std::vector<BYTE> image = FirmwareImage("Q1100F00", 4096);
  const FailureCase cases[] = {
      {"NvmeSSD::StatusUsb", 0x06, [](NvmeSSD& d) { return d.Status(0, 512, buffer.data()); }},
      {"NvmeSSD::StatusLunUsb", 0x06,
       [](NvmeSSD& d) { return d.StatusLun(0, 0, 512, buffer.data()); }},
      {"NvmeSSD::GetLogUsb", 0x02, [](NvmeSSD& d) { return d.GetLog(2, 512, buffer.data()); }},
      {"NvmeSSD::GetFeatureUsb", 0x0A,
       [](NvmeSSD& d) { return d.GetFeature(0x0C, 256, buffer.data(), nullptr); }},
      {"NvmeSSD::FormatNvmeUsb", 0x80, [](NvmeSSD& d) { return d.Format(); }},
      {"NvmeSSD::SanitizeNvmeUsb", 0x84, [](NvmeSSD& d) { return d.Sanitize(2, 0, 0); }},
      {"NvmeSSD::NvmeFirmwareActivateUsb", 0x10, [](NvmeSSD& d) { return d.FwActivate(1, 1); }},
      {"NvmeSSD::NvmeFirmwareDwUsb", 0x11,
       [](NvmeSSD& d) { return d.FwDownload2(0, 1024, image.data()); }},
      {"NvmeSSD::ReadRegUsb", 0xFA,
       [](NvmeSSD& d) { return d.ReadReg(0xFF501098, 4, buffer.data()); }},
  };
  const std::string code = GetParam().kind == UsbBridgeKind::Maker ? "2" : "-1";
  for (const FailureCase& c : cases) {
    sim::Machine::Current().GetFaults().Clear();
    AddDriveFault({{"kind", "nvme_status"},
                   {"device", DriveKey(Port())},
                   {"nvme_opcode", c.opcode},
                   {"queue", "admin"},
                   {"sct", 0},
                   {"sc", 6},
                   {"nth", 0}});
    platform::debug::ClearCaptured();
    EXPECT_EQ(c.call(device_), 0) << c.variant;
    EXPECT_EQ(CountLogged(std::string(c.variant) + " -> Ret: " + code + "\n"), 1) << c.variant;
  }
}

INSTANTIATE_TEST_SUITE_P(Bridges, UsbOperations, ::testing::ValuesIn(kBridges),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace usb_test
