// The QC1500 line's flows on its drives across their power cycles: a drive
// in full firmware to LLF mode (state 1), then the normal chain with
// DL_MODE (system block destroyed, tag cleared to state 3, SPI code and its
// settings to state 4, the LLF part); without DL_MODE on a part known only
// by its padded ID, the OTP settings before the LLF part, and nothing the
// second time; a failed OTP write stopping the flow.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <algorithm>

#include "DeviceState.h"
#include "DriveMark.h"
#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "otp_registers.h"
#include "qc1500_fixture.h"
#include "sim/machine.h"

namespace qc1500_test {
namespace {

using drive_test::ControllerOf;
using drive_test::FlowPosts;
using drive_test::WordAt;
using test_support::SettingsOtp;

constexpr DWORD kSettingsBlock = 0xBFC7FE00;
// The drive's part, by its flash ID, as the lookup keeps the flag for it.
constexpr char kPartId[] = "2c c3 08 32 ea 30 00 00";

class FlowsTest : public Qc1500Test {
 protected:
  template <typename Flow = MPTestOperationQC1500Nvme>
  BOOL Start(const std::string& key, int state) {
    Flow& flow = Bind<Flow>(key);
    flow_ = &flow;
    return flow.StartOperationWithoutBridge(state);
  }
  MPTestOperationQC1500Nvme& Flow() { return *flow_; }

  // A support list that knows the drive's part only by its ID shifted one
  // byte.
  void WritePaddedSupportList() {
    WriteIni("pkg/nand_support_list.ini",
             {"[VendorList]", "Micron", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8",
              "[Micron]", "SHIFTED=c3,08,32,ea;MICRON;shifted part;1;"});
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
  }

 private:
  MPTestOperationQC1500Nvme* flow_ = nullptr;
};

TEST_F(FlowsTest, AFullFirmwareDriveGoesThroughLlfModeToTheLlf) {
  ConfigureLine({"DL_MODE=1"});
  SetBoot(kFullDrive, true, true);
  // Stage 1, full firmware: the mode patch, state 1.
  ASSERT_EQ(Start(kFullDrive, DEVICE_STATE_IDLE), 1);
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"state 1"});
  EXPECT_EQ(Text(Flow()), "-- Step 00 -- Switch To Llf Mode  ->   Pass");
  EXPECT_EQ(Word(kFullDrive, 0xFF501020), 0xE8u);
  EXPECT_TRUE(Logged("MPTestOperationQC1500Nvme::SwitchToLlfMode -> [DUT 0] PatchValue = 0xE8\n"));
  // The mode tests of the flow's start, then the patch read and written.
  EXPECT_EQ(RegisterRequests(VendorCommands()),
            (std::vector<std::string>{"r ff501018", "r ff501020", "r ff501020", "w ff501020"}));
  PowerCycle(kFullDrive);

  // Stage 2, the SPI code (LLF mode kept): the system block goes, the
  // loader, LLF mode and the tag cleared: state 3.
  EXPECT_EQ(Word(kFullDrive, 0xFF501020), 0xE8u);
  Mark();
  ASSERT_EQ(Start(kFullDrive, DEVICE_STATE_LLF_MODE_SET), 1);
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"state 3"});
  EXPECT_EQ(Text(Flow()), "-- Step 03 -- Clear DL Tag and setting in SPI  -> Pass");
  EXPECT_EQ(Memory(0x80100000, 0x38000),
            std::vector<BYTE>(lineBanka1_.begin(), lineBanka1_.begin() + 0x38000));
  EXPECT_EQ(Memory(0x80220000, 0x2000),
            std::vector<BYTE>(lineBanka1_.begin() + 0x38000, lineBanka1_.end()));
  for (const DWORD cleared : {0xA003FFFCu, 0xA003FFE0u, 0xA003FFE4u, 0xA003FFF0u}) {
    EXPECT_EQ(Word(kFullDrive, cleared), 0u) << std::hex << cleared;
  }
  {
    // The system block is destroyed after its parameter word; the banka1
    // goes in 4 KiB commands.
    const auto commands = VendorCommands();
    std::size_t destroy = commands.size();
    std::size_t parameter = commands.size();
    int units = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const VendorCommand& c = commands[i];
      if (c.opcode == 0xFB && c.sub == 0 && c.cdw12 == 0xA0122040 && parameter == commands.size())
        parameter = i;
      if (c.opcode == 0xFC && c.sub == 0x44 && (c.parameter & 0xFF) == 3) destroy = i;
      if (c.opcode == 0xFB && c.sub == 1 && c.cdw12 >= 0x80100000 && c.cdw12 < 0x80222000) {
        EXPECT_EQ(c.parameter, 8u);
        ++units;
      }
    }
    EXPECT_LT(parameter, destroy);
    EXPECT_NE(destroy, commands.size());
    EXPECT_EQ(units, 0x3A000 / 4096);
  }
  PowerCycle(kFullDrive);

  // Stage 3, the ROM code: the SPI code and its tagged settings: state 4.
  ASSERT_EQ(Start(kFullDrive, DEVICE_STATE_ROM_RESET_DONE), 1);
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"state 4"});
  EXPECT_EQ(Text(Flow()), "-- Step 01 -- Set Flash Type  -> Pass");
  EXPECT_EQ(Memory(0xBFC40000, static_cast<DWORD>(lineSpi_.size())), lineSpi_);
  const std::vector<BYTE> settings = Memory(kSettingsBlock, 512);
  EXPECT_EQ(WordAt(settings, 0x1E0), kFlashType);
  EXPECT_EQ(WordAt(settings, 0x1E4), kBankMapping);
  EXPECT_EQ(WordAt(settings, 0x1F0), Flow().GenNewRomConfigValue());
  EXPECT_EQ(WordAt(settings, 0x1FC), 0xAA55AA55u);
  PowerCycle(kFullDrive);

  // Stage 4, the SPI code: the LLF part.
  ASSERT_EQ(Start(kFullDrive, DEVICE_STATE_SPI_DONE), 1);
  EXPECT_EQ(FlowPosts(TakePosts()), (std::vector<std::string>{"finished 0 1", "state 0"}));
  EXPECT_EQ(Text(Flow()), "-- Step 05 -- Do LLF  -> Pass");
  EXPECT_EQ(Flow().m_nLowPower, -27);
  std::vector<BYTE> bank = lineBank_;
  bank.resize(0x2000, 0);
  EXPECT_EQ(Memory(0xACFD4000, 0x2000), bank);
  const std::vector<BYTE> config = Memory(0xAC003520, 0x800);
  EXPECT_EQ(std::memcmp(config.data() + 64, Flow().m_szSerialNum, 24), 0);
  EXPECT_EQ(std::memcmp(config.data() + 104, Flow().m_worldWideName, 8), 0);
  EXPECT_EQ(WordAt(config, 1896), 0x5A5AA5A5u);
  EXPECT_EQ(WordAt(config, 1924), 0xCC33CC33u);
  // The OTP is no business of a DL_MODE flow.
  EXPECT_EQ(Otp(kFullDrive), std::vector<BYTE>(128, 0xFF));
  PowerCycle(kFullDrive);
  // The LLF took the drive out of LLF mode: it runs its full firmware.
  EXPECT_EQ(Word(kFullDrive, 0xFF501020), 0x08u);
}

TEST_F(FlowsTest, APaddedPartGetsItsOtpSettingsOnceBeforeTheLlf) {
  ConfigureLine({"DL_MODE=0", "PROGRAM_EFUSE=1"});
  WritePaddedSupportList();
  SetOtp(kSpiDrive, {});
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second run" : "first run");
    SetBoot(kSpiDrive, true, false);
    auto& detect = Bind(kSpiDrive);
    CString note;
    FlashDetectPending = 1;
    ASSERT_EQ(detect.AutoDetectFlashType(&note), 1);
    EXPECT_EQ(detect.m_bOtpUpdatePadding, 1);
    EXPECT_EQ(KeptPadding(), std::optional<DWORD>(1));
    EXPECT_EQ(KeptPaddingFlashId(), std::optional<std::string>(kPartId));
    EXPECT_TRUE(
        Logged("MPTestOperationQC1500Nvme::GetFlashIndexList -> [DUT 0] Get flash "
               "support, OTP update padding\n"));
    // The request keeps the drive's LLF information, its serial number
    // with it; the chain runs on the object of the next request: the flag
    // comes from the registry.
    KeepSerial(detect.m_pSsd->m_szSerialNumber);
    auto& flow = Bind(kSpiDrive);
    ASSERT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1);
    EXPECT_EQ(FlowPosts(TakePosts()), (std::vector<std::string>{"finished 0 1", "state 0"}));
    EXPECT_EQ(Text(flow), "-- Step 05 -- Do LLF  -> Pass");
    EXPECT_EQ(flow.m_bOtpUpdatePadding, 0);
    // The registry keeps the flag until the shell ends the flow.
    EXPECT_EQ(KeptPadding(), std::optional<DWORD>(1));
    EXPECT_EQ(Otp(kSpiDrive), SettingsOtp(kFlashType, kBankMapping, flow.GenNewRomConfigValue()));
    const auto requests = RegisterRequests(VendorCommands());
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "w ff501600"), second ? 0 : 16);
    EXPECT_EQ(Logged("MPTestOperationQC1500Nvme::WriteSettingToOtp -> [DUT 0] OTP info ready\n"),
              second);
  }
  SetBoot(kSpiDrive, true, false);
}

TEST_F(FlowsTest, AFailedOtpWriteStopsTheFlowBeforeTheLlf) {
  ConfigureLine({"DL_MODE=0", "PROGRAM_EFUSE=1"});
  KeepPadding(1);
  auto& flow = Bind(kDeadDrive);
  KeepSerial(flow.m_pSsd->m_szSerialNumber);
  EXPECT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 0);
  EXPECT_EQ(Text(flow), "-- Step 00 -- Set Flash Type  -> Fail");
  EXPECT_EQ(FlowPosts(TakePosts()), (std::vector<std::string>{"finished 0 0", "flow fail"}));
  // The settings are still due: the flag stays for the flow's next run.
  EXPECT_EQ(KeptPadding(), std::optional<DWORD>(1));
  for (const VendorCommand& c : VendorCommands()) {
    EXPECT_FALSE(c.opcode == 0xFB && c.sub == 1) << std::hex << c.cdw12;  // no loader sent
    EXPECT_FALSE(c.opcode == 0xFC && c.sub == 0x46);                      // no LLF
  }
}

// What the LLF part reads of the kept flag: the drive it runs on, the flag,
// the serial number and the flash ID kept with it.
struct KeptFlagCase {
  const char* name;
  const char* drive;
  bool efuse;
  std::optional<DWORD> kept;
  const char* serial;   // the serial number kept; nullptr: the drive's own
  const char* flashId;  // the flash ID kept; nullptr: none
  bool idUnread;        // the drive refuses its read-ID command
  int result;
  const char* text;  // the flow's last text
  bool written;      // the OTP holds the settings after it
};

constexpr char kLlfPassAfterOtpStep[] = "-- Step 05 -- Do LLF  -> Pass";
constexpr char kLlfPassAlone[] = "-- Step 04 -- Do LLF  -> Pass";
constexpr char kNotThisDrive[] =
    "-- Step 00 -- Set Flash Type  -> Fail  --  OTP setting not detected for this device";
constexpr char kIdUnread[] = "-- Step 00 -- Set Flash Type  -> Fail  --  Get flash id fail";

// The LLF part decides by the flag the registry keeps, whatever the object
// holds, and only with PROGRAM_EFUSE. The serial number the LLF information
// keeps binds the flag to its drive; a serial number of another drive
// leaves it that drive's. Where no serial number tells the drives apart,
// the OTP step reads the drive's flash ID again: the flag holds on the part
// it was kept for; another part, a flag kept for no flash ID, or an ID that
// cannot be read fail the step, and nothing goes into the OTP.
TEST_F(FlowsTest, TheLlfPartWritesTheOtpByTheKeptFlag) {
  const KeptFlagCase cases[] = {
      {"kept, fresh object", kSpiDrive, true, 1, nullptr, kPartId, false, 1, kLlfPassAfterOtpStep,
       true},
      {"kept clear, object left set", kSpiDrive, true, 0, nullptr, kPartId, false, 1, kLlfPassAlone,
       false},
      {"absent, object left set", kSpiDrive, true, std::nullopt, nullptr, nullptr, false, 1,
       kLlfPassAlone, false},
      {"kept, no PROGRAM_EFUSE", kSpiDrive, false, 1, nullptr, kPartId, false, 1, kLlfPassAlone,
       false},
      {"kept for another drive", kSpiDrive, true, 1, "QC1500_q15Full", kPartId, false, 0,
       kNotThisDrive, false},
      // A flag of another drive that owes the OTP nothing holds where the
      // part is the same.
      {"kept clear for another drive of the part", kSpiDrive, true, 0, "QC1500_q15Full", kPartId,
       false, 1, kLlfPassAfterOtpStep, false},
      {"kept, no serial number kept", kSpiDrive, true, 1, "", kPartId, false, 1,
       kLlfPassAfterOtpStep, true},
      {"no serial number, kept for the part", kBlankDrive, true, 1, nullptr, kPartId, false, 1,
       kLlfPassAfterOtpStep, true},
      {"no serial number, kept for another part", kBlankDrive, true, 1, nullptr,
       "98 3c 98 b3 76 72 00 00", false, 0, kNotThisDrive, false},
      {"no serial number, kept for no flash id", kBlankDrive, true, 1, nullptr, nullptr, false, 0,
       kNotThisDrive, false},
      {"no serial number, kept clear for the part", kBlankDrive, true, 0, nullptr, kPartId, false,
       1, kLlfPassAfterOtpStep, false},
      {"no serial number, kept clear for another part", kBlankDrive, true, 0, nullptr,
       "98 3c 98 b3 76 72 00 00", false, 0, kNotThisDrive, false},
      {"no serial number, nothing kept", kBlankDrive, true, std::nullopt, nullptr, nullptr, false,
       1, kLlfPassAlone, false},
      {"no serial number, flash id unread", kBlankDrive, true, 1, nullptr, kPartId, true, 0,
       kIdUnread, false},
      {"QC1700, no serial number, kept for the part", kQc1700BlankDrive, true, 1, nullptr, kPartId,
       false, 1, kLlfPassAfterOtpStep, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    ClearRegistry();
    if (each.kept) KeepPadding(*each.kept);
    if (each.flashId != nullptr) KeepPaddingFlashId(each.flashId);
    ConfigureLine({"DL_MODE=0", each.efuse ? "PROGRAM_EFUSE=1" : "PROGRAM_EFUSE=0"});
    const bool qc1700 = std::string(each.drive) == kQc1700BlankDrive;
    SetOtp(each.drive, {});
    SetBoot(each.drive, true, false, qc1700 ? kQc1700Response : kQc1500Response);
    MPTestOperationQC1500Nvme& flow =
        qc1700 ? Bind<MPTestOperationQC1700Nvme>(each.drive) : Bind(each.drive);
    // The worker keeps the serial number as the identify data give it,
    // padded with blanks.
    const std::string padded = flow.m_pSsd->m_szSerialNumber;
    const std::string own = padded.substr(0, padded.find_last_not_of(' ') + 1);
    KeepSerial(each.serial != nullptr ? each.serial : padded);
    flow.m_bOtpUpdatePadding = 1 - (each.kept ? static_cast<int>(*each.kept) : 0);
    if (each.idUnread) {
      AddFault({{"kind", "nvme_status"}, {"nvme_opcode", "0xFC"}, {"sct", 0}, {"sc", 2}});
    }
    Mark();
    EXPECT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), each.result);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(flow), each.text);
    EXPECT_EQ(Otp(each.drive),
              each.written ? SettingsOtp(kFlashType, kBankMapping, flow.GenNewRomConfigValue())
                           : std::vector<BYTE>(128, 0xFF));
    const std::string kept = each.serial != nullptr ? each.serial : own;
    const bool ownDrive = !kept.empty() && kept == own;
    const bool otherDrive = !kept.empty() && !own.empty() && kept != own;
    std::string note =
        "MPTestOperationQC1500Nvme::RestoreOtpUpdatePadding -> [DUT 0] OTP update padding kept "
        "for serial ";
    note += kept;
    note += ", not ";
    note += own;
    note += "\n";
    EXPECT_EQ(Logged(note), each.kept == 1u && !ownDrive);
    // The flash ID is read again only where the serial number binds nothing
    // and the flag is not another drive's settings.
    const auto commands = VendorCommands();
    const bool readsId = std::any_of(commands.begin(), commands.end(), [](const VendorCommand& c) {
      return c.opcode == 0xFC && c.sub == 0x50;
    });
    EXPECT_EQ(readsId, each.efuse && each.flashId != nullptr && !ownDrive &&
                           !(otherDrive && each.kept == 1u));
    // No flow that fails sends its loader.
    if (each.result == 0) {
      for (const VendorCommand& c : commands) {
        EXPECT_FALSE(c.opcode == 0xFB && c.sub == 1) << std::hex << c.cdw12;
      }
    }
  }
  SetBoot(kSpiDrive, true, false);
  SetBoot(kBlankDrive, true, false);
  SetBoot(kQc1700BlankDrive, true, false, kQc1700Response);
}

// The flag is the drive's own: a drive keeps none of it while another
// drive's flow waits, whose flag and flash ID stay as they were; once no
// work waits, the drive's own replaces what another drive left.
TEST_F(FlowsTest, AFlagIsKeptOnlyWhereNoOtherDrivesWorkWaits) {
  MPTestOperationQC1500Nvme& flow = Bind(kSpiDrive);
  const std::wstring otherMark = L"QRX OTHER\tOTHER0000000001\tPCI\\VEN_1FAB&DEV_4C22\\9";
  for (const DWORD pending : {3u, 0u}) {
    SCOPED_TRACE(pending);
    ClearRegistry();
    {
      RegistryOp registry(HKEY_CURRENT_USER);
      ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
      ASSERT_TRUE(registry.Write(L"DeviceState", pending));
      ASSERT_TRUE(registry.Write(kUpdatedDriveMarkValue, otherMark.c_str()));
    }
    KeepPadding(1);
    KeepPaddingFlashId(kPartId);
    flow.UndecideOtpUpdatePadding();
    EXPECT_EQ(KeptPadding(), pending != 0 ? std::optional<DWORD>(1) : std::optional<DWORD>(0));
    EXPECT_EQ(KeptPaddingFlashId(),
              pending != 0 ? std::optional<std::string>(kPartId) : std::optional<std::string>(""));
    CString mark;
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
    ASSERT_TRUE(registry.Read(kUpdatedDriveMarkValue, &mark));
    EXPECT_EQ(mark, pending != 0 ? CString(otherMark.c_str()) : MarkOf(*flow.m_pSsd).Text());
  }
}

}  // namespace
}  // namespace qc1500_test
