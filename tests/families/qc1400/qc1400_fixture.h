// The QC1300 line's fixture on the QC1400 machine, with the bound object
// seen as the QC1400 class (or its edition B) and the helpers the QC1400
// tests share.
#pragma once

#include <string>
#include <vector>

#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "Qc1400/MPTestOperationQC1400SataVb.h"
#include "qc1300_fixture.h"
#include "qc1400_machine.h"

namespace qc1300_test {

class Qc1400Test : public Qc1300Test {
 protected:
  MPTestOperationQC1400Sata& Q() { return dynamic_cast<MPTestOperationQC1400Sata&>(Operation()); }
  MPTestOperationQC1400SataVb& Vb() {
    return dynamic_cast<MPTestOperationQC1400SataVb&>(Operation());
  }
  // Binds a fresh edition-B object, which the program never makes, to
  // `disk`.
  void BindEditionB(DWORD disk) { Bind(disk, std::make_unique<MPTestOperationQC1400SataVb>()); }
  [[nodiscard]] std::string Text() { return platform::ToUtf8(Operation().m_szMessage); }
  // The register word at `address`.
  DWORD Register(DWORD address) {
    DWORD value = 0xDEADBEEF;
    EXPECT_TRUE(Drive().DeviceOpen());
    EXPECT_TRUE(Drive().DeviceReadReg(address, 4, &value));
    (void)Drive().DeviceClose();
    return value;
  }
  // The read-ID controls since the mark: their parameter words.
  [[nodiscard]] std::vector<DWORD> ReadIdParameters() const {
    std::vector<DWORD> parameters;
    for (const AtaCommand& c : AtaCommands()) {
      if (c.command == kAtaVendorControl && (c.features & 0xFF) == 0x50)
        parameters.push_back(c.count);
    }
    return parameters;
  }
};

}  // namespace qc1300_test
