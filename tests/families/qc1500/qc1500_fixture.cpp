/*
 * Helpers for the QC1500 tests, all working on the simulated drives and the test's files and
 * registry. SetUp runs the base fixture's setup, writes the package files and config.bin, loads
 * the default line settings, then sets the flash type value. The OTP helpers replace a
 * controller's OTP bytes, or read them back through its registers. SetBoot runs jobs on a drive
 * and then power-cycles it. The Keep and Kept helpers write and read values under the tool's
 * HKEY_CURRENT_USER key.
 */
#include "qc1500_fixture.h"

#include <cstdio>

#include "DeviceState.h"
#include "General.h"
#include "NandFlashConfig.h"
#include "RegistryOp.h"
#include "otp_registers.h"
#include "platform/text.h"
#include "sim/nvme/controller.h"

namespace qc1500_test {

using drive_test::ControllerOf;

// Keeps only sub-command 0 with opcode 0xFA or 0xFB, printed as "r" or "w" plus cdw12 in eight hex
// digits. For example, 0xFA with cdw12 0xFF501608 gives "r ff501608". Every other command is
// skipped, so tests can count register traffic alone.
std::vector<std::string> RegisterRequests(const std::vector<VendorCommand>& commands) {
  std::vector<std::string> requests;
  for (const VendorCommand& c : commands) {
    if (c.sub != 0x00 || (c.opcode != 0xFA && c.opcode != 0xFB)) continue;
    // The longest text is "w " plus eight digits plus the terminator, 11 bytes, so 32 always fits.
    char text[32];
    std::snprintf(text, sizeof(text), "%s %08x", c.opcode == 0xFA ? "r" : "w", c.cdw12);
    requests.emplace_back(text);
  }
  return requests;
}

std::string Text(const MPTestOperation& operation) {
  return platform::ToUtf8(operation.m_szMessage);
}

void Qc1500Test::SetUp() {
  FlowTest::SetUp();
  WritePackage();
  ConfigureLine({});
  NandFlashConfig::FlashTypeValue = kFlashType;
}

void Qc1500Test::WritePackage() {
  auto write = [this](const std::string& name, const std::vector<BYTE>& bytes) {
    WriteFile("pkg/" + name, std::string(bytes.begin(), bytes.end()));
  };
  // Both line images get the same SPI bytes.
  write("QC1500.bin", lineSpi_);
  write("QC1700.bin", lineSpi_);
  write("banka1_llf.ram", lineBanka1_);
  write("bank_imem.ram", lineBank_);
  for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                            "parser_sequencer_index_table.bin", "seed_table.bin"}) {
    write(table, drive_test::Pattern(512, 0x66));
  }
  CString folder;
  CGeneral::GetExeDir(folder);
  // config.bin goes next to the executable, not under pkg/.
  ASSERT_TRUE(CGeneral::WriteBufferToFile(folder + L"config.bin", lineConfig_.data(),
                                          static_cast<DWORD>(lineConfig_.size())));
}

void Qc1500Test::ConfigureLine(const std::vector<std::string>& parameters) {
  std::vector<std::string> lines{"[TEST_PARAMETER]",     "LLF_INIT_WAIT_TIME=1",
                                 "LLF_INIT_TIMEOUT=60",  "LLF_ALL_TIMEOUT=200",
                                 "LLF_ALL_WAIT_TIME=10", "REBOOT_TIMEOUT=10"};
  // Extra parameters go after the defaults and before [FW_SECTION], so they fall under
  // [TEST_PARAMETER].
  lines.insert(lines.end(), parameters.begin(), parameters.end());
  lines.insert(lines.end(), {"[FW_SECTION]", "0x000_1_SmartInfo=1",
                             "0x010_4_SYS_BANKMAPPING=" + std::to_string(kBankMapping)});
  LoadConfig(lines);
}

void Qc1500Test::SetOtp(const std::string& key, const std::vector<BYTE>& bytes) {
  ControllerOf(key).ReplaceOtp(bytes);
}

std::vector<BYTE> Qc1500Test::Otp(const std::string& key) {
  // Reads through the register path, so the result is what the drive's OTP logic returns.
  return test_support::ReadOtpThroughRegisters(ControllerOf(key));
}

void Qc1500Test::SetBoot(const std::string& key, bool tagged, bool formatted, DWORD response) {
  sim::nvme::Controller& drive = ControllerOf(key);
  const std::vector<BYTE> tag =
      tagged ? std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA} : std::vector<BYTE>{0, 0, 0, 0};
  // The four tag bytes, or zeros, go at 0xBFC7FFFC before any job runs.
  ASSERT_TRUE(drive.WriteMemory(0xBFC7FFFC, tag));
  // An LLF writes the system (and ends LLF mode), an erase of the whole
  // NAND (mode 1) takes it.
  for (const DWORD job : formatted ? std::vector<DWORD>{0x46u << 16}
                                   : std::vector<DWORD>{0x46u << 16, 0x42u << 16 | 1}) {
    sim::nvme::NvmeCommand command;
    command.opcode = 0xFC;
    command.cdw13 = job;
    ASSERT_TRUE(drive.Execute(sim::nvme::Queue::Admin, command, {}).Ok());
    std::vector<BYTE> record(4);
    // Polls once a second for up to 100 seconds. A job is done when byte 0 of the response reads 0
    // and byte 1 reads 100.
    for (int wait = 0; wait < 100; ++wait) {
      Sleep(1000);
      ASSERT_TRUE(drive.ReadMemory(response, record));
      if (record[0] == 0 && record[1] == 100) break;
    }
    // If the loop ran out without a done record, this fails the test.
    ASSERT_EQ(record[1], 100);
  }
  // The power cycle comes after all jobs, so the drive starts from the state they left.
  drive.PowerCycle();
}

DWORD Qc1500Test::Word(const std::string& key, DWORD address) {
  std::vector<BYTE> bytes(4);
  EXPECT_TRUE(ControllerOf(key).ReadMemory(address, bytes));
  return drive_test::WordAt(bytes, 0);
}

void Qc1500Test::KeepPadding(DWORD flag) {
  // Each Keep helper fails the test if the key cannot be opened or the value cannot be written.
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
  ASSERT_TRUE(registry.Write(kOtpUpdatePaddingValue, flag));
}

void Qc1500Test::KeepSerial(const std::string& serial) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
  ASSERT_TRUE(registry.Write(L"SerialNum", platform::FromUtf8(serial).c_str()));
}

void Qc1500Test::KeepPaddingFlashId(const std::string& id) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
  ASSERT_TRUE(registry.Write(kOtpUpdatePaddingFlashIdValue, platform::FromUtf8(id).c_str()));
}

std::optional<std::string> Qc1500Test::KeptPaddingFlashId() {
  RegistryOp registry(HKEY_CURRENT_USER);
  CString id;
  if (!registry.OpenKey(kFlashwrightRegistryKey) ||
      !registry.Read(kOtpUpdatePaddingFlashIdValue, &id)) {
    // A key or value that is missing, or cannot be read, gives nullopt rather than an empty
    // string.
    return std::nullopt;
  }
  return platform::ToUtf8(id.GetString());
}

std::optional<DWORD> Qc1500Test::KeptPadding() {
  RegistryOp registry(HKEY_CURRENT_USER);
  DWORD flag = 0;
  if (!registry.OpenKey(kFlashwrightRegistryKey) || !registry.Read(kOtpUpdatePaddingValue, &flag)) {
    // Here too, a missing key or value gives nullopt, so a test can tell it apart from a stored 0.
    return std::nullopt;
  }
  return flag;
}

}  // namespace qc1500_test
