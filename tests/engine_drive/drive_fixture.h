// A fixture for the engine's operations on a drive: the engine's fixture
// with a base operation object bound, as the shell binds one, to a drive of
// the machine through the facade, and the drive's vendor commands since the
// mark, as its controller received them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QrxSSD.h"
#include "drive_machine.h"
#include "engine_fixture.h"

namespace drive_test {

// One vendor command of the trace: opcode, sub-command, CDW12, CDW13's
// parameter word, and whether it completed well.
struct VendorCommand {
  DWORD opcode;
  DWORD sub;
  DWORD cdw12;
  DWORD parameter;
  bool ok;
  ULONGLONG ms = 0;  // machine milliseconds since boot when the trace took it
  // The command itself; when the trace took it does not count.
  bool operator==(const VendorCommand& other) const {
    return opcode == other.opcode && sub == other.sub && cdw12 == other.cdw12 &&
           parameter == other.parameter && ok == other.ok;
  }
};

// The LLF vendor commands by their opcode and sub-command.
inline bool IsLlfResponseRead(const VendorCommand& c) { return c.opcode == 0xFA && c.sub == 0x41; }
inline bool IsControl(const VendorCommand& c, DWORD sub) {
  return c.opcode == 0xFC && c.sub == sub;
}
// The control commands whose parameter word names a mode: the reboot's
// target and the NAND erase's extent.
inline constexpr DWORD kRebootSub = 0x01;
inline constexpr DWORD kEraseNandSub = 0x42;

class DriveTest : public engine_test::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Binds a fresh base object to the NVMe controller `key`, or to the SATA
  // disk `number` (on an AHCI port or behind a USB-SATA bridge).
  void BindNvme(const std::string& key);
  void BindSata(DWORD number);
  void Mark() { window_.MoveToEnd(); }
  // The vendor commands the bound drive received since the mark (a SATA
  // drive's from their ATA form).
  [[nodiscard]] std::vector<VendorCommand> VendorCommands() const;
  // The parameter words of the control commands of sub-command `sub` (a
  // reboot's target, an erase's mode) since the mark, in order.
  [[nodiscard]] std::vector<DWORD> ControlParameters(DWORD sub) const;
  // The NVMe commands the bound drive received since the mark, as the trace
  // decoded them (CommandField reads their fields).
  [[nodiscard]] std::vector<nlohmann::json> NvmeCommands() const;
  // The SCSI commands the bound drive's disk received since the mark: each
  // CDB as the trace shows it (hex), with whether it completed well.
  [[nodiscard]] std::vector<std::pair<std::string, bool>> ScsiCommands() const;
  // Bytes of the bound drive's address space.
  [[nodiscard]] std::vector<BYTE> Memory(DWORD address, DWORD length) const;
  // Adds a drive fault of the machine.json form for the bound drive.
  void AddFault(nlohmann::json entry) const;
  // Puts the NVMe drive `key` into a boot state, as a power-on leaves it:
  // the NOR's download tag or not, a system on its NAND (an LLF done) or not.
  static void SetBoot(const std::string& key, bool tagged, bool formatted);
  // The QC1100 controller's LLF addresses, as its class sets them.
  void UseQc1100Addresses();
  // A file of the program's folder, and the names there that begin with `prefix`.
  [[nodiscard]] static std::vector<BYTE> ProgramFile(const std::wstring& name);
  [[nodiscard]] static std::vector<std::wstring> ProgramFiles(const std::wstring& prefix);
  static void RemoveProgramFiles(const std::wstring& prefix);

  QrxSSD& Drive() { return ssd_; }
  MPTestOperation& Operation() { return *operation_; }
  [[nodiscard]] const std::string& Key() const { return key_; }

 private:
  void Bind(const std::string& key, DEVINST device, int interfaceKind);

  std::string key_;
  QrxSSD ssd_;
  std::unique_ptr<MPTestOperation> operation_;
  test_support::TraceWindow window_;
};

// A drive fault: the controller answers a command of `opcode` ("0xFA") with
// Invalid Field, its nth command of that opcode from the fault's adding on,
// or every one for nth 0.
[[nodiscard]] nlohmann::json Refused(const char* opcode, int nth = 1);
// A number field of a decoded NVMe command ("opcode", "cdw10", ...);
// 0xFFFFFFFF when the command has no such field.
[[nodiscard]] DWORD CommandField(const nlohmann::json& command, const char* name);
// How often the operations logged `line` since the capture was cleared.
[[nodiscard]] int CountLogged(const std::string& line);

// `length` bytes of test data without a period, one run for each `seed`.
[[nodiscard]] std::vector<BYTE> Pattern(std::size_t length, BYTE seed = 1);

}  // namespace drive_test
