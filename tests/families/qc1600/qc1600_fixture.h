// The QC1600 and QC1800 steps on the drives of their machine, through the
// QC1300 line's fixture: the bound object as its class, the drive's memory
// and registers, and the failure words a failed LLF leaves.
#pragma once

#include <string>
#include <vector>

#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"
#include "qc1300_fixture.h"
#include "qc1600_machine.h"

namespace qc1600_test {

class Qc1600Test : public qc1300_test::Qc1300Test {
 protected:
  MPTestOperationQC1600Sata& Qc1600() {
    return dynamic_cast<MPTestOperationQC1600Sata&>(Operation());
  }
  MPTestOperationQC1800Sata& Qc1800() {
    return dynamic_cast<MPTestOperationQC1800Sata&>(Operation());
  }
  std::string Text() { return qc1300_test::Narrow(CString(Operation().m_szMessage)); }
  // 32-bit registers (or memory words) of the bound drive.
  DWORD Register(DWORD address);
  void SetRegister(DWORD address, DWORD value);
  void WriteBlocks(DWORD address, const std::vector<BYTE>& data);
  // The vendor commands `opcode` (0xFA read, 0xFB write, 0xFC control) the
  // drive received since the mark, good ones only.
  int GoodVendorCommands(DWORD opcode) const;
  // The good writes into the SPI settings sector (ROM or EA view) since the
  // mark.
  int SectorWrites() const;
};

}  // namespace qc1600_test
