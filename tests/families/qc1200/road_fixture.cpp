/*
 * Sets up the update-road fixture on the engine fixture. Bind resets the route's drive object and
 * the dialog's settings, and makes the operation object of the route's kind. WritePackage writes a
 * package under the package folder. RunJob restarts the trace window before it runs the job. The
 * query methods read the trace files from that mark, keep the route's I/O records and pull decoded
 * NVMe commands out of them to count pieces, commits, SMART reads, medium reads and failures.
 * Faults go to the simulated machine's list, which SetUp and TearDown both clear.
 */
#include "road_fixture.h"

#include <algorithm>
#include <cstring>

#include "DeviceLibraryImports.h"
#include "opened_drive_path.h"
#include "platform/text.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace road_test {
namespace {

using nlohmann::json;

// Where the drive reads the revision of an image: with DRAM, DRAM-less.
constexpr DWORD kRevisionOffsets[] = {0xFFFC0, 0x33FC0};
// The feature words the loader checks against the drive; zero words ask
// for no check.
constexpr DWORD kFeatureWords = 0x67FEC;

// Every decoded NVMe command in a trace record, wherever the route put it.
void CollectCommands(const json& node, std::vector<json>& out) {
  // An object holding both opcode and cdw10 counts as one command and is not searched further.
  // Other objects and arrays are walked through, and scalars add nothing.
  if (node.is_object()) {
    if (node.contains("opcode") && node.contains("cdw10")) {
      out.push_back(node);
      return;
    }
    for (const auto& item : node.items()) CollectCommands(item.value(), out);
  } else if (node.is_array()) {
    for (const json& value : node) CollectCommands(value, out);
  }
}

}  // namespace

// The revision is eight bytes at the kind's offset, so with DRAM the smallest firmware is 0xFFFC0
// + 8 = 0xFFFC8 bytes.
DWORD SmallestFirmwareBytes(bool dramLess) { return kRevisionOffsets[dramLess ? 1 : 0] + 8; }

DWORD CommandField(const json& command, const char* field) {
  const json value = command.value(field, json());
  // Strings are read as hex, so "0x06" and "06" both give 6. A string that is not hex makes stoul
  // throw.
  if (value.is_string())
    return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 16));
  return value.is_number() ? value.get<DWORD>() : 0xFFFFFFFF;
}

// pieceBytes and commandCap must be nonzero, or the loops never advance. Example: 0x30000 bytes in
// 0x20000 pieces with a 0x10000 cap give {0, 0x10000}, {0x10000, 0x10000} and {0x20000, 0x10000}.
// A zero-byte image gives none.
std::vector<RoadRequests::Piece> PiecePlan(DWORD imageBytes, DWORD pieceBytes, DWORD commandCap) {
  std::vector<RoadRequests::Piece> commands;
  for (DWORD piece = 0; piece < imageBytes; piece += pieceBytes) {
    const DWORD pieceEnd = std::min(imageBytes, piece + pieceBytes);
    for (DWORD offset = piece; offset < pieceEnd; offset += commandCap) {
      commands.push_back({offset, std::min(commandCap, pieceEnd - offset)});
    }
  }
  return commands;
}

void RoadTest::SetUp() {
  engine_test::EngineTest::SetUp();
  ASSERT_TRUE(working_.Entered());
  ASSERT_TRUE(MachineReady());
  // Faults left by an earlier test are dropped before this one adds its own.
  sim::Machine::Current().GetFaults().Clear();
}

// The drive is closed and USB mode turned off before the faults are cleared, and the base fixture
// tears down last.
void RoadTest::TearDown() {
  (void)Drive().DeviceClose();
  (void)NvmeSetUsbMode(0);
  ClearFaults();
  engine_test::EngineTest::TearDown();
}

void RoadTest::WritePackage(const std::string& revision, DWORD firmwareBytes, DWORD seedBytes) {
  std::string firmware(firmwareBytes, '\0');
  for (DWORD i = 0; i < firmwareBytes; ++i) firmware[i] = static_cast<char>(i * 13 + 7);
  std::string text = revision;
  // The revision is padded with spaces, or cut, to exactly eight bytes.
  text.resize(8, ' ');
  for (const DWORD offset : kRevisionOffsets) {
    // Only offsets whose eight bytes fit get the revision, so a firmware shorter than 0xFFFC8
    // bytes carries just the DRAM-less copy.
    if (offset + 8 <= firmwareBytes) firmware.replace(offset, 8, text);
  }
  if (kFeatureWords + 12 <= firmwareBytes) firmware.replace(kFeatureWords, 12, 12, '\0');
  WriteFile("pkg/bank_imem.ram", firmware);
  WriteFile("pkg/parser_table.bin", std::string(100, 'p'));
  WriteFile("pkg/sequencer_table.bin", std::string(600, 's'));
  WriteFile("pkg/parser_sequencer_index_table.bin", std::string(8, 'i'));
  WriteFile("pkg/seed_table.bin", std::string(seedBytes, 'd'));
}

void RoadTest::Bind(const Route& route) {
  route_ = &route;
  (void)NvmeSetUsbMode(route.usb ? 1 : 0);
  if (route.key == "rst0") {
    // The shell's scan puts the library on the RST route.
    DEVINST found[128] = {};
    int count = 0;
    ASSERT_EQ(NvmeScanIrstDisk(found, &count, 0, 1), 1);
  }
  // The SSD object is reset before init, so nothing of an earlier binding carries over.
  ssd_.Reset();
  ssd_.init(0, DriveInstance(route), route.sata ? SSD_INTERFACE_SATA : SSD_INTERFACE_NVME);
  ASSERT_NE(ssd_.m_devInst, 0u) << route.name;
  ASSERT_TRUE(ssd_.GetControllerInfo()) << route.name;
  ASSERT_TRUE(ssd_.GetDiskInfo()) << route.name;
  CFlashwrightDlg& dialog = Dialog();
  dialog.m_strFwPath = L"T:\\pkg\\";
  dialog.m_bUsbDevices = route.usb ? 1 : 0;
  dialog.m_bFwFound = 0;
  dialog.m_bDriverSwitch = 0;
  dialog.m_bPromptReboot = 1;
  dialog.m_bMultiDevice = 0;
  dialog.m_bCleanSmart = 0;
  dialog.m_bSecurityErase = 0;
  if (route.sata) {
    // The SATA class is held through the NVMe type, so Operation() serves both kinds.
    operation_ = std::make_unique<MPTestOperationQC1200Sata>();
  } else {
    operation_ = std::make_unique<MPTestOperationQC1200Nvme>();
  }
  operation_->m_pOwnerWnd = &dialog;
  operation_->ResetState(0);
  operation_->SetSsdDevice(0, &ssd_);
  (void)TakePosts();
  platform::debug::ClearCaptured();
}

BOOL RoadTest::RunJob() {
  // The window moves to the trace's end first, so RouteRecords returns only this job's records.
  window_.MoveToEnd();
  return operation_->UpdateFirmwareTask();
}

std::vector<json> RoadTest::RouteRecords() const {
  std::vector<json> records;
  // The road over a bridge sends more requests than the trace keeps in
  // memory.
  for (json& record : window_.RecordsFromFiles()) {
    // Only I/O records sent to one of the route's devices are kept.
    if (record.value("type", "") == "io" && RouteDevice(*route_, record.value("device", ""))) {
      records.push_back(std::move(record));
    }
  }
  return records;
}

std::vector<json> RoadTest::RouteCommands() const {
  std::vector<json> commands;
  for (const json& record : RouteRecords())
    CollectCommands(record.value("decoded", json()), commands);
  return commands;
}

RoadRequests RoadTest::Requests() const {
  RoadRequests requests;
  for (const json& record : RouteRecords()) {
    const json decoded = record.value("decoded", json());
    std::vector<json> commands;
    CollectCommands(decoded, commands);
    // A read of the medium: a SCSI READ(10) to the disk, or the NVMe Read
    // of the drive when the route sends one (once per request).
    bool mediaRead = decoded.is_object() && decoded.value("cdb", std::string()).rfind("28", 0) == 0;
    for (const json& command : commands) {
      const bool admin = command.value("queue", "admin") == "admin";
      const DWORD opcode = CommandField(command, "opcode");
      // Any command with a nonzero status code counts as failed, whichever branch below it takes.
      if (command.contains("sc") && CommandField(command, "sc") != 0) ++requests.failed;
      if (admin && opcode == 0x11) {
        // cdw10 holds the dword count minus one and cdw11 the offset in dwords. For example, cdw10
        // 0x3FFF with cdw11 0x4000 is a 64 KiB piece at 64 KiB.
        requests.pieces.push_back(
            {CommandField(command, "cdw11") * 4, (CommandField(command, "cdw10") + 1) * 4});
      } else if (admin && opcode == 0x10) {
        requests.commits.push_back(CommandField(command, "cdw10"));
      } else if (admin && opcode == 0x02 && (CommandField(command, "cdw10") & 0xFF) == 0x02) {
        ++requests.smartReads;
      } else if (!admin && opcode == 0x02) {
        mediaRead = true;
      }
    }
    if (mediaRead) ++requests.mediaReads;
  }
  return requests;
}

std::vector<std::string> RoadTest::ResultPosts() { return ResultPosts(TakePosts()); }

std::vector<std::string> RoadTest::ResultPosts(const std::vector<engine_test::Posted>& posts) {
  std::vector<std::string> lines;
  for (const engine_test::Posted& post : posts) {
    // "<kind> <DUT>", and the post's text after it where it carries one.
    const auto line = [&post](const char* kind, bool withText) {
      std::string out = kind;
      out += ' ';
      out += std::to_string(post.wParam);
      if (withText) {
        out += ' ';
        out += post.hasText ? platform::ToUtf8(post.text) : "-";
      }
      return out;
    };
    if (post.message == WM_UPDATE_FW_RESULT) lines.push_back(line("fw", true));
    if (post.message == WM_UPDATE_SPI_RESULT) lines.push_back(line("spi", true));
    if (post.message == WM_SET_DEVICE_STATE) lines.push_back(line("state", false));
  }
  return lines;
}

std::string RoadTest::RevisionAfterPowerCycle() {
  (void)ssd_.DeviceClose();
  sim::Machine::Current().PowerCycle();
  (void)NvmeSetUsbMode(route_->usb ? 1 : 0);
  QrxSSD fresh;
  fresh.init(1, DriveInstance(*route_), route_->sata ? SSD_INTERFACE_SATA : SSD_INTERFACE_NVME);
  // A drive that does not identify gives "(no answer)" instead of a revision.
  if (!fresh.GetControllerInfo() || !fresh.GetDiskInfo()) return "(no answer)";
  return fresh.m_szFwRevision;
}

void RoadTest::AddFault(json entry) {
  // A drive fault names the route's drive; a fault of the Windows side
  // matches requests to any device.
  // An open fault without a path fails the next open of the drive.
  if (entry.value("kind", "") == "open_fail") {
    if (!entry.contains("path")) entry["path"] = OpenedPath();
  } else if (entry.value("kind", "") != "fail_nth") {
    entry["device"] = DriveKey(*route_);
  }
  std::string error;
  auto rule = sim::FaultRule::FromJson(entry, &error);
  ASSERT_TRUE(rule) << error;
  sim::Machine::Current().GetFaults().Add(*rule);
}

std::string RoadTest::OpenedPath() const { return test_support::OpenedDrivePath(ssd_.m_devInst); }

void RoadTest::ClearFaults() { sim::Machine::Current().GetFaults().Clear(); }

}  // namespace road_test
