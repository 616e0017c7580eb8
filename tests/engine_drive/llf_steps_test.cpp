// The LLF steps on a QC1100 drive through the facade: the progress record's
// classes, the pause and the polls of each step on the machine clock, the
// bank image of the LLF, the errors with their texts and the response file,
// the failed commands, and the system block's destruction.
#include <algorithm>
#include <cstring>

#include "DriveSession.h"
#include "drive_fixture.h"
#include "fast_clock.h"
#include "sim/faults.h"

namespace drive_test {
namespace {

using engine_test::EngineTest;
using nlohmann::json;

std::vector<VendorCommand> Reads(const std::vector<VendorCommand>& commands) {
  std::vector<VendorCommand> reads;
  std::copy_if(commands.begin(), commands.end(), std::back_inserter(reads), IsLlfResponseRead);
  return reads;
}

// The time of the first command of `sub` (a control command).
ULONGLONG SentAt(const std::vector<VendorCommand>& commands, DWORD sub) {
  for (const VendorCommand& command : commands) {
    if (IsControl(command, sub)) return command.ms;
  }
  ADD_FAILURE() << "no control command " << sub;
  return 0;
}

// The stamp of the command just before the control command `sub`: the
// drive answered it before the control command reached the drive.
ULONGLONG StampBefore(const std::vector<VendorCommand>& commands, DWORD sub) {
  for (std::size_t i = 1; i < commands.size(); ++i) {
    if (IsControl(commands[i], sub)) return commands[i - 1].ms;
  }
  ADD_FAILURE() << "no command before control command " << sub;
  return 0;
}

json LlfError(const char* code) { return {{"kind", "llf_fault"}, {"error_code", code}}; }

TEST_F(EngineTest, CheckFwProgressTellsDoneErrorAndRunning) {
  struct Case {
    BYTE record[4];
    int expected;
    const char* line;
  };
  const Case cases[] = {
      {{0, 100, 0, 0}, 0, "[FW_INFO] -> [DUT 0] Runing [100 / 100]\n"},
      {{0, 99, 0, 0}, 2, "[FW_INFO] -> [DUT 0] Runing [99 / 100]\n"},
      {{1, 100, 0, 0}, 2, "[FW_INFO] -> [DUT 0] Runing [100 / 100]\n"},
      {{1, 40, 0, 0}, 2, "[FW_INFO] -> [DUT 0] Runing [40 / 100]\n"},
      // An error code wins even over a finished record.
      {{0, 100, 0x02, 0x01}, 1, "[FW_INFO] -> [DUT 0] ErrorCode: 0x0102\n"},
      {{1, 50, 0x00, 0x0B}, 1, "[FW_INFO] -> [DUT 0] ErrorCode: 0x0b00\n"},
  };
  const auto operation = NewOperation();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    platform::debug::ClearCaptured();
    EXPECT_EQ(operation->CheckFwProgress(c.record, 4), c.expected);
    EXPECT_TRUE(Logged(c.line));
  }
  EXPECT_EQ(operation->CheckFwProgress(nullptr, 512), 1);
}

TEST_F(DriveTest, LlfInitPausesItsWaitThenPollsTheResponse) {
  BindNvme(kEaDrive);
  ASSERT_EQ(Operation().LlfInit(30000, 60000), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Llf Init -> Pass");
  const auto commands = VendorCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_TRUE(IsControl(commands.front(), 0x47));
  EXPECT_EQ(commands.front().parameter, 0xFFFFu);  // 255, 255
  // The 3 s job ended during the 30 s wait: one read after it and a poll interval.
  const auto reads = Reads(commands);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_GE(reads[0].ms - commands.front().ms, 32000u);
  EXPECT_TRUE(Logged("MPTestOperation::LlfInit -> [DUT 0] waitTime: 30000, timeout: 60000\n"));
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
  EXPECT_EQ(posts[1].message, WM_STEP_END);
}

struct PollCase {
  const char* name;
  BOOL (*run)(MPTestOperation&);
  DWORD command;       // the LLF control sub-command the step sends
  std::size_t reads;   // response reads before the time-out
  ULONGLONG firstGap;  // at least this long from the command to the first read
  const wchar_t* text;
};

TEST_F(DriveTest, LlfStepsTimeOutAfterTheirRoundsTwoSecondsApart) {
  // Rounds and jobs that run out are counted here, never timed from above.
  const test_support::FastClock fast(1000.0);
  const PollCase cases[] = {
      {"init", [](MPTestOperation& o) { return o.LlfInit(30000, 60000); }, 0x47, 30, 32000,
       L"-- Step 00 -- Llf Init -> Timeout"},
      // The erase waits a fixed minute whatever LLF_ALL_TIMEOUT says.
      {"erase", [](MPTestOperation& o) { return o.EraseNandFlash(1); }, 0x42, 30, 2000,
       L"-- Step 00 -- Erase nand flash  -> Timeout"},
      {"llf", [](MPTestOperation& o) { return o.DoLlf(); }, 0x46, 100, 2000,
       L"-- Step 00 -- Do LLF  -> Timeout"},
  };
  WriteFile("pkg/nvme_bank_dram_pm.ram", std::string(600, 'b'));
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadConfig({"[TEST_PARAMETER]", "LLF_ALL_TIMEOUT=200", "[FW_SECTION]", "0x000_1_SmartInfo=1"});
    BindNvme(kEaDrive);
    UseQc1100Addresses();
    AddFault({{"kind", "llf_fault"}, {"never_finish", true}});
    EXPECT_EQ(c.run(Operation()), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), c.text);
    const auto commands = VendorCommands();
    const auto reads = Reads(commands);
    ASSERT_EQ(reads.size(), c.reads);
    EXPECT_GE(reads.front().ms - SentAt(commands, c.command), c.firstGap);
    for (std::size_t i = 1; i < reads.size(); ++i) EXPECT_GE(reads[i].ms - reads[i - 1].ms, 2000u);
    sim::Machine::Current().GetFaults().Clear();
    Sleep(30000);  // the job the fault held runs out
  }
}

TEST_F(DriveTest, LlfInitWithoutAWaitPollsTimeoutOverTheInterval) {
  // Rounds and jobs that run out are counted here, never timed from above.
  const test_support::FastClock fast(1000.0);
  LoadConfig({"[TEST_PARAMETER]", "LLF_INIT_TIMEOUT=5", "[FW_SECTION]", "0x000_1_SmartInfo=1"});
  BindNvme(kEaDrive);
  AddFault({{"kind", "llf_fault"}, {"never_finish", true}});
  EXPECT_EQ(Operation().LlfInit(0, Operation().m_nLlfInitTimeout), 0);
  EXPECT_EQ(Reads(VendorCommands()).size(), 2u);  // 5000 / 2000
  sim::Machine::Current().GetFaults().Clear();
  Sleep(30000);
}

struct ErrorCase {
  const char* name;
  BOOL (*run)(MPTestOperation&);
  const char* code;
  const wchar_t* text;
  const char* caption;
};

TEST_F(DriveTest, AnLlfErrorShowsItsCodeAndKeepsTheResponse) {
  const ErrorCase cases[] = {
      {"init", [](MPTestOperation& o) { return o.LlfInit(0, 60000); }, "0x0B00",
       L"-- Step 00 -- Llf Init -> Fail  --  Technical error. ErrorCode: 0x0b00",
       "LLF init get error, resp data:"},
      {"init, unknown code", [](MPTestOperation& o) { return o.LlfInit(0, 60000); }, "0x1234",
       L"-- Step 00 -- Llf Init -> Fail  --  Unknow error(0x1234)",
       "LLF init get error, resp data:"},
      {"llf", [](MPTestOperation& o) { return o.DoLlf(); }, "0x0900",
       L"-- Step 00 -- Do LLF  -> Fail  --  Config: Wrong code size. ErrorCode: 0x0900",
       "Do llf get error, resp data:"},
      // The erase shows the code's two bytes, high byte first.
      {"erase", [](MPTestOperation& o) { return o.EraseNandFlash(1); }, "0x0B00",
       L"-- Step 00 -- Erase nand flash  -> Fail  --  Error Code: 0x0b00",
       "Erase nand falsh get error, resp data:"},
  };
  WriteFile("pkg/nvme_bank_dram_pm.ram", std::string(600, 'b'));
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveProgramFiles(L"Dut0_LlfResp.dat");
    BindNvme(kEaDrive);
    UseQc1100Addresses();
    AddFault(LlfError(c.code));
    EXPECT_EQ(c.run(Operation()), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), c.text);
    const std::vector<BYTE> response = ProgramFile(L"Dut0_LlfResp.dat");
    ASSERT_EQ(response.size(), 512u);
    EXPECT_EQ(response[0], 0);   // finished
    EXPECT_EQ(response[1], 50);  // half way
    const DWORD code = std::stoul(c.code, nullptr, 16);
    EXPECT_EQ(response[2] | (response[3] << 8), code);
    EXPECT_TRUE(Logged(std::string("[FW_INFO] ->  [DUT 0] ") + c.caption + "\r\n"));
    char row[80];
    std::snprintf(row, sizeof row, "[FW_INFO] ->  [DUT 0] 0000\t 00 32 %02x %02x", code & 0xFF,
                  code >> 8);
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.rfind(row, 0) == 0; }));
    sim::Machine::Current().GetFaults().Clear();
  }
}

struct CommandFault {
  const char* name;
  BOOL (*run)(MPTestOperation&);
  json fault;
  const wchar_t* text;
};

TEST_F(DriveTest, AFailedLlfCommandEndsItsStepWithItsText) {
  // Rounds and jobs that run out are counted here, never timed from above.
  const test_support::FastClock fast(1000.0);
  const CommandFault cases[] = {
      {"llf mode", [](MPTestOperation& o) { return o.SwitchToLlfMode(); }, Refused("0xFC"),
       L"-- Step 00 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
      {"init", [](MPTestOperation& o) { return o.LlfInit(0, 60000); }, Refused("0xFC"),
       L"-- Step 00 -- Llf Init -> Llf init fail"},
      {"init response", [](MPTestOperation& o) { return o.LlfInit(0, 60000); }, Refused("0xFA"),
       L"-- Step 00 -- Llf Init -> Llf get response fail"},
      {"erase", [](MPTestOperation& o) { return o.EraseNandFlash(1); }, Refused("0xFC"),
       L"-- Step 00 -- Erase nand flash  -> Erase nand fail"},
      {"erase response", [](MPTestOperation& o) { return o.EraseNandFlash(1); }, Refused("0xFA"),
       L"-- Step 00 -- Erase nand flash  -> Llf get response fail"},
      {"llf all", [](MPTestOperation& o) { return o.DoLlf(); }, Refused("0xFC"),
       L"-- Step 00 -- Do LLF  -> Llf all fail"},
      // Two pieces written and read back; the third read is the first poll.
      {"llf response", [](MPTestOperation& o) { return o.DoLlf(); }, Refused("0xFA", 3),
       L"-- Step 00 -- Do LLF  -> Llf get response fail"},
      {"bank image write", [](MPTestOperation& o) { return o.DoLlf(); }, Refused("0xFB", 2),
       L"-- Step 00 -- Do LLF  -> Write block(0x00100200) fail"},
      {"bank image read", [](MPTestOperation& o) { return o.DoLlf(); }, Refused("0xFA", 1),
       L"-- Step 00 -- Do LLF  -> Read block(0x00100000) fail"},
  };
  WriteFile("pkg/nvme_bank_dram_pm.ram", std::string(600, 'b'));
  for (const CommandFault& c : cases) {
    SCOPED_TRACE(c.name);
    BindNvme(kEaDrive);
    UseQc1100Addresses();
    AddFault(c.fault);
    EXPECT_EQ(c.run(Operation()), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), c.text);
    sim::Machine::Current().GetFaults().Clear();
    Sleep(30000);  // a job the failed poll left runs out
  }
}

TEST_F(DriveTest, LlfStepsThatCannotOpenTheDriveSendNothing) {
  const std::pair<BOOL (*)(MPTestOperation&), const wchar_t*> cases[] = {
      {[](MPTestOperation& o) { return o.SwitchToLlfMode(); },
       L"-- Step 00 -- Switch To Llf Mode  ->   Open device fail"},
      {[](MPTestOperation& o) { return o.LlfInit(0, 60000); },
       L"-- Step 00 -- Llf Init -> Open device fail"},
      {[](MPTestOperation& o) { return o.EraseNandFlash(1); },
       L"-- Step 00 -- Erase nand flash  -> Open device fail"},
      {[](MPTestOperation& o) { return o.DoLlf(); }, L"-- Step 00 -- Do LLF  -> Open device fail"},
      {[](MPTestOperation& o) { return o.DestroySblock(); },
       L"-- Step 00 -- Clear system block  -> Open device fail"},
      {[](MPTestOperation& o) { return o.WriteSettingToSip(); },
       L"-- Step 00 -- Set Flash Type  -> Open device fail"},
      {[](MPTestOperation& o) { return o.WriteSettingToEfuse(); },
       L"-- Step 00 -- Set Flash Type  -> Open device fail"},
      {[](MPTestOperation& o) { return o.DownloadSpi(); },
       L"-- Step 00 -- Download Spi  -> Open device fail"},
  };
  WriteFile("pkg/nvme_bank_dram_pm.ram", std::string(600, 'b'));
  WriteFile("pkg/fw.bin", std::string(1000, 's'));
  BindNvme(kEaDrive);
  UseQc1100Addresses();
  Operation().m_strFwFileName = L"fw.bin";
  // A drive that has left the bus cannot be opened.
  Drive().m_devInst = 0;
  for (const auto& [run, text] : cases) {
    SCOPED_TRACE(platform::ToUtf8(text));
    EXPECT_EQ(run(Operation()), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), text);
  }
  EXPECT_TRUE(VendorCommands().empty());
}

TEST_F(DriveTest, DoLlfWritesTheBankImageAndFormatsTheNand) {
  SetBoot(kEaDrive, true, false);
  const std::vector<BYTE> image = Pattern(1000, 5);
  WriteFile("pkg/nvme_bank_dram_pm.ram", std::string(image.begin(), image.end()));
  BindNvme(kEaDrive);
  UseQc1100Addresses();
  ASSERT_EQ(Operation().DoLlf(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Do LLF  -> Pass");
  EXPECT_TRUE(
      Logged("MPTestOperation::DoLlf -> [DUT 0] File path: T:\\pkg\\nvme_bank_dram_pm.ram\n"));
  std::vector<BYTE> padded = image;
  padded.resize(1024, 0);
  EXPECT_EQ(Memory(0x00100000, 1024), padded);
  // Two pieces, each written and read back, then the LLF and its polls.
  const auto commands = VendorCommands();
  std::vector<std::pair<DWORD, DWORD>> pieces;
  for (const VendorCommand& c : commands) {
    if (c.sub == 0x01) pieces.emplace_back(c.opcode, c.cdw12);
  }
  EXPECT_EQ(pieces,
            (std::vector<std::pair<DWORD, DWORD>>{
                {0xFB, 0x00100000}, {0xFA, 0x00100000}, {0xFB, 0x00100200}, {0xFA, 0x00100200}}));
  // A 20 s job polled 2 s apart: its last read finds it done. The trace
  // stamps a request once the drive answered it, and a loaded machine can
  // hold the stamp back by seconds of machine time: the job started after
  // the stamp of the request before the LLF start, not at the start's own.
  const auto reads = Reads(commands);
  ASSERT_FALSE(reads.empty());
  EXPECT_LE(reads.size(), 10u);
  EXPECT_GE(reads.back().ms - StampBefore(commands, 0x46), 20000u);
  // The next power-on starts the full firmware.
  ControllerOf(kEaDrive).PowerCycle();
  int whole = 0;
  ASSERT_EQ(Operation().IsDeviceWholeSystem(&whole), 1);
  EXPECT_EQ(whole, 1);
  SetBoot(kEaDrive, true, false);
}

TEST_F(DriveTest, DoLlfKeepsThePieceThatReadBackDifferent) {
  RemoveProgramFiles(L"ReadBlk_");
  RemoveProgramFiles(L"WriteBlk_");
  const std::vector<BYTE> image(600, 0);
  WriteFile("pkg/nvme_bank_dram_pm.ram", std::string(image.begin(), image.end()));
  BindNvme(kEaDrive);
  UseQc1100Addresses();
  // The chip and strap registers keep their values.
  Operation().m_dwBankImageAddress = 0xFF501000;
  EXPECT_EQ(Operation().DoLlf(), 0);
  EXPECT_EQ(std::wstring(Operation().m_szMessage),
            L"-- Step 00 -- Do LLF  -> Compare block(0xff501000) fail");
  const auto readNames = ProgramFiles(L"ReadBlk_");
  const auto writeNames = ProgramFiles(L"WriteBlk_");
  ASSERT_EQ(readNames.size(), 1u);
  ASSERT_EQ(writeNames.size(), 1u);
  // One local time stamp, year to second, for both.
  EXPECT_EQ(readNames[0].substr(8), writeNames[0].substr(9));
  EXPECT_EQ(readNames[0].size(), std::wstring(L"ReadBlk_20240501120000.dat").size());
  EXPECT_EQ(ProgramFile(writeNames[0]), std::vector<BYTE>(512, 0));
  const std::vector<BYTE> readBack = ProgramFile(readNames[0]);
  ASSERT_EQ(readBack.size(), 512u);
  EXPECT_EQ(readBack[0x18], 0xB0);                         // the strap register at 0xFF501018
  EXPECT_FALSE(IsControl(VendorCommands().back(), 0x46));  // no LLF after it
}

TEST_F(DriveTest, DoLlfWithoutItsBankImage) {
  BindNvme(kEaDrive);
  UseQc1100Addresses();
  Operation().m_strBankImageName = L"missing.ram";
  EXPECT_EQ(Operation().DoLlf(), 0);
  EXPECT_EQ(std::wstring(Operation().m_szMessage),
            L"-- Step 00 -- Do LLF  -> Check file(T:\\pkg\\missing.ram) fail");
  EXPECT_TRUE(VendorCommands().empty());
}

TEST_F(DriveTest, SwitchToLlfModeSetsTheFirmwareModeAndEndsNoStep) {
  BindNvme(kFullDrive);
  ASSERT_EQ(Operation().SwitchToLlfMode(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Switch To Llf Mode  ->   Pass");
  const auto commands = VendorCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(IsControl(commands[0], 0x04));
  EXPECT_EQ(commands[0].parameter, 1u);
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
  ControllerOf(kFullDrive).PowerCycle();
}

TEST_F(DriveTest, DestroySblockSetsTheShiftWordThenDestroysTheSystemBlock) {
  LoadConfig({"[FW_SECTION]", "0x1A0_4_SYS_BANKMAPPING=0x01000000", "0x1A4_4_BlockNumPerLun=1000",
              "0x1A8_4_PageNumPerBlock=768"});
  BindNvme(kFullDrive);
  UseQc1100Addresses();
  Operation().m_dwLlfParamAddress = 0x80120000;
  ASSERT_EQ(Operation().DestroySblock(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Clear system block  -> Pass");
  // Block shift 10, page shift 10 (kind 1 counts every page).
  const std::vector<BYTE> word = Memory(0x80120000, 4);
  EXPECT_EQ(word, (std::vector<BYTE>{0x0A, 0x0A, 0, 0}));
  const auto commands = VendorCommands();
  const auto execute = std::find_if(commands.begin(), commands.end(),
                                    [](const VendorCommand& c) { return IsControl(c, 0x44); });
  ASSERT_NE(execute, commands.end());
  EXPECT_EQ(execute->parameter, 3u);  // (3, 0, 0)
  EXPECT_EQ(execute->cdw12, 0u);
  EXPECT_GE(Reads(commands).front().ms - execute->ms, 1000u);
  EXPECT_TRUE(Logged("MPTestOperation::DestroySblock -> [DUT 0] Destory sblock success\n"));
  // The step shows, then ends.
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
  EXPECT_EQ(posts[1].message, WM_STEP_END);
  // Without its system block the drive boots its SPI code.
  ControllerOf(kFullDrive).PowerCycle();
  int whole = 1;
  ASSERT_EQ(Operation().IsDeviceWholeSystem(&whole), 1);
  EXPECT_EQ(whole, 0);
  SetBoot(kFullDrive, true, true);
}

TEST_F(DriveTest, DestroySblockFailures) {
  // Rounds and jobs that run out are counted here, never timed from above.
  const test_support::FastClock fast(1000.0);
  const struct {
    const char* name;
    DWORD paramAddress;
    json fault;
    const wchar_t* text;
    // The response reads, where the case fixes them, and the last
    // round's line.
    std::size_t reads = 0;
    const char* lastRound = nullptr;
  } cases[] = {
      {"error", 0x80120000, LlfError("0x0B00"), L"Device operation fail"},
      {"never done",
       0x80120000,
       {{"kind", "llf_fault"}, {"never_finish", true}},
       L"Device operation fail",
       100,
       "MPTestOperation::DestroySblock -> [DUT 0] Retry to get resp: 99\n"},
      {"execute refused", 0x80120000, Refused("0xFC"), L"Device operation fail"},
      // The chip register drops what is written to it.
      {"compare", 0xFF501098, nullptr,
       L"-- Step 00 -- Clear system block  -> Compare reg(0xff501098), fail"},
      {"write", 0x80120000, Refused("0xFB"),
       L"-- Step 00 -- Clear system block  -> Write reg(0x80120000) fail"},
      {"read", 0x80120000, Refused("0xFA"),
       L"-- Step 00 -- Clear system block  -> Read reg(0x80120000) fail"},
      // The word's read-back went, the first response read does not: the
      // step fails with the text of a response that never comes, and logs
      // why.
      {"response unread", 0x80120000, Refused("0xFA", 2), L"Device operation fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BindNvme(kFullDrive);
    UseQc1100Addresses();
    Operation().m_dwLlfParamAddress = c.paramAddress;
    if (!c.fault.is_null()) AddFault(c.fault);
    Mark();
    EXPECT_EQ(Operation().DestroySblock(), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), c.text);
    if (c.reads != 0) {
      const auto commands = VendorCommands();
      EXPECT_EQ(static_cast<std::size_t>(
                    std::count_if(commands.begin(), commands.end(), IsLlfResponseRead)),
                c.reads);
      EXPECT_TRUE(Logged(c.lastRound));
    }
    sim::Machine::Current().GetFaults().Clear();
    Sleep(30000);
  }
  EXPECT_TRUE(Logged("MPTestOperation::DestroySblock -> [DUT 0] Llf response fail\n"));
  SetBoot(kFullDrive, true, true);
}

}  // namespace
}  // namespace drive_test
