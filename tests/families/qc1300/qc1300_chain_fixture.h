// The QC1300 chains' package in the test folder ("pkg/": SPI image, banka1,
// bank image, unlock image and the four tables) and their configuration,
// for the tests that run whole chains on the line's drives.
#pragma once

#include <cstddef>
#include <string>

#include "NandFlashConfig.h"
#include "qc1300_fixture.h"
#include "sim/machine.h"

namespace qc1300_test {

class Qc1300ChainTest : public Qc1300Test {
 protected:
  void SetUp() override {
    Qc1300Test::SetUp();
    spi_ = Bytes(spiLength_, 1);
    WriteFile("pkg/QC1300.bin", spi_);
    WriteFile("pkg/banka1_llf.ram", Bytes(0x1000, 2));
    WriteFile("pkg/bank_imem.ram", Bytes(0x600, 3));
    WriteFile("pkg/qc1300A_llf_for_spiwp_unlock.ram", Bytes(0x400, 4));
    for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                              "parser_sequencer_index_table.bin", "seed_table.bin"}) {
      WriteFile(std::string("pkg/") + table, Bytes(0x200, 5));
    }
    WriteProgramFile(L"config.bin", Bytes(0x1000, 6));
    NandFlashConfig::FlashTypeValue = 0x18A25;
  }
  // The fast waits, DL_MODE, the flash vendor (bits 12-15 of 7 pick
  // edition C's Improve chains) and the reboot wait.
  void Configure(bool dlMode, const std::string& vendor = "0x041D2010", int rebootSeconds = 10) {
    LoadConfig({"[TEST_PARAMETER]", "LLF_INIT_WAIT_TIME=1", "LLF_INIT_TIMEOUT=60",
                "LLF_ALL_TIMEOUT=200", "REBOOT_TIMEOUT=" + std::to_string(rebootSeconds),
                dlMode ? "DL_MODE=1" : "DL_MODE=0", "LOW_POWER=0x3", "[FW_SECTION]",
                "0x000_4_FLASHTYPE=0x18A25", "0x004_4_FlashVendorNum=" + vendor,
                "0x00C_4_SYS_BANKMAPPING=0x00000101"});
  }

  // Drive `disk` as shipped, whatever a test before left on it: its NOR
  // the factory's (blank but for the tag at its last word that boots the
  // SPI code), then the machine's power cycle, which boots it. The NOR is
  // left open.
  void Ship(DWORD disk) {
    constexpr DWORD kNorTagAddress = 0xBFC7FFFC;
    constexpr DWORD kShippedNorTag = 0xAA55AA55;
    Bind(disk);
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(0) && Drive().DeviceEraseNor(0) &&
                Drive().DeviceWriteReg(kNorTagAddress, sizeof kShippedNorTag, &kShippedNorTag));
    (void)Drive().DeviceClose();
    sim::Machine::Current().PowerCycle();
  }

  std::size_t spiLength_ = 0x1800;
  std::string spi_;  // the package's SPI image
};

}  // namespace qc1300_test
