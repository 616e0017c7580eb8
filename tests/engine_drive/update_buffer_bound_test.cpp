// The update job reads its image whole into the 2 MiB firmware buffer: an
// image of exactly the buffer's size reaches the drive whole, in 64 KiB
// pieces, and runs after the power cycle; a byte more is refused before any
// command reaches the drive. The QC1100's update, on a drive in its full
// firmware.
#include <string>
#include <utility>
#include <vector>

#include "flow_fixture.h"

namespace drive_test {
namespace {

constexpr DWORD kBufferBytes = 0x200000;
constexpr DWORD kPieceBytes = 0x10000;
constexpr DWORD kFirmwareDownload = 0x11;
constexpr DWORD kFirmwareCommit = 0x10;

TEST_F(FlowTest, TheUpdateImageFillsTheBufferAndNotAByteMore) {
  // The QC1100 firmware carries its revision in its last eight bytes.
  const std::string revision = "Q1100R77";
  for (const DWORD length : {kBufferBytes, kBufferBytes + 1}) {
    SCOPED_TRACE(length);
    MPTestOperationQC1100Nvme& update = BindFlow(kUpdateQc1100Drive);
    std::vector<BYTE> image = Pattern(length, 0x2C);
    std::copy(revision.begin(), revision.end(), image.end() - 8);
    WriteFile("pkg/" + platform::ToUtf8(update.m_strBankImageName.GetString()),
              std::string(image.begin(), image.end()));
    const BOOL result = update.UpdateFirmwareTask();
    std::vector<std::pair<DWORD, DWORD>> pieces;
    int commits = 0;
    for (const nlohmann::json& command : NvmeCommands()) {
      if (CommandField(command, "opcode") == kFirmwareDownload) {
        pieces.emplace_back(CommandField(command, "cdw11") * 4,
                            (CommandField(command, "cdw10") + 1) * 4);
      }
      if (CommandField(command, "opcode") == kFirmwareCommit) ++commits;
    }
    if (length > kBufferBytes) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(platform::ToUtf8(update.m_szMessage), "Load fw file fail");
      EXPECT_TRUE(pieces.empty());
      EXPECT_EQ(commits, 0);
      continue;
    }
    EXPECT_EQ(result, 1) << platform::ToUtf8(update.m_szMessage);
    std::vector<std::pair<DWORD, DWORD>> whole;
    for (DWORD offset = 0; offset < kBufferBytes; offset += kPieceBytes) {
      whole.emplace_back(offset, kPieceBytes);
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(commits, 1);
    PowerCycle(kUpdateQc1100Drive);
    EXPECT_EQ(ControllerOf(kUpdateQc1100Drive).ActiveRevision(), revision);
  }
}

}  // namespace
}  // namespace drive_test
