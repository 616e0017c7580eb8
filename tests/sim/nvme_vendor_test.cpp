/*
 * Exercises the simulated NVMe controller's vendor admin commands through the shared fixture. Make
 * builds a controller for a named model. Admin sends one command with an optional data buffer, and
 * now is a fixture clock that the tests advance by hand to drive timed jobs. Vendor packs a
 * sub-command and a parameter into one argument. Each result is checked through the completion
 * status and through direct ReadMemory and WriteMemory calls, which see the same state. Most cases
 * use QC1200, while eFuse, OTP and persistence use QC1100 and QC1500.
 */
#include "nvme_fixture.h"

namespace nvme_test {
namespace {

// QC1200 address of the LLF job record, read here without a vendor command. Byte 0 is 1 while a
// job runs, byte 1 is its percent done, and bytes 2-3 hold a little-endian result code.
constexpr DWORD kQc1200Response = 0xAFF03850;
// QC1200 address of the flash-ID table. It is read as one 512-byte sector with an 8-byte entry per
// chip enable at (channel * 8 + CE) * 8, so channel 3, CE 1 starts at byte 200.
constexpr DWORD kQc1200FlashIds = 0xAFF03860;

// Puts the sub-command in bits 16-23 and the parameter in bits 0-15 of Command's fifth argument,
// and passes the length in 4-byte units. For example, Vendor(0xFA, 0x01, 0xBFC7FE00, 1, 512) sends
// 128 and 0x00010001.
NvmeCommand Vendor(BYTE opcode, BYTE sub, DWORD cdw12 = 0, WORD parameter = 0,
                   DWORD dataBytes = 0) {
  return Command(opcode, dataBytes / 4, 0, cdw12, (static_cast<DWORD>(sub) << 16) | parameter);
}

TEST_F(ControllerTest, ForeignControllerRefusesEveryVendorOpcode) {
  auto c = Make("foreign");
  std::vector<BYTE> data(512);
  // A foreign model must refuse each of these opcodes with generic status type 0, whatever the
  // sub-command, address or length.
  for (BYTE opcode : {BYTE{0xFA}, BYTE{0xFB}, BYTE{0xFC}, BYTE{0xC0}, BYTE{0xC1}, BYTE{0xC2}}) {
    const auto done = Admin(*c, Vendor(opcode, 0x00, 0xFF501098, 4, 4), data);
    EXPECT_EQ(done.Sct(), 0) << int(opcode);
    EXPECT_EQ(done.Sc(), NVME_SC_INVALID_OPCODE) << int(opcode);
  }
  std::vector<BYTE> word(4);
  // The refusal covers direct memory access too, not only the admin path.
  EXPECT_FALSE(c->ReadMemory(0xFF501098, word));
}

TEST_F(ControllerTest, RegistersThroughVendorReadAndWrite) {
  auto c = Make("QC1200");
  std::vector<BYTE> data(8, 0xEE);
  ASSERT_TRUE(
      Admin(*c, Vendor(0xFA, 0x00, 0xFF501098, 8, 8), data).Ok());  // chip, then the next word
  EXPECT_EQ(Le32(data, 0), 0x12000001u);
  std::vector<BYTE> value{0x78, 0x56, 0x34, 0x12};
  // A vendor write must read back unchanged through ReadMemory, so both paths share one register
  // state.
  ASSERT_TRUE(Admin(*c, Vendor(0xFB, 0x00, 0xFF501020, 4, 4), value).Ok());
  std::vector<BYTE> back(4);
  ASSERT_TRUE(c->ReadMemory(0xFF501020, back));
  EXPECT_EQ(back, value);
  // Read-only chip register keeps its value; unmapped addresses are refused.
  ASSERT_TRUE(c->WriteMemory(0xFF501098, value));
  ASSERT_TRUE(c->ReadMemory(0xFF501098, back));
  EXPECT_EQ(Le32(back, 0), 0x12000001u);
  EXPECT_EQ(Admin(*c, Vendor(0xFA, 0x00, 0x40000000, 4, 4), back).Sc(), NVME_SC_INVALID_FIELD);
  EXPECT_EQ(Admin(*c, Vendor(0xFA, 0x77, 0, 4, 4), back).Sc(),
            NVME_SC_INVALID_FIELD);  // unknown sub-command
}

TEST_F(ControllerTest, MdioRegisterAnswersReadRequests) {
  auto c = Make("QC1200");
  std::vector<BYTE> word(4);
  // The first write carries 55 in the low half with selector 0x3B3 above it. The second, with bit
  // 31 set, asks for a read. The model must answer at once, with bit 31 cleared and 55 in the low
  // 16 bits.
  PutLe32(word, 0, 0xCC000000u | (0x3B3u << 16) | 55);
  ASSERT_TRUE(c->WriteMemory(0xFF50100C, word));
  PutLe32(word, 0, 0x80000000u | (0x3B3u << 16));
  ASSERT_TRUE(c->WriteMemory(0xFF50100C, word));
  ASSERT_TRUE(c->ReadMemory(0xFF50100C, word));
  EXPECT_EQ(Le32(word, 0) & 0x80000000u, 0u);
  EXPECT_EQ(Le32(word, 0) & 0xFFFF, 55u);
}

TEST_F(ControllerTest, NorViewsBlockWritesEraseAndLock) {
  auto c = Make("QC1200");
  std::vector<BYTE> sector(512);
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x01, 0xBFC7FE00, 1, 512), sector).Ok());
  EXPECT_EQ(Le32(sector, 508), 0xAA55AA55u);  // download tag of a drive that boots its SPI code
  // Offset 480 of the sector at 0xBFC7FE00 is 0xBFC7FFE0. The same NOR word is expected at
  // 0xA003FFE0 and later at 0x8003FFE0.
  PutLe32(sector, 480, 0x12345678);
  ASSERT_TRUE(Admin(*c, Vendor(0xFB, 0x01, 0xBFC7FE00, 1, 512), sector).Ok());
  std::vector<BYTE> word(4);
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x00, 0xA003FFE0, 4, 4), word).Ok());  // the SPI code's view
  EXPECT_EQ(Le32(word, 0), 0x12345678u);

  // Sub-command 0x05 sets the lock from its parameter. While locked, both sector writes and erases
  // (0x02, NOR offset in cdw12) are refused; parameter 0 releases the lock.
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x05, 0, 255)).Ok());  // lock
  EXPECT_EQ(Admin(*c, Vendor(0xFB, 0x01, 0xBFC7FE00, 1, 512), sector).Sc(), NVME_SC_INVALID_FIELD);
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x02, 0x3F000)).Sc(), NVME_SC_INVALID_FIELD);
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x05, 0, 0)).Ok());  // unlock
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x02, 0x3F100)).Sc(),
            NVME_SC_INVALID_FIELD);  // not a sector start
  // Erasing from 0x3F000 covers offset 0x3FFE0, the word patched above.
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x02, 0x3F000)).Ok());
  ASSERT_TRUE(c->ReadMemory(0x8003FFE0, word));  // the full firmware's view
  EXPECT_EQ(Le32(word, 0), 0xFFFFFFFFu);
}

TEST_F(ControllerTest, FirmwareModeAndRebootToRomCode) {
  auto c = Make("QC1200");
  DWORD away = 0;
  // The handler records the delay it receives, so a reboot request shows up without a real wait.
  c->SetRebootHandler([&away](DWORD ms) { away = ms; });
  // Sub-command 0x04 stores the mode from its parameter and 0x03 returns it in dw0. Entering mode
  // 1 sets bit 3 of 0xFF501020, and the reboot (0x01) clears both.
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x04, 0, 1)).Ok());
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x03)).dw0, 1u);  // LLF mode
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x04, 0, 7)).Sc(), NVME_SC_INVALID_FIELD);
  std::vector<BYTE> mode(4);
  ASSERT_TRUE(c->ReadMemory(0xFF501020, mode));
  EXPECT_EQ(mode[0] & 0x08, 0x08);  // running the SPI code
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x01, 0, 0)).Ok());
  EXPECT_GT(away, 0u);
  ASSERT_TRUE(c->ReadMemory(0xFF501020, mode));
  EXPECT_EQ(mode[0] & 0x08, 0);                      // ROM code now
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x03)).dw0, 0u);  // mode is volatile
}

TEST_F(ControllerTest, LlfJobProgressesOnTheClockAndFillsTheFlashIds) {
  auto c = Make("QC1200");
  // LLF init lasts 3000 ms of fixture time by default. Status sub-command 0x41 reports 1 and 50
  // percent at 1500 ms, then 0, 100 and a zero code at 3000 ms.
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x47, 0, 0xFFFF)).Ok());            // LLF init
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x46)).Sc(), NVME_SC_CMD_SEQ_ERROR);  // one job at a time
  std::vector<BYTE> response(512);
  now += 1500;
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x41, 0, 0, 512), response).Ok());
  EXPECT_EQ(response[0], 1);   // running
  EXPECT_EQ(response[1], 50);  // half of 3 s
  now += 1500;
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x41, 0, 0, 512), response).Ok());
  EXPECT_EQ(response[0], 0);
  EXPECT_EQ(response[1], 100);
  EXPECT_EQ(response[2] | (response[3] << 8), 0);

  // A finished job frees the controller for the next one. Fitted chip enables then answer 0x2C in
  // their entry's first byte, and unfitted ones stay zero.
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x50, 0, 0xFFFF)).Ok());  // read flash IDs
  now += 1000;
  std::vector<BYTE> ids(512);
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x01, kQc1200FlashIds, 1, 512), ids).Ok());
  EXPECT_EQ(ids[0], 0x2C);                // channel 0, CE 0
  EXPECT_EQ(ids[(3 * 8 + 1) * 8], 0x2C);  // channel 3, CE 1
  EXPECT_EQ(ids[(4 * 8 + 0) * 8], 0x00);  // channel 4 is not fitted
  EXPECT_EQ(ids[(0 * 8 + 2) * 8], 0x00);  // CE 2 is not fitted
}

TEST_F(ControllerTest, LlfJobsRunAsLongAsTheModelSays) {
  // The third argument of Make adjusts the model before it is built. Here llfJobMs overrides even
  // the LLF-all job's own length.
  auto c = Make("QC1200", {}, [](ControllerConfig& config) { config.llfJobMs = 100; });
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x46)).Ok());  // an LLF all, of 20 s of its own
  std::vector<BYTE> response(512);
  // Progress follows elapsed time over the job length: 99 of 100 ms gives 99, as 1500 of 3000 gave
  // 50.
  now += 99;
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x41, 0, 0, 512), response).Ok());
  EXPECT_EQ(response[0], 1);  // running
  EXPECT_EQ(response[1], 99);
  now += 1;
  ASSERT_TRUE(Admin(*c, Vendor(0xFA, 0x41, 0, 0, 512), response).Ok());
  EXPECT_EQ(response[0], 0);
  EXPECT_EQ(response[1], 100);
}

TEST_F(ControllerTest, LlfFaultsFailWithACodeOrNeverFinish) {
  auto c = Make("QC1200");
  // FailWithCode leaves its code in bytes 2-3 of the record. The failed job must also end, because
  // a second job is accepted afterwards.
  c->SetLlfFault({sim::nvme::LlfFault::Kind::FailWithCode, 0x0123});
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x46)).Ok());
  now += 60000;
  std::vector<BYTE> record(4);
  ASSERT_TRUE(c->ReadMemory(kQc1200Response, record));
  EXPECT_EQ(record[2] | (record[3] << 8), 0x0123);

  c->SetLlfFault({sim::nvme::LlfFault::Kind::NeverFinish, 0});
  ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x42, 0, 1)).Ok());
  now += 3600000;
  ASSERT_TRUE(c->ReadMemory(kQc1200Response, record));
  EXPECT_EQ(record[0], 1);
  EXPECT_LT(record[1], 100);
}

TEST_F(ControllerTest, NandReadWriteEraseAndBadBlocks) {
  auto c = Make("QC1200", {}, [](ControllerConfig& config) {
    config.nand.badBlocks = {{1, 0, 0, 7}};
  });
  // Channel is packed from bit 5 and CE from bit 2 into the last argument; 1 << 5 gives 32.
  const DWORD position = (1 << 5) | (0 << 2) | 0;  // channel 1, CE 0, die 0
  std::vector<BYTE> page(1024, 0x3C);
  // Opcode 0xFB with sub-command 0x80 and parameter 2 writes a 1024-byte page at the row in cdw12.
  // Parameter 1 with 0xFC erases a block, and 0xFA reads.
  ASSERT_TRUE(Admin(*c, Command(0xFB, 256, 0, 0x0002, 0x00800002, 0, position), page)
                  .Ok());  // block 0, row 2
  std::vector<BYTE> back(1024);
  ASSERT_TRUE(Admin(*c, Command(0xFA, 256, 0, 0x0002, 0x00800002, 0, position), back).Ok());
  EXPECT_EQ(back, page);
  ASSERT_TRUE(Admin(*c, Command(0xFC, 1, 0, 0, 0x00800001, 0, position)).Ok());  // erase block 0
  ASSERT_TRUE(Admin(*c, Command(0xFA, 256, 0, 0x0002, 0x00800002, 0, position), back).Ok());
  EXPECT_EQ(back, std::vector<BYTE>(1024, 0xFF));
  // Row 7 * 256 = 1792 lies in the configured bad block, so the read fails with status type 2 and
  // READ_ERROR.
  const auto bad = Admin(*c, Command(0xFA, 256, 0, 7 * 256, 0x00800002, 0, position), back);
  EXPECT_EQ(bad.Sct(), 2);
  EXPECT_EQ(bad.Sc(), NVME_SC_READ_ERROR);
  // Channel 7 (7 << 5) is refused as an invalid field.
  EXPECT_EQ(Admin(*c, Command(0xFA, 256, 0, 0, 0x00800002, 0, 7 << 5), back).Sc(),
            NVME_SC_INVALID_FIELD);
}

TEST_F(ControllerTest, EfuseProgramsThroughItsRegistersOnQc1100) {
  auto c = Make("QC1100");
  std::vector<BYTE> word(4);
  PutLe32(word, 0, 0xA1B2C3D4);
  ASSERT_TRUE(c->WriteMemory(0xFF50114C, word));
  // Bits 2-6 hold index * 4. Low bits 0x03 program the word at 0xFF50114C, and 0x01 reads one byte
  // into bits 16-23. Indexes 4-7 return the bytes low first; for example, i = 1 writes 0x3E15.
  PutLe32(word, 0, ((4 * 4) & 0x7C) | 0x3E03);  // program index 4
  ASSERT_TRUE(c->WriteMemory(0xFF501144, word));
  DWORD value = 0;
  for (DWORD i = 0; i < 4; ++i) {
    PutLe32(word, 0, (((4 + i) * 4) & 0x7C) | 0x3E01);
    ASSERT_TRUE(c->WriteMemory(0xFF501144, word));
    ASSERT_TRUE(c->ReadMemory(0xFF501144, word));
    value |= ((Le32(word, 0) >> 16) & 0xFF) << (8 * i);
  }
  EXPECT_EQ(value, 0xA1B2C3D4u);
}

TEST_F(ControllerTest, OtpReadsAndProgramsBitsOnQc1500) {
  auto c = Make("QC1500");
  auto write = [&](DWORD address, DWORD value) {
    std::vector<BYTE> w(4);
    PutLe32(w, 0, value);
    ASSERT_TRUE(c->WriteMemory(address, w));
  };
  // Uses EXPECT instead of ASSERT because gtest's ASSERT macros work only in functions returning
  // void, and this lambda returns the word.
  auto read = [&](DWORD address) {
    std::vector<BYTE> w(4);
    EXPECT_TRUE(c->ReadMemory(address, w));
    return Le32(w, 0);
  };
  // Both setup writes must precede the check that bit 3 of 0xFF50160C is set before the OTP window
  // is used.
  write(0xFF50103C, 0x40400000);
  write(0xFF501588, 7);
  ASSERT_EQ(read(0xFF50160C) & 0x8, 0x8u);
  write(0xFF501604, 0x05 | (0 << 8) | (8 << 20));  // read 8 bits at 0
  EXPECT_EQ(read(0xFF501608), 0xFFu);              // unprogrammed
  write(0xFF501600, 0xA5);
  // Command 0x13 programs the data at 0xFF501600, at bit offset 16 (bits 8-19) with width 8 (from
  // bit 20). Command 0x05 reads back from the same place.
  write(0xFF501604, 0x13 | (16 << 8) | (8 << 20));
  write(0xFF501604, 0x05 | (16 << 8) | (8 << 20));
  EXPECT_EQ(read(0xFF501608), 0xA5u);
}

// A new controller on the folder is the next host process: the drive kept
// its power, so RAM holds too; a power cycle takes RAM only.
TEST_F(ControllerTest, NorEfuseAndProtectionPersistAcrossControllers) {
  const auto folder = TempFolder("nor");
  {
    auto c = Make("QC1100", folder);
    std::vector<BYTE> sector(512, 0x42);
    ASSERT_TRUE(Admin(*c, Vendor(0xFB, 0x01, 0xBFC40000, 1, 512), sector).Ok());
    std::vector<BYTE> word(4);
    PutLe32(word, 0, 0x0000BEEF);
    ASSERT_TRUE(c->WriteMemory(0xFF50114C, word));
    PutLe32(word, 0, 0x3E03);
    ASSERT_TRUE(c->WriteMemory(0xFF501144, word));
    // word still holds 0x3E03, which becomes the RAM value checked after reopening.
    ASSERT_TRUE(c->WriteMemory(0x80100000, word));
    // Sub-command 0x16 turns protection on, and 0x18 reports it as 1 in dw0, even after a power
    // cycle.
    ASSERT_TRUE(Admin(*c, Vendor(0xFC, 0x16)).Ok());
    ASSERT_TRUE(c->Save());
  }
  auto c = Make("QC1100", folder);
  std::vector<BYTE> sector(512);
  ASSERT_TRUE(c->ReadMemory(0xBFC40000, sector));
  EXPECT_EQ(sector, std::vector<BYTE>(512, 0x42));
  std::vector<BYTE> word(4);
  PutLe32(word, 0, 0x3E01);
  ASSERT_TRUE(c->WriteMemory(0xFF501144, word));
  ASSERT_TRUE(c->ReadMemory(0xFF501144, word));
  EXPECT_EQ((Le32(word, 0) >> 16) & 0xFF, 0xEFu);
  ASSERT_TRUE(c->ReadMemory(0x80100000, word));
  EXPECT_EQ(Le32(word, 0), 0x3E03u);
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x18)).dw0, 1u);

  c->PowerCycle();
  ASSERT_TRUE(c->ReadMemory(0x80100000, word));
  EXPECT_EQ(Le32(word, 0), 0u);
  ASSERT_TRUE(c->ReadMemory(0xBFC40000, sector));
  EXPECT_EQ(sector, std::vector<BYTE>(512, 0x42));
  EXPECT_EQ(Admin(*c, Vendor(0xFC, 0x18)).dw0, 1u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nvme_test
