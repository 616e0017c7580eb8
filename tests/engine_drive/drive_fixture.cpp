/*
 * Binds a QrxSSD and a fresh MPTestOperation to one simulated drive, then reads the machine's
 * trace records from the mark on, keeping those whose device lies under the bound key. It decodes
 * them into vendor, NVMe or SCSI command lists. SetUp clears faults and creates the program
 * folder. Bind resets the drive, creates the operation, and clears posts and debug captures before
 * marking. Tests therefore see only traffic from after the bind. Other helpers read or delete dump
 * files in the program folder, set a drive's boot state, and add faults aimed at the bound drive.
 */
#include "drive_fixture.h"

#include "flash_test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "General.h"
#include "platform/path_map.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "test_bytes.h"

namespace drive_test {
namespace {

using nlohmann::json;

// Every decoded NVMe command in a trace record, wherever the route put it.
void CollectCommands(const json& node, std::vector<json>& out) {
  // A node holding both opcode and cdw10 counts as a command, and the search does not descend into
  // it. A command nested inside another command is therefore never collected.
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

// The program's folder, where the engine writes its dump files (the
// program's own file lies there on a real machine).
std::filesystem::path ProgramFolder() {
  CString folder;
  CGeneral::GetExeDir(folder);
  DWORD error = 0;
  // A failed conversion yields an empty path, so joining a name onto it gives a bare relative
  // name.
  return platform::ToHostPath(folder.GetString(), &error).value_or(std::filesystem::path());
}

}  // namespace

DWORD CommandField(const json& command, const char* name) {
  // String fields are parsed as hex; for example "0xFC" gives 252, since stoul with base 16
  // accepts the 0x prefix. Numbers are taken as they are. A missing field or any other type gives
  // 0xFFFFFFFF.
  const json value = command.value(name, json());
  if (value.is_string())
    return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 16));
  return value.is_number() ? value.get<DWORD>() : 0xFFFFFFFF;
}

nlohmann::json Refused(const char* opcode, int nth) {
  return {{"kind", "nvme_status"}, {"nvme_opcode", opcode}, {"sct", 0}, {"sc", 2}, {"nth", nth}};
}

// Only whole captured lines equal to `line` are counted.
int CountLogged(const std::string& line) {
  const auto lines = test_support::DebugLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::vector<BYTE> Pattern(std::size_t length, BYTE seed) {
  return test_support::TestBytes(length, seed);
}

void DriveTest::SetUp() {
  engine_test::EngineTest::SetUp();
  // A fatal assert here ends SetUp, and gtest then skips the test body.
  ASSERT_TRUE(MachineReady());
  sim::Machine::Current().GetFaults().Clear();
  std::error_code ignored;
  std::filesystem::create_directories(ProgramFolder(), ignored);
}

void DriveTest::TearDown() {
  (void)ssd_.DeviceClose();
  sim::Machine::Current().GetFaults().Clear();
  engine_test::EngineTest::TearDown();
}

void DriveTest::BindNvme(const std::string& key) {
  Bind(key, ControllerInstance(key), SSD_INTERFACE_NVME);
}

void DriveTest::BindSata(DWORD number) {
  Bind(DiskKey(number), DiskInstance(number), SSD_INTERFACE_SATA);
}

void DriveTest::Bind(const std::string& key, DEVINST device, int interfaceKind) {
  key_ = key;
  (void)ssd_.DeviceClose();
  ssd_.Reset();
  ssd_.init(0, device, interfaceKind);
  ASSERT_NE(ssd_.m_devInst, 0u) << key;
  ASSERT_TRUE(ssd_.GetControllerInfo()) << key;
  // A disk behind a bridge that passes no ATA commands has no disk data;
  // the device control needs only the controller's.
  const BOOL diskInfo = ssd_.GetDiskInfo();
  // An NVMe drive, or a disk whose key does not begin with "usb", must yield disk data. A bridged
  // disk key such as "usb0/..." may fail GetDiskInfo without failing the bind.
  if (interfaceKind == SSD_INTERFACE_NVME || key.find("usb") != 0) {
    ASSERT_TRUE(diskInfo) << key;
  }
  Dialog().m_strFwPath = L"T:\\pkg\\";
  // The operation is created after init, so slot 0 receives a drive whose controller info is
  // already read.
  operation_ = NewOperation();
  operation_->ResetState(0);
  operation_->SetSsdDevice(0, &ssd_);
  (void)TakePosts();
  platform::debug::ClearCaptured();
  Mark();
}

std::vector<json> DriveTest::NvmeCommands() const {
  std::vector<json> commands;
  for (const json& record : window_.RecordsFromFiles()) {
    if (record.value("type", "") != "io" || !sim::IsKeyUnder(record.value("device", ""), key_))
      continue;
    CollectCommands(record.value("decoded", json()), commands);
  }
  return commands;
}

std::vector<VendorCommand> DriveTest::VendorCommands() const {
  std::vector<VendorCommand> commands;
  for (const json& record : window_.RecordsFromFiles()) {
    if (record.value("type", "") != "io" || !sim::IsKeyUnder(record.value("device", ""), key_))
      continue;
    // A SATA drive's vendor commands travel as ATA commands: the sub-command
    // in FEATURES 7:0, the address in LBA, the parameter word in COUNT.
    const json ata = record.value("decoded", json());
    // ATA-routed records contribute only commands 0xFA to 0xFC and are never scanned as NVMe. The
    // sub-command is the low byte of FEATURES, cdw12 is the LBA and the parameter is COUNT. A
    // command is ok only when scsi_status is 0.
    if (ata.is_object() && ata.value("route", "") == "ata") {
      const DWORD command = ata.value("ata_command", 0u);
      if (command >= 0xFA && command <= 0xFC) {
        commands.push_back({command, ata.value("features", 0u) & 0xFF,
                            static_cast<DWORD>(ata.value("lba", 0ull)), ata.value("count", 0u),
                            ata.value("scsi_status", -1) == 0, record.value("ms", ULONGLONG{0})});
      }
      continue;
    }
    std::vector<json> decoded;
    CollectCommands(record.value("decoded", json()), decoded);
    for (const json& command : decoded) {
      // Only decoded commands with a "sub" field are vendor commands. A missing sct or sc reads as
      // 0xFFFFFFFF, which makes the command not ok. The parameter is CDW13's low 16 bits.
      if (!command.contains("sub")) continue;
      const bool ok = CommandField(command, "sct") == 0 && CommandField(command, "sc") == 0;
      commands.push_back({CommandField(command, "opcode"), CommandField(command, "sub"),
                          CommandField(command, "cdw12"), CommandField(command, "cdw13") & 0xFFFF,
                          ok, record.value("ms", ULONGLONG{0})});
    }
  }
  return commands;
}

std::vector<DWORD> DriveTest::ControlParameters(DWORD sub) const {
  std::vector<DWORD> parameters;
  for (const VendorCommand& c : VendorCommands()) {
    // Trace order is kept, so a test can compare sequences such as reboot targets.
    if (IsControl(c, sub)) parameters.push_back(c.parameter);
  }
  return parameters;
}

std::vector<std::pair<std::string, bool>> DriveTest::ScsiCommands() const {
  std::vector<std::pair<std::string, bool>> commands;
  for (const json& record : window_.RecordsFromFiles()) {
    if (record.value("type", "") != "io" || !sim::IsKeyUnder(record.value("device", ""), key_))
      continue;
    const json decoded = record.value("decoded", json());
    if (!decoded.is_object() || !decoded.contains("cdb")) continue;
    // A missing scsi_status defaults to -1, so only an explicit 0 together with a record error of
    // 0 counts as ok.
    const bool ok = record.value("error", 0) == 0 && decoded.value("scsi_status", -1) == 0;
    commands.emplace_back(decoded.value("cdb", std::string()), ok);
  }
  return commands;
}

std::vector<BYTE> DriveTest::Memory(DWORD address, DWORD length) const {
  std::vector<BYTE> bytes(length);
  // EXPECT lets the test go on; on a failed read the zero-filled buffer is returned.
  EXPECT_TRUE(ControllerOf(key_).ReadMemory(address, bytes)) << std::hex << address;
  return bytes;
}

void DriveTest::SetBoot(const std::string& key, bool tagged, bool formatted) {
  sim::nvme::Controller& drive = ControllerOf(key);
  const std::vector<BYTE> tag =
      tagged ? std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA} : std::vector<BYTE>{0, 0, 0, 0};
  ASSERT_TRUE(drive.WriteMemory(0xBFC7FFFC, tag));
  // An LLF writes the system, an erase of the whole NAND (mode 1) takes it.
  sim::nvme::NvmeCommand job;
  job.opcode = 0xFC;
  // The conditional binds looser than the |. Formatted gives 0x00460000 (sub 0x46, word 0).
  // Otherwise it gives 0x00420001 (sub 0x42, mode 1).
  job.cdw13 = formatted ? 0x46u << 16 : 0x42u << 16 | 1;
  ASSERT_TRUE(drive.Execute(sim::nvme::Queue::Admin, job, {}).Ok());
  std::vector<BYTE> record(4);
  // The loop polls at most 100 times, one second apart. If the wait runs out without a match, the
  // ASSERT_EQ after the loop fails the test. The power cycle makes the drive boot from the new
  // state.
  for (int wait = 0; wait < 100; ++wait) {
    Sleep(1000);
    ASSERT_TRUE(drive.ReadMemory(0xAFF03850, record));
    if (record[0] == 0 && record[1] == 100) break;
  }
  ASSERT_EQ(record[1], 100);
  drive.PowerCycle();
}

void DriveTest::UseQc1100Addresses() {
  MPTestOperation& operation = *operation_;
  operation.m_dwConfigAddress = kQc1100Config;
  operation.m_dwBanka1Address = kQc1100Banka1;
  operation.m_dwBankImageAddress = kQc1100BankImage;
  operation.m_dwLlfRespStateAddress = kQc1100Response;
  operation.m_dwFlashIdAddress = kQc1100FlashIds;
  operation.m_dwFailInfoCountAddress = kQc1100FailCount;
  operation.m_dwFailInfoAddress = kQc1100FlashIds;
  operation.m_strBankImageName = L"nvme_bank_dram_pm.ram";
}

std::vector<BYTE> DriveTest::ProgramFile(const std::wstring& name) {
  std::ifstream file(ProgramFolder() / name, std::ios::binary);
  // A file that is missing or unreadable yields an empty vector.
  return std::vector<BYTE>(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::wstring> DriveTest::ProgramFiles(const std::wstring& prefix) {
  std::vector<std::wstring> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder(), ignored)) {
    const std::wstring name = entry.path().filename().wstring();
    // This is a prefix test, so an empty prefix matches every name. Errors from the directory
    // iterator are ignored, which means a missing folder gives no names.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

void DriveTest::RemoveProgramFiles(const std::wstring& prefix) {
  // Names are collected first and removed afterwards, so removal never disturbs the directory
  // iteration.
  for (const std::wstring& name : ProgramFiles(prefix)) {
    std::error_code ignored;
    std::filesystem::remove(ProgramFolder() / name, ignored);
  }
}

void DriveTest::AddFault(json entry) const {
  // A disk behind a USB bridge is the drive of the bridge's model: its
  // faults name the bridge.
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDisk(key_);
  entry["device"] =
      disk != nullptr && disk->attachment == sim::DiskAttachment::Usb ? disk->ownerKey : key_;
  std::string error;
  const auto rule = sim::FaultRule::FromJson(entry, &error);
  // The parser's error text is shown when the entry is rejected.
  ASSERT_TRUE(rule.has_value()) << error;
  sim::Machine::Current().GetFaults().Add(*rule);
}

}  // namespace drive_test
