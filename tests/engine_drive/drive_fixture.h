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
  bool operator==(const VendorCommand&) const = default;
};

class DriveTest : public engine_test::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Binds a fresh base object to the NVMe controller `key`.
  void BindNvme(const std::string& key);
  void Mark() { window_.MoveToEnd(); }
  // The vendor commands the bound drive received since the mark.
  [[nodiscard]] std::vector<VendorCommand> VendorCommands() const;
  // Bytes of the bound drive's address space.
  [[nodiscard]] std::vector<BYTE> Memory(DWORD address, DWORD length) const;
  // Adds a drive fault of the machine.json form for the bound drive.
  void AddFault(nlohmann::json entry) const;

  QrxSSD& Drive() { return ssd_; }
  MPTestOperation& Operation() { return *operation_; }
  [[nodiscard]] const std::string& Key() const { return key_; }

 private:
  std::string key_;
  QrxSSD ssd_;
  std::unique_ptr<MPTestOperation> operation_;
  test_support::TraceWindow window_;
};

// A test pattern of `length` bytes that starts from `seed`.
[[nodiscard]] std::vector<BYTE> Pattern(std::size_t length, BYTE seed = 1);

}  // namespace drive_test
