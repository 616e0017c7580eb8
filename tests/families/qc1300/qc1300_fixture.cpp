/*
 * Implements the QC1300 fixture: binding a facade drive and a freshly made operation object to a
 * disk of the simulated machine, reading blocks and the NOR through that drive, keeping NOR images
 * to write back at teardown, and reading the machine's trace for ATA commands, reboots and bridge
 * toggles. Bind must run before any drive access; it clears the captured debug text and sets the
 * trace mark. So AtaCommands, AtaCommandTimes, RebootTargets and BridgeToggles see only what
 * happened after the latest Bind or Mark. TearDown writes each kept NOR back before it closes the
 * drive and clears faults.
 */
#include "qc1300_fixture.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "ByteFields.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "General.h"
#include "OperationFactory.h"
#include "numbered_blocks.h"
#include "opened_drive_path.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "test_bytes.h"

namespace qc1300_test {

using nlohmann::json;

// googletest finds this by argument lookup and uses it to print an AtaCommand in failure messages,
// with every number in hex.
void PrintTo(const AtaCommand& c, std::ostream* out) {
  *out << std::hex << "{0x" << c.command << ", features 0x" << c.features << ", count 0x" << c.count
       << ", lba 0x" << c.lba << (c.ok ? ", good}" : ", refused}");
}

std::string Narrow(const CString& text) { return platform::ToUtf8(text.GetString()); }

// Turns the byte vector into a std::string, the form WriteFile takes.
std::string Bytes(std::size_t length, int seed) {
  const std::vector<BYTE> bytes = test_support::TestBytes(length, static_cast<unsigned>(seed));
  return {bytes.begin(), bytes.end()};
}

DWORD WordAt(const std::vector<BYTE>& block, std::size_t offset) {
  return FieldAt<DWORD>(block.data(), static_cast<int>(offset));
}

// Opens and closes the drive on each call. Failures are non-fatal EXPECTs, so the caller still
// gets the vector, which starts zero-filled; the byte length passed is blocks * 512.
std::vector<BYTE> Qc1300Test::ReadBlocks(DWORD address, DWORD blocks) {
  std::vector<BYTE> data(blocks * 512);
  EXPECT_TRUE(ssd_.DeviceOpen());
  EXPECT_TRUE(ssd_.DeviceReadBlk(address, blocks, blocks * 512, data.data()));
  (void)ssd_.DeviceClose();
  return data;
}

namespace {

// The NOR window: 0x40000 bytes at 0xBFC40000, so it ends at 0xBFC80000 and its last word is
// 0xBFC7FFFC. It is moved in 0x8000-byte chunks, that is 8 chunks of 64 blocks.
constexpr DWORD kNor = 0xBFC40000;
constexpr DWORD kNorBytes = 0x40000;
constexpr DWORD kNorChunk = 0x8000;

}  // namespace

// Appends the chunks in address order, so byte i of the result is the byte at kNor + i.
std::vector<BYTE> Qc1300Test::ReadNor() {
  std::vector<BYTE> nor;
  for (DWORD at = 0; at < kNorBytes; at += kNorChunk) {
    const std::vector<BYTE> chunk = ReadBlocks(kNor + at, kNorChunk / 512);
    nor.insert(nor.end(), chunk.begin(), chunk.end());
  }
  return nor;
}

// The size check runs first, so &nor[at] stays inside the vector. The whole NOR is locked and
// erased once, then rewritten chunk by chunk.
void Qc1300Test::PutBackNor(const std::vector<BYTE>& nor) {
  ASSERT_EQ(nor.size(), kNorBytes);
  ASSERT_TRUE(ssd_.DeviceOpen());
  EXPECT_TRUE(ssd_.DeviceLockNor(0) && ssd_.DeviceEraseNor(0));
  for (DWORD at = 0; at < kNorBytes; at += kNorChunk) {
    EXPECT_TRUE(ssd_.DeviceWriteBlk(kNor + at, kNorChunk / 512, kNorChunk, &nor[at]));
  }
  (void)ssd_.DeviceClose();
}

// Faults left by an earlier test are dropped, and FlashDetectPending is set to 1 for each test.
void Qc1300Test::SetUp() {
  engine_test::EngineTest::SetUp();
  ASSERT_TRUE(MachineReady());
  sim::Machine::Current().GetFaults().Clear();
  FlashDetectPending = 1;
}

// Binds even when the disk is already kept. Only the first image per disk per test is stored, so a
// later call after the test changed the NOR does not replace the original.
void Qc1300Test::KeepNor(DWORD number) {
  Bind(number);
  for (const auto& kept : keptNors_) {
    if (kept.first == number) return;
  }
  keptNors_.emplace_back(number, ReadNor());
}

// Faults are cleared first so that a fault the test added does not break the writes. Each Bind
// replaces the operation object and moves the mark. The list is emptied, so a second call does
// nothing.
void Qc1300Test::PutBackKeptNors() {
  ClearFaults();
  for (const auto& [number, nor] : keptNors_) {
    Bind(number);
    PutBackNor(nor);
  }
  keptNors_.clear();
}

void Qc1300Test::TearDown() {
  PutBackKeptNors();
  (void)ssd_.DeviceClose();
  sim::Machine::Current().GetFaults().Clear();
  engine_test::EngineTest::TearDown();
}

// The old handle is closed before Reset and init reuse ssd_. DiskInstance gives 0 for an unknown
// number, which the devInst check turns into a failure naming that number.
void Qc1300Test::Bind(DWORD number, std::unique_ptr<MPTestOperationQC1300Sata> object) {
  key_ = DiskKey(number);
  (void)ssd_.DeviceClose();
  ssd_.Reset();
  ssd_.init(0, DiskInstance(number), SSD_INTERFACE_SATA);
  ASSERT_NE(ssd_.m_devInst, 0u) << number;
  ASSERT_TRUE(ssd_.GetControllerInfo()) << number;
  // A disk behind a bridge that passes no identity has no disk data.
  const BOOL diskInfo = ssd_.GetDiskInfo();
  // A bridge that passes no identity makes GetDiskInfo fail, so the result is only required for a
  // directly attached disk.
  if (!ssd_.m_bUsbSataBridge) {
    ASSERT_TRUE(diskInfo) << number;
  }
  // Every bind starts from the package folder "T:\pkg\", whatever the last test left there.
  Dialog().m_strFwPath = L"T:\\pkg\\";
  if (object) {
    operation_ = std::move(object);
  } else {
    // The class the program makes for the drive's edition.
    std::unique_ptr<MPTestOperation> made = NewOperationObject(ssd_.IcTypeCode, ssd_.IcEdition);
    // The dynamic_cast yields null when the factory made a class that is not a QC1300 SATA
    // operation; the check below then fails the test.
    operation_.reset(dynamic_cast<MPTestOperationQC1300Sata*>(made.release()));
  }
  ASSERT_NE(operation_, nullptr);
  operation_->m_pOwnerWnd = &Dialog();
  // The drive is registered as DUT 0, the index the log lines show as "[DUT 0]".
  operation_->ResetState(0);
  operation_->SetSsdDevice(0, &ssd_);
  (void)TakePosts();
  platform::debug::ClearCaptured();
  Mark();
}

std::vector<json> Qc1300Test::AtaRecords() const {
  std::vector<json> records;
  for (json& record : window_.RecordsFromFiles()) {
    // Keeps only io records of the bound drive or a device under its key whose decoded route is
    // "ata".
    if (record.value("type", "") != "io" || !sim::IsKeyUnder(record.value("device", ""), key_))
      continue;
    const json decoded = record.value("decoded", json());
    if (!decoded.is_object() || decoded.value("route", "") != "ata") continue;
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<AtaCommand> Qc1300Test::AtaCommands() const {
  std::vector<AtaCommand> commands;
  for (const json& record : AtaRecords()) {
    const json& decoded = record["decoded"];
    // Missing fields read as 0. A command counts as good only when scsi_status is present and 0; a
    // missing status reads as -1, so the command counts as refused.
    commands.push_back({decoded.value("ata_command", 0u), decoded.value("features", 0u),
                        decoded.value("count", 0u), decoded.value("lba", 0ull),
                        decoded.value("scsi_status", -1) == 0});
  }
  return commands;
}

std::vector<ULONGLONG> Qc1300Test::AtaCommandTimes() const {
  std::vector<ULONGLONG> times;
  // Uses the same filter as AtaCommands, so index i of both lists is the same command.
  for (const json& record : AtaRecords()) times.push_back(record.value("ms", 0ull));
  return times;
}

void Qc1300Test::ExpectSpiImageBound(const SpiBoundRow& row, const std::function<void()>& prepare) {
  constexpr DWORD kWindow = 0xBFC40000;
  constexpr DWORD kSector = 0xBFC7FE00;
  // 0xBFC7FE00 - 0xBFC40000 = 0x3FE00 bytes, the longest image that ends just below the settings
  // sector.
  constexpr std::size_t kLongest = kSector - kWindow;
  for (const std::size_t length : {kLongest, kLongest + 1}) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(length));
    prepare();
    const std::vector<BYTE> image =
        test_support::NumberedBlocks(length, static_cast<BYTE>(row.disk));
    const std::string file = Narrow(Operation().m_strFwFileName);
    WriteFile("pkg/" + file, std::string(image.begin(), image.end()));
    // The mark comes after the file is written, so AtaCommands holds only what the download sent.
    Mark();
    const BOOL result = row.throughRam ? Operation().DownloadSpiNew() : Operation().DownloadSpi();
    const std::string text = Narrow(CString(Operation().m_szMessage));
    if (length > kLongest) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(text,
                "-- Step 00 -- Download Spi  -> Get data from file(T:\\pkg\\" + file + ") fail");
      EXPECT_TRUE(AtaCommands().empty());
      continue;
    }
    ASSERT_EQ(result, 1) << text;
    EXPECT_EQ(text, std::string("-- Step 00 -- Download Spi  -> ") + row.pass);
    EXPECT_EQ(ReadBlocks(kSector - 512), std::vector<BYTE>(image.end() - 512, image.end()));
    // Offset 0x1FC of the sector at 0xBFC7FE00 is 0xBFC7FFFC, the NOR's last word, where the tag
    // must be.
    EXPECT_EQ(WordAt(ReadBlocks(kSector), 0x1FC), 0xAA55AA55u);
  }
}

std::vector<DWORD> Qc1300Test::RebootTargets() const {
  constexpr DWORD kRebootSub = 0x01;
  std::vector<DWORD> targets;
  for (const AtaCommand& c : AtaCommands()) {
    // A reboot is vendor control 0xFC whose features' low byte is 0x01; its count field carries
    // the target.
    if (c.command == kAtaVendorControl && (c.features & 0xFF) == kRebootSub)
      targets.push_back(c.count);
  }
  return targets;
}

// Counts only enables that follow a disable, across the devices above the bound drive but not the
// drive itself. Disable, enable, disable, enable gives 2; an enable with no disable before it
// gives 0.
int Qc1300Test::BridgeToggles() const {
  int toggles = 0;
  bool disabled = false;
  for (const json& record : window_.RecordsFromFiles()) {
    if (record.value("type", "") != "device-enable") continue;
    const std::string device = record.value("device", "");
    if (device.empty() || device == key_ || !sim::IsKeyUnder(key_, device)) continue;
    const bool enabled = record.value("enabled", false);
    if (enabled && disabled) ++toggles;
    disabled = !enabled;
  }
  return toggles;
}

// A fault entry in the form AddFault takes, for the nth vendor command with that opcode.
json RefusedVendor(DWORD opcode, int nth) {
  return {{"kind", "nvme_status"}, {"nvme_opcode", opcode}, {"sct", 0}, {"sc", 2}, {"nth", nth}};
}

void Qc1300Test::WriteProgramFile(const std::wstring& name, const std::string& bytes) {
  CString folder;
  CGeneral::GetExeDir(folder);
  DWORD error = 0;
  // The program folder is mapped to a host path. Directories are created so that the file can be
  // written on a fresh run.
  const auto path = platform::ToHostPath(folder.GetString(), &error);
  ASSERT_TRUE(path.has_value());
  std::filesystem::create_directories(*path);
  std::ofstream(*path / name, std::ios::binary) << bytes;
}

void Qc1300Test::ClearFaults() { sim::Machine::Current().GetFaults().Clear(); }

// The entry is taken by value, so the path or device added here does not reach the caller's json.
// A rule that fails to parse fails the test with the parser's error.
void Qc1300Test::AddFault(json entry) const {
  // An open fault names the path the facade opens; the others the drive.
  if (entry.value("kind", "") == "open_fail") {
    entry["path"] = test_support::OpenedDrivePath(ssd_.m_devInst);
  } else {
    entry["device"] = key_;
  }
  std::string error;
  const auto rule = sim::FaultRule::FromJson(entry, &error);
  ASSERT_TRUE(rule.has_value()) << error;
  sim::Machine::Current().GetFaults().Add(*rule);
}

}  // namespace qc1300_test
