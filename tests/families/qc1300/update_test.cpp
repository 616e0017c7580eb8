// The QC1300 firmware update: the image with its tables, system block and
// trailer; images refused before any command; the version check; the
// download in 64 KiB pieces with the end call and no activate, and the new
// version after the power cycle.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Crc32.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "qc1300_fixture.h"
#include "sim/machine.h"

namespace qc1300_test {
namespace {

constexpr DWORD kFirmwareBytes = 0x32000;
constexpr DWORD kVersionAt = 0x31FC0;
const char* const kTables[] = {"parser_table.bin", "sequencer_table.bin",
                               "parser_sequencer_index_table.bin", "seed_table.bin"};

DWORD WordAt(const BYTE* at) {
  DWORD value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

class Qc1300Update : public Qc1300Test {
 protected:
  // The package: a firmware of `length` bytes carrying `version` at
  // 0x31FC0 (when it reaches that far) and tables of `tableBytes` each.
  void Package(DWORD length, const std::string& version, DWORD tableBytes = 0x300) {
    firmware_ = Bytes(length, 1);
    if (length >= kVersionAt + 8) firmware_.replace(kVersionAt, 8, version);
    WriteFile("pkg/bank_imem.ram", firmware_);
    int seed = 2;
    for (const char* table : kTables)
      WriteFile(std::string("pkg/") + table, Bytes(tableBytes, seed++));
  }
  std::vector<AtaCommand> Downloads() const {
    std::vector<AtaCommand> downloads;
    for (const AtaCommand& c : AtaCommands()) {
      if (c.command == 0x92) downloads.push_back(c);
    }
    return downloads;
  }
  std::string firmware_;
};

// The image: firmware, tables from L rounded to 1 KiB, each after the one
// before rounded to 512, the system block's image at L + 0x2000, the
// trailer over the image's S = L + 0x4000 bytes.
TEST_F(Qc1300Update, ImageLayoutAndTrailer) {
  Bind(kThreeBankDisk);
  Package(kFirmwareBytes + 0x200, "S1300R11", 0x280);
  for (int i = 0; i < NandFlashConfig::kSblkImageBytes; ++i)
    NandFlashConfig::SblkImage[i] = static_cast<BYTE>(i * 3);
  ASSERT_EQ(Operation().LoadFwBinaryForUpdate(), 1);
  const DWORD length = kFirmwareBytes + 0x200;
  const DWORD size = length + 0x4000;
  EXPECT_EQ(Operation().m_nFwSize, size);
  const BYTE* image = Operation().m_fwBuffer;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), length), firmware_);
  DWORD table = 0x32400;  // L rounded up to 1 KiB
  int seed = 2;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + table), 0x280),
              Bytes(0x280, seed++))
        << i;
    table += 0x400;  // 0x280 rounded up to 512
  }
  EXPECT_EQ(std::memcmp(image + length + 0x2000, NandFlashConfig::SblkImage,
                        NandFlashConfig::kSblkImageBytes),
            0);
  EXPECT_EQ(WordAt(image + size - 12), 0x43524354u);
  EXPECT_EQ(WordAt(image + size - 4), 0x43524354u);
  std::vector<BYTE> unsealed(image, image + size);
  std::memset(unsealed.data() + size - 12, 0, 12);
  EXPECT_EQ(WordAt(image + size - 8),
            Crc32().Calculate(0xFFFFFFFF, unsealed.data(), static_cast<int>(size)));
  EXPECT_EQ(image[size], 0);  // the buffer beyond the image is clear
}

// Refused before any command: a firmware that is not whole 512-byte units
// (the drive would drop its tail and trailer), an image beyond the 2 MiB
// buffer, tables that reach the system block's image.
TEST_F(Qc1300Update, ImagesRefusedBeforeAnyCommand) {
  struct Case {
    const char* name;
    DWORD length;
    DWORD tableBytes;
  };
  const Case cases[] = {{"NotWholeUnits", kFirmwareBytes + 1, 0x200},
                        {"BeyondTheBuffer", 0x200000 - 0x4000 + 0x200, 0x200},
                        {"TablesReachTheSystemBlock", kFirmwareBytes, 0x801}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Bind(kThreeBankDisk);
    Package(each.length, "S1300R11", each.tableBytes);
    Operation().m_nFwSize = 7;
    EXPECT_EQ(Operation().LoadFwBinaryForUpdate(), 0);
    EXPECT_EQ(Operation().m_nFwSize, 7u);
    EXPECT_TRUE(AtaCommands().empty());
  }
}

TEST_F(Qc1300Update, VersionCheck) {
  struct Case {
    const char* file;
    const char* llfVersion;
    const char* revision;
    BOOL accepted;
  };
  const Case cases[] = {
      {"AB12CD99", "", "ab12cd34", 1},          // equal without the last two
      {"abcQ2345", "", "abc12345", 1},          // first three and last four equal
      {"xyz12345", "", "abc12345", 0},          // neither
      {"abc12399", "abc12345", "zzzzzzzz", 1},  // the LLF version goes first
      {"zzzzzz99", "abc12345", "zzzzzz00", 0}, {" S1300R1", "", "s1300r1 ", 1},  // trimmed
  };
  Bind(kThreeBankDisk);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.file);
    std::memcpy(Operation().m_fwBuffer + kVersionAt, each.file, 8);
    std::snprintf(Drive().m_szLlfFwVersion, sizeof Drive().m_szLlfFwVersion, "%s", each.llfVersion);
    std::snprintf(Drive().m_szFwRevision, sizeof Drive().m_szFwRevision, "%s", each.revision);
    EXPECT_EQ(Operation().CheckFwVerForUpdate(), each.accepted);
  }
}

// 0x36000 bytes: three pieces of 0x10000 and one of 0x6000, then the
// call without data; no activate. The drive runs the new version after the
// power cycle.
TEST_F(Qc1300Update, DownloadInPiecesThenTheEndCall) {
  Bind(kThreeBankDisk);
  Package(kFirmwareBytes, "S1300R11");
  ASSERT_EQ(Operation().LoadFwBinaryForUpdate(), 1);
  ASSERT_EQ(Operation().m_nFwSize, 0x36000u);
  Mark();
  ASSERT_EQ(Operation().UpdateFirmware(), 1) << Narrow(CString(Operation().m_szMessage));
  // COUNT 7:0 and LBA 7:0 the blocks, LBA 23:8 the offset in blocks.
  const std::vector<AtaCommand> expected = {{0x92, 3, 0x80, 0x0000, true},
                                            {0x92, 3, 0x80, 0x8000, true},
                                            {0x92, 3, 0x80, 0x10000, true},
                                            {0x92, 3, 0x30, 0x18000, true},
                                            {0x92, 3, 0x00, 0x1B000, true}};
  EXPECT_EQ(Downloads(), expected);
  std::vector<UINT> results;
  for (const auto& post : TakePosts()) {
    if (post.message == WM_UPDATE_FW_RESULT) {
      results.push_back(post.message);
      EXPECT_EQ(post.lParam, 0);
    }
  }
  EXPECT_EQ(results.size(), 1u);
  (void)Drive().DeviceClose();
  sim::Machine::Current().PowerCycle();
  Bind(kThreeBankDisk);
  EXPECT_STREQ(Drive().m_szFwRevision, "S1300R11");
}

// A version of another line never reaches the drive.
TEST_F(Qc1300Update, VersionMismatchSendsNothing) {
  Bind(kChannel0Disk);
  Package(kFirmwareBytes, "XYZ99999");
  ASSERT_EQ(Operation().LoadFwBinaryForUpdate(), 1);
  Mark();
  EXPECT_EQ(Operation().UpdateFirmware(), 0);
  EXPECT_TRUE(AtaCommands().empty());
  bool posted = false;
  for (const auto& post : TakePosts()) {
    if (post.message != WM_UPDATE_FW_RESULT) continue;
    posted = true;
    EXPECT_EQ(post.text, L"Firmware file invalid for this device");
  }
  EXPECT_TRUE(posted);
}

// A refused piece stops the download with its text; a refused end call
// shows that the new firmware did not take.
TEST_F(Qc1300Update, DownloadFaults) {
  struct Case {
    const char* name;
    int nth;
    std::size_t calls;
    const wchar_t* text;
  };
  const Case cases[] = {{"SecondPiece", 2, 2, L"Device operation fail"},
                        {"EndCall", 5, 5, L"Active the new firmware fail"}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Bind(kChannel0Disk);
    Package(kFirmwareBytes, "S1300R10");
    ASSERT_EQ(Operation().LoadFwBinaryForUpdate(), 1);
    Mark();
    AddFault({{"kind", "nvme_status"},
              {"nvme_opcode", each.nth == 5 ? 0x10 : 0x11},
              {"sct", 0},
              {"sc", 2},
              {"nth", each.nth == 5 ? 1 : each.nth}});
    EXPECT_EQ(Operation().UpdateFirmware(), 0);
    EXPECT_EQ(Downloads().size(), each.calls);
    bool posted = false;
    for (const auto& post : TakePosts()) {
      if (post.message != WM_UPDATE_FW_RESULT) continue;
      posted = true;
      EXPECT_EQ(post.text, each.text);
    }
    EXPECT_TRUE(posted);
    ClearFaults();
  }
}

}  // namespace
}  // namespace qc1300_test
