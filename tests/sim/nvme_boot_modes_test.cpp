// What the maker's controller runs after it boots: the ROM code without the
// download tag, the SPI code with the tag and no system on the NAND (or a
// reboot into it), the full firmware otherwise; what each shows of the
// namespace, and how the ROM-reset word, the LLF jobs and the reboots move
// a drive between them. Also the power-on patch register.
#include "nvme_fixture.h"

namespace nvme_test {
namespace {

constexpr DWORD kModeRegister = 0xFF501020;
constexpr DWORD kRomResetWord = 0xA003FFFC;
constexpr ULONGLONG kCapacity = 2000000;  // beyond the LLF information's limit
constexpr ULONGLONG kBootCodeBlocks = 0x10000;

NvmeCommand Vendor(BYTE opcode, BYTE sub, DWORD cdw12 = 0, WORD parameter = 0) {
  return Command(opcode, 0, 0, cdw12, (static_cast<DWORD>(sub) << 16) | parameter);
}

class BootModeTest : public ControllerTest {
 protected:
  std::unique_ptr<Controller> Drive(bool tagged, bool formatted) {
    tagged_ = tagged;
    formatted_ = formatted;
    return Make("QC1100", {}, [](ControllerConfig& config) {
      config.capacityBlocks = kCapacity;
      config.bootsSpiCode = tagged_;
      config.formatted = formatted_;
    });
  }
  ULONGLONG Namespace(Controller& c) {
    std::vector<BYTE> ns(4096);
    EXPECT_TRUE(Admin(c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS, 0, 0, 0, 1), ns).Ok());
    return Le32(ns, 0) | (static_cast<ULONGLONG>(Le32(ns, 4)) << 32);
  }
  DWORD Register(Controller& c, DWORD address) {
    std::vector<BYTE> word(4);
    EXPECT_TRUE(c.ReadMemory(address, word));
    return Le32(word, 0);
  }
  // The mode register's EA bit and the namespace the running code shows.
  std::pair<DWORD, ULONGLONG> Running(Controller& c) {
    return {Register(c, kModeRegister) & 0x08, Namespace(c)};
  }
  // Runs an LLF job to its end.
  void RunJob(Controller& c, BYTE sub, WORD parameter = 0) {
    ASSERT_TRUE(Admin(c, Vendor(0xFC, sub, 0, parameter)).Ok());
    now += 60000;
    std::vector<BYTE> response(512);
    ASSERT_TRUE(Admin(c, Command(0xFA, 128, 0, 0, 0x41u << 16), response).Ok());
    ASSERT_EQ(response[0], 0);
    ASSERT_EQ(response[1], 100);
  }

  static inline bool tagged_ = true;
  static inline bool formatted_ = true;
};

TEST_F(BootModeTest, TheTagAndTheSystemDecideWhatRuns) {
  struct Case {
    bool tagged;
    bool formatted;
    std::pair<DWORD, ULONGLONG> running;
  };
  const Case cases[] = {
      {true, true, {0x08, kCapacity}},         // the full firmware
      {true, false, {0x08, kBootCodeBlocks}},  // the SPI code, EA mode
      {false, true, {0x00, kBootCodeBlocks}},  // the ROM code
      {false, false, {0x00, kBootCodeBlocks}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tagged) + std::to_string(c.formatted));
    auto drive = Drive(c.tagged, c.formatted);
    EXPECT_EQ(Running(*drive), c.running);
  }
}

TEST_F(BootModeTest, TheBootCodeRefusesBlocksPastItsSmallNamespace) {
  auto drive = Drive(true, false);
  std::vector<BYTE> block(512);
  EXPECT_TRUE(
      drive->Execute(Queue::Io, Command(nvme_cmd_read, kBootCodeBlocks - 1, 0, 0, 0, 1), block)
          .Ok());
  EXPECT_EQ(
      drive->Execute(Queue::Io, Command(nvme_cmd_read, kBootCodeBlocks, 0, 0, 0, 1), block).Sc(),
      NVME_SC_LBA_RANGE);
}

TEST_F(BootModeTest, TheRomResetWordSendsTheNextPowerOnToTheRomCode) {
  auto drive = Drive(true, true);
  std::vector<BYTE> zero(4, 0);
  ASSERT_TRUE(drive->WriteMemory(kRomResetWord, zero));
  EXPECT_EQ(Running(*drive), std::make_pair(DWORD{0x08}, kCapacity));  // until the power goes
  drive->PowerCycle();
  EXPECT_EQ(Running(*drive), std::make_pair(DWORD{0}, kBootCodeBlocks));
}

TEST_F(BootModeTest, LlfJobsWriteOrTakeTheSystemTheSpiCodeStarts) {
  struct Case {
    const char* name;
    bool formattedBefore;
    BYTE sub;
    WORD parameter;
    ULONGLONG namespaceAfterPowerCycle;
  };
  const Case cases[] = {
      {"llf all", false, 0x46, 0, kCapacity},
      {"erase", true, 0x42, 1, kBootCodeBlocks},
      {"execute 3: the system block", true, 0x44, 3, kBootCodeBlocks},
      {"execute 5", true, 0x44, 5, kCapacity},
      {"init", false, 0x47, 0xFFFF, kBootCodeBlocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto drive = Drive(true, c.formattedBefore);
    RunJob(*drive, c.sub, c.parameter);
    drive->PowerCycle();
    EXPECT_EQ(Namespace(*drive), c.namespaceAfterPowerCycle);
  }
}

TEST_F(BootModeTest, RebootsGoToTheCodeTheyName) {
  struct Case {
    WORD before;  // the reboot that starts the code the row begins in
    WORD target;
    bool accepted;
    std::pair<DWORD, ULONGLONG> running;
  };
  const Case cases[] = {
      {2, 0, true, {0x00, kBootCodeBlocks}},  // ROM code
      {2, 1, true, {0x08, kBootCodeBlocks}},  // SPI code, even with a system on the NAND
      {0, 2, true, {0x08, kCapacity}},        // as the tag and the NAND say
      // No code of that number: refused, and what ran goes on running.
      {0, 3, false, {0x00, kBootCodeBlocks}},
      {2, 0x100, true, {0x00, kBootCodeBlocks}},  // the target is the parameter's low byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto drive = Drive(true, true);
    ASSERT_TRUE(Admin(*drive, Vendor(0xFC, 0x01, 0, c.before)).Ok());
    const NvmeCompletion completion = Admin(*drive, Vendor(0xFC, 0x01, 0, c.target));
    EXPECT_EQ(completion.Ok(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(completion.Sc(), NVME_SC_INVALID_FIELD);
    }
    EXPECT_EQ(Running(*drive), c.running);
  }
}

// The erase's mode names what goes: the whole NAND (1) takes the system and
// the host's data, the user data (0) only the host's data; the controller
// refuses a mode it does not know and starts no job.
TEST_F(BootModeTest, TheEraseTakesWhatItsModeNames) {
  struct Case {
    WORD mode;
    bool accepted;
    ULONGLONG namespaceAfterPowerCycle;
    bool hostDataKept;
  };
  const Case cases[] = {
      {1, true, kBootCodeBlocks, false},
      {0, true, kCapacity, false},
      {2, false, kCapacity, true},
      {0x101, true, kBootCodeBlocks, false},  // the mode is the parameter's low byte
  };
  std::vector<BYTE> written(512);
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<BYTE>(i * 7 + i / 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto drive = Drive(true, true);
    ASSERT_TRUE(drive->Execute(Queue::Io, Command(nvme_cmd_write, 5, 0, 0, 0, 1), written).Ok());
    if (c.accepted) {
      RunJob(*drive, 0x42, c.mode);
    } else {
      const NvmeCompletion refused = Admin(*drive, Vendor(0xFC, 0x42, 0, c.mode));
      EXPECT_EQ(refused.Sc(), NVME_SC_INVALID_FIELD);
      now += 60000;
      std::vector<BYTE> response(512);
      ASSERT_TRUE(Admin(*drive, Command(0xFA, 128, 0, 0, 0x41u << 16), response).Ok());
      EXPECT_NE(response[1], 100);  // no job ran
    }
    std::vector<BYTE> block(512);
    ASSERT_TRUE(drive->Execute(Queue::Io, Command(nvme_cmd_read, 5, 0, 0, 0, 1), block).Ok());
    EXPECT_EQ(block == written, c.hostDataKept);
    drive->PowerCycle();
    EXPECT_EQ(Namespace(*drive), c.namespaceAfterPowerCycle);
  }
}

TEST_F(BootModeTest, WhatRunsAndTheSystemLastAsTheirStateSays) {
  const auto folder = TempFolder("boot");
  {
    auto drive = Make("QC1100", folder, [](ControllerConfig& config) {
      config.capacityBlocks = kCapacity;
      config.formatted = false;
    });
    ASSERT_TRUE(Admin(*drive, Vendor(0xFC, 0x01, 0, 0)).Ok());  // into the ROM code
    RunJob(*drive, 0x46);
  }
  // Another process meets the drive still in its ROM code, with the system
  // written; the power cycle starts the full firmware.
  auto again = Make("QC1100", folder, [](ControllerConfig& config) {
    config.capacityBlocks = kCapacity;
    config.formatted = false;
  });
  EXPECT_EQ(Running(*again), std::make_pair(DWORD{0}, kBootCodeBlocks));
  again->PowerCycle();
  EXPECT_EQ(Running(*again), std::make_pair(DWORD{0x08}, kCapacity));
}

TEST_F(BootModeTest, ThePowerOnPatchBitIsSetAtEveryPowerOn) {
  auto drive = Drive(true, true);
  EXPECT_EQ(Register(*drive, 0xFF601840), 0x20000011u);
  std::vector<BYTE> cleared{0x11, 0, 0, 0};
  ASSERT_TRUE(drive->WriteMemory(0xFF601840, cleared));
  EXPECT_EQ(Register(*drive, 0xFF601840), 0x11u);
  drive->PowerCycle();
  EXPECT_EQ(Register(*drive, 0xFF601840), 0x20000011u);
}

// The firmware lays its system block into RAM at power-on. A new drive's
// state folder holds no RAM yet: its first load must keep what the power-on
// laid, for this process and for the next.
TEST_F(ControllerTest, ANewDrivesSystemBlockSurvivesTheFirstLoadOfItsStateFolder) {
  constexpr DWORD kSystemBlock = 0xA80F1000;  // the DRAM-less QC1200's
  constexpr DWORD kBlockBytes = 512;
  const auto folder = TempFolder("new-drive-sblk");
  // The system block as the program reads it: 16 blocks through the vendor
  // read.
  const auto systemBlock = [this](Controller& c) {
    std::vector<BYTE> all;
    for (DWORD i = 0; i < 16; ++i) {
      std::vector<BYTE> block(kBlockBytes, 0xEE);
      EXPECT_TRUE(
          Admin(c, Command(0xFA, kBlockBytes / 4, 0, kSystemBlock + i * kBlockBytes, 0x00010001),
                block)
              .Ok());
      all.insert(all.end(), block.begin(), block.end());
    }
    return all;
  };
  // Four channels of two CEs: banks numbered across the channels first.
  std::vector<BYTE> mapping(64, 0xFF);
  for (BYTE ce = 0; ce < 2; ++ce) {
    for (BYTE channel = 0; channel < 4; ++channel)
      mapping[channel * 8 + ce] = static_cast<BYTE>(ce * 4 + channel);
  }
  auto first = Make("QC1200", folder);
  auto second = Make("QC1200", folder);  // another process, later
  for (Controller* c : {first.get(), second.get()}) {
    SCOPED_TRACE(c == first.get() ? "first" : "second");
    const std::vector<BYTE> block = systemBlock(*c);
    EXPECT_EQ(Le32(block, 0xC78), 0x2010u);      // flash vendor: R74B
    EXPECT_EQ(Le32(block, 0xC70), 4095u);        // the last LBA of 4096 blocks
    EXPECT_EQ(Le32(block, 0xC50), 0x02000204u);  // 2 planes, 2 CEs, 4 channels
    EXPECT_EQ(std::vector<BYTE>(block.begin() + 0x790, block.begin() + 0x7D0), mapping);
  }
}

}  // namespace
}  // namespace nvme_test
