// A fixture for the QC1300 line's operations: the engine's fixture with a
// QC1300 operation object bound through the facade to a SATA disk of the
// line's machine, and the ATA commands that disk received since the mark.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "QrxSSD.h"
#include "engine_fixture.h"
#include "qc1300_machine.h"
#include "step_texts.h"

namespace qc1300_test {

// One ATA command of the trace: command, features, count, LBA and whether
// the drive answered it good.
struct AtaCommand {
  DWORD command;
  DWORD features;
  DWORD count;
  ULONGLONG lba;
  bool ok;
  bool operator==(const AtaCommand&) const = default;
};
void PrintTo(const AtaCommand& c, std::ostream* out);

inline constexpr DWORD kAtaVendorRead = 0xFA;
inline constexpr DWORD kAtaVendorWrite = 0xFB;
inline constexpr DWORD kAtaVendorControl = 0xFC;

// The drive's `nth` vendor command `opcode` (0 every one) ends refused.
[[nodiscard]] nlohmann::json RefusedVendor(DWORD opcode, int nth = 1);

// A row of the tables of the SPI image's bound: a class's download on a
// disk, by the host or through the controller's RAM, and the result its
// pass shows ("Pass", "Pass1").
struct SpiBoundRow {
  const char* name;
  DWORD disk;
  bool throughRam;  // DownloadSpiNew, else DownloadSpi
  const char* pass;
};

class Qc1300Test : public engine_test::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Binds a fresh object of the class the program makes for SATA disk
  // `number`, or `object` when given (a class the program never makes).
  void Bind(DWORD number, std::unique_ptr<MPTestOperationQC1300Sata> object = nullptr);
  void Mark() { window_.MoveToEnd(); }
  // The machine's trace since the mark.
  [[nodiscard]] const test_support::TraceWindow& Window() const { return window_; }
  // Adds a drive fault of the machine.json form for the bound drive.
  void AddFault(nlohmann::json entry) const;
  static void ClearFaults();
  // Puts `bytes` into the program's folder as `name` ("config.bin", ...).
  static void WriteProgramFile(const std::wstring& name, const std::string& bytes);
  [[nodiscard]] std::vector<AtaCommand> AtaCommands() const;
  // When each of AtaCommands() reached the drive, in milliseconds of the
  // machine's clock since its power-on, in the same order.
  [[nodiscard]] std::vector<ULONGLONG> AtaCommandTimes() const;
  // What the reboots the drive received since the mark asked for, in order
  // (0 the ROM code, 1 the SPI code, 2 as at power-on).
  [[nodiscard]] std::vector<DWORD> RebootTargets() const;
  // How often the device the drive hangs under (its USB-SATA bridge) was
  // disabled and enabled again since the mark, as the trace kept it.
  [[nodiscard]] int BridgeToggles() const;
  // The 64 flash-ID texts: `id` at the listed banks, the empty text elsewhere.
  void SetIds(const std::vector<std::pair<int, const wchar_t*>>& ids, int count = 64,
              const wchar_t* empty = L"00 00 00 00 00 00 00 00") {
    engine_test::SetFlashIds(Operation(), ids, empty, count);
  }

  // The SPI image ends below the settings sector, whose words and tag the
  // steps after it rewrite: `prepare` binds the row's disk (and readies its
  // NOR) before each download. The longest image below the sector passes,
  // its last block just below it and the tag in it; a byte more is refused
  // (text 39) before any command reaches the drive: no erase, nothing.
  void ExpectSpiImageBound(const SpiBoundRow& row, const std::function<void()>& prepare);

  // `blocks` 512-byte blocks at `address` of the bound drive.
  std::vector<BYTE> ReadBlocks(DWORD address, DWORD blocks = 1);
  // Keeps the NOR of disk `number` as it is now (once a test) and writes it
  // back whole when the test ends (PutBackKeptNors): for a test that
  // changes it, since the drive boots from it at the machine's next power
  // cycle, which a later test may bring. Leaves the disk bound.
  void KeepNor(DWORD number);
  void PutBackKeptNors();
  // The step texts the operation set since the log was cleared, in order.
  static std::vector<std::string> StepTexts() { return test_support::ShownTexts(Lines()); }
  // "-- Step NN -- " + each step's text, counting from `first`.
  static std::vector<std::string> Numbered(const std::vector<std::string>& steps, int first) {
    return test_support::NumberedSteps(first, steps);
  }

  QrxSSD& Drive() { return ssd_; }
  MPTestOperationQC1300Sata& Operation() { return *operation_; }

 private:
  // The trace records of the bound drive's ATA commands since the mark.
  [[nodiscard]] std::vector<nlohmann::json> AtaRecords() const;

  std::vector<BYTE> ReadNor();
  void PutBackNor(const std::vector<BYTE>& nor);

  std::vector<std::pair<DWORD, std::vector<BYTE>>> keptNors_;
  std::string key_;
  QrxSSD ssd_;
  std::unique_ptr<MPTestOperationQC1300Sata> operation_;
  test_support::TraceWindow window_;
};

[[nodiscard]] std::string Narrow(const CString& text);
// `length` bytes of test data without a period, one run for each `seed`.
[[nodiscard]] std::string Bytes(std::size_t length, int seed);
// The little-endian word at `offset` of `block`.
[[nodiscard]] DWORD WordAt(const std::vector<BYTE>& block, std::size_t offset);

}  // namespace qc1300_test
