// A fixture for the LLF and MP flows on a QC1100 NVMe drive: the drive
// fixture with the QC1100 class bound to the drive as the worker binds it,
// the flow's package in "T:\pkg\" and its configuration image beside the
// program, and the drive's power cycles between the flow's stops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Qc1100/MPTestOperationQC1100Nvme.h"
#include "Qc1100/MPTestOperationQC1100Sata.h"
#include "drive_fixture.h"

namespace drive_test {

// The flow's package files, each a pattern of its own.
inline constexpr DWORD kSpiImageBytes = 0x1800;
inline constexpr DWORD kBanka1Bytes = 0x1000;
inline constexpr DWORD kBankImageBytes = 0x600;
inline constexpr DWORD kUnlockBytes = 0x400;
inline constexpr DWORD kConfigBytes = 0x1000;

// One message the flow posted, progress and step ends left out:
// "finished <dut> <result>", "state <state>", "flow fail".
[[nodiscard]] std::vector<std::string> FlowPosts(const std::vector<engine_test::Posted>& posts);
// The percentages of the progress posts.
[[nodiscard]] std::vector<int> ProgressPosts(const std::vector<engine_test::Posted>& posts);

// The NOR's SPI settings sector (flash type at 0x1E0, mapping at 0x1EC,
// download tag at 0x1FC).
inline constexpr DWORD kSettingsSector = 0xBFC7FE00;

// Keeps a drive's NOR settings sector for the test's time and puts it back:
// the flows write the flash type and mapping there, the drive tests share
// one machine.
class KeptSettings {
 public:
  explicit KeptSettings(std::string key);
  ~KeptSettings();
  KeptSettings(const KeptSettings&) = delete;
  KeptSettings& operator=(const KeptSettings&) = delete;

 private:
  std::string key_;
  std::vector<BYTE> sector_;
};

class FlowTest : public DriveTest {
 protected:
  void SetUp() override;

  // The configuration's TEST_PARAMETER lines (DL_MODE, PROGRAM_EFUSE, ...)
  // beside the fast waits every flow test uses.
  void Configure(const std::vector<std::string>& parameters);
  // A fresh QC1100 object (or one of another class) on the drive `key`, as
  // the worker makes one for a flow request.
  template <typename Flow = MPTestOperationQC1100Nvme>
  Flow& BindFlow(const std::string& key) {
    auto flow = std::make_unique<Flow>();
    Flow& bound = *flow;
    Adopt(key, std::move(flow));
    return bound;
  }
  // A fresh QC1100 SATA object (or one of a class derived from it) on the
  // SATA disk `number`, as the worker makes one for a flow request.
  template <typename Flow = MPTestOperationQC1100Sata>
  Flow& BindSataFlow(DWORD number) {
    auto flow = std::make_unique<Flow>();
    Flow& bound = *flow;
    AdoptSata(number, std::move(flow));
    return bound;
  }
  // Powers the drive off and on, as the power cycle between two stops of a
  // flow does.
  void PowerCycle(const std::string& key);

  // Adds a fault for the bound drive: a drive fault names it, an open
  // fault without a path fails the next open of its disk, a drop takes it
  // off the bus.
  void ArmFault(nlohmann::json entry);

  std::vector<BYTE> spiImage_ = Pattern(kSpiImageBytes, 0x11);
  std::vector<BYTE> banka1_ = Pattern(kBanka1Bytes, 0x22);
  std::vector<BYTE> bankImage_ = Pattern(kBankImageBytes, 0x33);
  std::vector<BYTE> unlock_ = Pattern(kUnlockBytes, 0x44);
  std::vector<BYTE> config_ = Pattern(kConfigBytes, 0x55);

 private:
  void Adopt(const std::string& key, std::unique_ptr<MPTestOperation> flow);
  void AdoptSata(DWORD number, std::unique_ptr<MPTestOperation> flow);
  void Take(std::unique_ptr<MPTestOperation> flow);

  std::unique_ptr<MPTestOperation> flow_;
};

}  // namespace drive_test
