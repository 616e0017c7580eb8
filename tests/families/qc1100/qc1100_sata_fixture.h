// The QC1100 SATA drives' fixture: the flow fixture with the drive's SPI
// settings sector read and set through the drive itself (the SATA models
// have no memory view of their own), the step texts a flow logged, and the
// download tag put back after a test that reset the drive to its ROM code.
#pragma once

#include <string>
#include <vector>

#include "ByteFields.h"
#include "flow_fixture.h"
#include "step_texts.h"

namespace drive_test {

struct SataLink {
  const char* name;
  DWORD disk;
};
inline constexpr SataLink kSataLinks[] = {{"AhciPort", kQc1100SataDisk},
                                          {"UsbSataBridge", kQc1100UsbDisk}};

inline constexpr DWORD kDownloadTag = 0xAA55AA55;  // bytes 55 AA 55 AA

class Qc1100SataTest : public FlowTest {
 protected:
  static std::string Text(const MPTestOperation& operation) {
    return platform::ToUtf8(operation.m_szMessage);
  }
  // The 512-byte settings sector as the drive's SPI window shows it.
  std::vector<BYTE> SettingsSector();
  // Sets the word at `offset` of the settings sector (flash type 0x1E0,
  // mapping 0x1EC, download tag 0x1FC) on the bound drive.
  void SetSettingsWord(std::size_t offset, DWORD value);
  static DWORD WordAt(const std::vector<BYTE>& block, std::size_t offset) {
    return FieldAt<DWORD>(block.data(), static_cast<int>(offset));
  }
  // The flash type word a download's settings step leaves on the disk: the
  // chains without the download check it. Each test that needs it writes
  // it, so that none depends on the cases run before it.
  void LeaveFlashType(DWORD disk);
  // The step texts the flow logged, in order.
  static std::vector<std::string> StepTexts() { return test_support::ShownTexts(Lines()); }
  // "-- Step NN -- " + each text, numbered from `first`.
  static std::vector<std::string> Numbered(int first, const std::vector<std::string>& texts) {
    return test_support::NumberedSteps(first, texts);
  }
};

}  // namespace drive_test
