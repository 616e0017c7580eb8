// A fixture for the QC1500 line: the engine's flow fixture with the line's
// package (its boot code, banka1, bank image and tables), a configuration
// whose settings words carry their tags, and the drive helpers the line's
// tests share: the OTP's content, the boot state, the register requests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "Qc1700/MPTestOperationQC1700Nvme.h"
#include "flash_test_support.h"
#include "flow_fixture.h"
#include "qc1500_machine.h"

namespace qc1500_test {

using drive_test::VendorCommand;

// The settings the configuration gives: flash type (tag 5) and bank mapping
// (tag 6).
inline constexpr DWORD kFlashType = 0x00018A25;
inline constexpr DWORD kBankMapping = 0x12345676;
// The QC1500's LLF response block.
inline constexpr DWORD kQc1500Response = 0xAC00D550;
inline constexpr DWORD kQc1700Response = 0xA103C010;

// One register request of the trace: "r <address>" or "w <address>", the
// address in lower-case hex.
[[nodiscard]] std::vector<std::string> RegisterRequests(const std::vector<VendorCommand>& commands);

class Qc1500Test : public drive_test::FlowTest {
 protected:
  void SetUp() override;

  // The line's configuration with these TEST_PARAMETER lines.
  void ConfigureLine(const std::vector<std::string>& parameters);
  // Writes the line's package files (again).
  void WritePackage();

  // A fresh object of the class on `key`, as the worker makes one.
  template <typename Flow = MPTestOperationQC1500Nvme>
  Flow& Bind(const std::string& key) {
    return BindFlow<Flow>(key);
  }

  // The OTP's 128 bytes of drive `key`, set or read as the sim holds them.
  static void SetOtp(const std::string& key, const std::vector<BYTE>& bytes);
  [[nodiscard]] static std::vector<BYTE> Otp(const std::string& key);
  // Puts drive `key` into a boot state as a power-on leaves it: the NOR's
  // download tag or not, a system on its NAND or not, LLF mode left.
  static void SetBoot(const std::string& key, bool tagged, bool formatted,
                      DWORD response = kQc1500Response);
  [[nodiscard]] static DWORD Word(const std::string& key, DWORD address);
  // The padding flag the registry keeps for the LLF part after the power
  // cycle: set, or read (nullopt when absent).
  static void KeepPadding(DWORD flag);
  // The serial number the registry keeps with the LLF information.
  static void KeepSerial(const std::string& serial);
  [[nodiscard]] static std::optional<DWORD> KeptPadding();
  // The flash ID the registry keeps the padding flag for: set, or read
  // (nullopt when absent).
  static void KeepPaddingFlashId(const std::string& id);
  [[nodiscard]] static std::optional<std::string> KeptPaddingFlashId();

  std::vector<BYTE> lineSpi_ = drive_test::Pattern(0x1800, 0x17);
  std::vector<BYTE> lineBanka1_ = drive_test::Pattern(0x3A000, 0x29);
  std::vector<BYTE> lineBank_ = drive_test::Pattern(0x1200, 0x3B);
  std::vector<BYTE> lineConfig_ = drive_test::Pattern(0x800, 0x4D);
};

[[nodiscard]] std::string Text(const MPTestOperation& operation);

}  // namespace qc1500_test
