// The SPI image of the NVMe families ends below the NOR's settings sector,
// which holds the settings words and the download tag that the steps after
// the image rewrite, and on the QC1200 below the update record's lower
// place too, where the download writes the record back: the longest image
// that stays below passes, a byte more is refused before the NOR is erased.
// The engine's host download (the QC1100's), its DL-SPI loader download and
// the QC1200 line's own host download, each on a drive of its family.
#include <string>
#include <vector>

#include "numbered_blocks.h"
#include "qc1200_flow_fixture.h"

namespace drive_test {
namespace {

constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kRecordLower = 0xBFC7F600;

enum class Way { Qc1100Host, Qc1200Host, Loader };

struct Download {
  const char* name;
  Way way;
  const char* drive;
  DWORD end;  // where the image must end at the latest
  const char* pass;
};

class SpiImageBound : public Qc1200FlowTest {
 protected:
  // The family's object on the row's drive, the drive as the download
  // finds it in its flow.
  MPTestOperation& BindFor(const Download& row) {
    switch (row.way) {
      case Way::Qc1100Host: return BindFlow<MPTestOperationQC1100Nvme>(row.drive);
      case Way::Qc1200Host:
        SetBoot(row.drive, false, false);
        return BindFlow<MPTestOperationQC1200Nvme>(row.drive);
      case Way::Loader: break;
    }
    auto& loader = BindFlow<MPTestOperationQC1200Nvme>(row.drive);
    loader.m_strDlSpiLoaderPath = L"T:\\pkg\\dlspi.ram";
    return loader;
  }
};

TEST_F(SpiImageBound, TheLongestImageEndsBelowTheSettingsSector) {
  const Download downloads[] = {
      {"Qc1100ByTheHost", Way::Qc1100Host, kRomChipsDrive, kSettingsSector,
       "-- Step 00 -- Download Spi  -> Pass"},
      {"Qc1200ByTheHost", Way::Qc1200Host, kQc1200DramLessDrive, kRecordLower,
       "-- Step 00 -- Download Spi  -> Pass"},
      {"ByTheDlSpiLoader", Way::Loader, kSpiLoaderDrive, kSettingsSector,
       "-- Step 00 -- Download Spi  -> Pass1"},
  };
  WriteFile("pkg/dlspi.ram", std::string(600, '\x3C'));
  for (const Download& row : downloads) {
    const std::size_t longest = row.end - kSpiWindow;
    for (const std::size_t length : {longest, longest + 1}) {
      SCOPED_TRACE(std::string(row.name) + " " + std::to_string(length));
      MPTestOperation& op = BindFor(row);
      const std::vector<BYTE> image = test_support::NumberedBlocks(length, 0x5A);
      const std::string file = platform::ToUtf8(op.m_strFwFileName.GetString());
      WriteFile("pkg/" + file, std::string(image.begin(), image.end()));
      Mark();
      const BOOL result = row.way == Way::Loader ? op.DownloadSpiNew() : op.DownloadSpi();
      if (length > longest) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Text(op),
                  "-- Step 00 -- Download Spi  -> Get data from file(T:\\pkg\\" + file + ") fail");
        // No erase, nothing at all reached the drive.
        EXPECT_TRUE(VendorCommands().empty());
        continue;
      }
      ASSERT_EQ(result, 1) << Text(op);
      EXPECT_EQ(Text(op), row.pass);
      EXPECT_EQ(Memory(row.end - 512, 512), std::vector<BYTE>(image.end() - 512, image.end()));
      EXPECT_EQ(Memory(kSettingsSector + 508, 4), (std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}));
    }
    if (row.way == Way::Qc1200Host) SetBoot(row.drive, true, false);
  }
  WritePackage();
}

}  // namespace
}  // namespace drive_test
