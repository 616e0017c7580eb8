// The QC1300 line's fixture on the QC1400 machine, with the bound object
// seen as the QC1400 class (or its edition B) and the helpers the QC1400
// tests share.
#pragma once

#include <string>
#include <vector>

#include "NandFlashConfig.h"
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
  // The configuration the detection fills in, with the part list that
  // knows the machine's Micron part (its second row: the first is another
  // part) and its timing row; the log cleared.
  void LoadDetectionConfig() {
    LoadConfig({"[TEST_PARAMETER]",
                "REBOOT_TIMEOUT=10",
                "LLF_INIT_WAIT_TIME=1",
                "LLF_INIT_TIMEOUT=60",
                "LLF_ALL_TIMEOUT=200",
                "FLASH_TYPE=0",
                "MAPPING_VALUE=0",
                "FLASH_VENDOR=",
                "FLASH_INFO=",
                "[FW_SECTION]",
                "0x000_4_FLASHTYPE=0",
                "0x004_4_FlashVendorNum=0",
                "0x009_1_CHNum=0",
                "0x00A_1_CENum=0",
                "0x00B_1_BankNum=0",
                "0x00C_4_SYS_BANKMAPPING=0",
                "0x010_4_FC_DIE_MAPPING_CE0=0",
                "0x014_4_FC_DIE_MAPPING_CE1=0",
                "0x018_4_FC_DIE_MAPPING_CE2=0",
                "0x01C_4_FC_DIE_MAPPING_CE3=0"});
    WriteIni("pkg/nand_support_list.ini",
             {"[VendorList]", "Micron", "[PropertyName]", "NandID", "MID", "FlashVendorNumNew",
              "FlashTypeNew", "MLC/TLC/3D", "[Micron]",
              "B27B=2c,c4,08;MICRON;0x041D2011;0x00018A26;4DQ;",
              "B47R=2c,c3,08,32,ea,30;MICRON;0x041D2010;0x00018A25;3DT;"});
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    WriteIni("pkg/timing_driving.ini",
             {"[VendorList]", "Timing", "[PropertyName]", "FlashVendorNumNew", "TotalDie",
              "LunNumPerCE", "Capacity", "[Timing]", "R0=0x041D2010;3;1;240;"});
    ASSERT_TRUE(NandFlashConfig::ReadTimeDrivePropertyFromIni(L"T:\\pkg\\timing_driving.ini"));
    platform::debug::ClearCaptured();
  }
  static std::string Fw(const char* key) {
    return NandFlashConfig::ConfigIni.GetValue("FW_SECTION", key);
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
