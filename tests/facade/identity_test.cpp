// Drive identification on the simulated SATA drives: the controller's
// device-manager data, the identity read from IDENTIFY DEVICE and the LLF
// information, and the family and edition told by the identify texts and
// the chip register.
#include <algorithm>
#include <string>

#include "QrxAtad.h"
#include "facade_machine.h"

namespace facade_test {
namespace {

using nlohmann::json;

// Identify strings keep the drive's blank padding.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

struct Expected {
  DWORD disk;
  int family;
  int edition;
  BOOL dramLess;
  const char* model;
  const char* vendorText;
  const wchar_t* linkSpeed;
  BOOL llfValid;
  const wchar_t* wwn;
};

TEST_F(FacadeTest, FamilyEditionAndIdentityOfEachSataDrive) {
  const Expected drives[] = {
      {kQc1300Disk, 2, 1, TRUE, "QUENRIX QC1300 256GB", "QUENRIX_QC1300",
       L"Gen3 6.0Gbps / Gen3 6.0Gbps", TRUE, L"5001FAB000000000"},
      // The strap decides the DRAM flag for codes 3 and 5.
      {kQc1200Disk, 5, 1, FALSE, "QUENRIX QC1200 256GB", "QUENRIX_QC1200",
       L"Gen3 6.0Gbps / Gen3 6.0Gbps", TRUE, L"5001FAB000000000"},
      // A chip ID outside the SATA list: the model text decides, "qc1400"
      // before "qc1200".
      {kTextQc1400Disk, 3, 1, TRUE, "QUENRIX qc1400 qc1200 256GB", "QUENRIX_QC1100",
       L"Gen3 6.0Gbps / Gen3 6.0Gbps", TRUE, L"5001FAB000000000"},
      // Nothing in the model: the vendor text does.
      {kPlainQc1100Disk, 1, 1, TRUE, "QUENRIX SSD 256GB", "QUENRIX_QC1100",
       L"Gen3 6.0Gbps / Gen3 6.0Gbps", TRUE, L"5001FAB000000000"},
      // The chip ID overrides the model text; strap bit 15 set: DRAM.
      {kQc1400Disk, 3, 2, FALSE, "QUENRIX QC1300 256GB", "QUENRIX_QC1400",
       L"Gen3 6.0Gbps / Gen3 6.0Gbps", TRUE, L"5001FAB000000000"},
      {kQc1600Disk, 7, 3, TRUE, "QUENRIX QC1600 256GB", "QUENRIX_QC1600",
       L"Gen3 6.0Gbps / Gen2 3.0Gbps", TRUE, L"5001FAB000000000"},
      {kQc1800Disk, 8, 0, TRUE, "QUENRIX QC1800 256GB", "QUENRIX_QC1800",
       L"Gen3 6.0Gbps / Gen1 1.5Gbps", TRUE, L"5001FAB000000000"},
      // 1,024,000 LBAs: no LLF information and no WWN; one more: both.
      {kLimitDisk, 2, 1, TRUE, "QUENRIX QC1300 512MB", "QUENRIX_QC1300",
       L"Gen3 6.0Gbps / Gen3 6.0Gbps", FALSE, L""},
      {kPastLimitDisk, 2, 1, TRUE, "QUENRIX QC1300 512MB", "QUENRIX_QC1300",
       L"Gen3 6.0Gbps / Gen3 6.0Gbps", TRUE, L"500123456789ABCD"},
  };
  for (const Expected& e : drives) {
    SCOPED_TRACE(e.disk);
    QrxSSD device;
    device.init(1, DiskInst(e.disk), SSD_INTERFACE_SATA);
    ASSERT_TRUE(device.GetControllerInfo());
    ASSERT_TRUE(device.GetDiskInfo());
    EXPECT_EQ(device.IcTypeCode, e.family);
    EXPECT_EQ(device.IcEdition, e.edition);
    EXPECT_EQ(device.m_bDramLess, e.dramLess);
    EXPECT_EQ(std::string(device.m_szModelNumber), Padded(e.model, 40));
    EXPECT_STREQ(device.m_szVendorText, e.vendorText);
    EXPECT_EQ(device.m_strLinkSpeed, e.linkSpeed);
    EXPECT_EQ(device.m_bLlfInfoValid, e.llfValid);
    EXPECT_EQ(device.m_strWwn, e.wwn);
  }
}

TEST_F(FacadeTest, ControllerAndDiskInfoOfTheQc1300Drive) {
  QrxSSD device;
  device.init(1, DiskInst(kQc1300Disk), SSD_INTERFACE_SATA);
  ASSERT_TRUE(device.GetControllerInfo());
  EXPECT_EQ(device.m_strInterface, L"SATA");
  EXPECT_EQ(device.m_strDriverName, L"storahci");
  EXPECT_EQ(device.m_parentInst, AhciInst());
  EXPECT_EQ(device.m_ahciInst, AhciInst());
  EXPECT_EQ(device.m_portInst, DiskInst(kQc1300Disk));  // the disk sits on the port itself
  EXPECT_FALSE(device.m_bUsbSataBridge);
  EXPECT_EQ(device.m_strPortLocation, L"Bus Number 0, Target Id 0, LUN 0");
  EXPECT_EQ(device.m_dwPortAddress, 0u);
  ASSERT_TRUE(device.GetDiskInfo());
  EXPECT_EQ(std::string(device.m_szSerialNumber), Padded("QC13S0000000001", 20));
  EXPECT_STREQ(device.m_szFwRevision, "S1300R10");
  EXPECT_STREQ(device.m_szLlfFwVersion, "S1300R10");
  EXPECT_STREQ(device.m_szLlfController, "QC1300");
  EXPECT_EQ(device.m_lbaCount, 500118192u);
  EXPECT_EQ(device.m_capacity, 500118192ull * 512);
  EXPECT_EQ(device.m_nSectorSize, 512);
  EXPECT_EQ(device.m_nSataSpeed, 3);
  EXPECT_EQ(device.m_strDevName, L"QUENRIX QC1300 256GB");
  EXPECT_EQ(device.m_diskInst, DiskInst(kQc1300Disk));
  const auto lines = test_support::DebugLines();
  const std::string expected[] = {
      "QrxSSD::GetDiskInfo -> [DEV 1] Lba count: 500118192\n",
      "QrxSSD::SetIcVersionForSata -> [DEV 1] Device type: quenrix_qc1300\n",
      "QrxSSD::GetDiskInfo -> [DEV 1] Get IC edition: 1\n",
  };
  for (const std::string& line : expected)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // The drive is closed again.
  EXPECT_EQ(Calls("QaClose").back()["result"], 1);
  ASSERT_TRUE(device.GetAllPath());
  EXPECT_EQ(device.m_strDriveLetters, L"E");
}

TEST_F(FacadeTest, AnAhciControllerKeepsTheFallbackFamily) {
  QrxSSD device;
  device.init(2, AhciInst(), SSD_INTERFACE_AHCI);
  EXPECT_TRUE(device.GetControllerInfo());
  EXPECT_TRUE(device.m_strInterface.IsEmpty());
  EXPECT_FALSE(device.GetDiskInfo());  // a controller has no chip register to read
  EXPECT_EQ(device.IcTypeCode, 0);
  EXPECT_EQ(device.IcEdition, 2);
  const auto lines = test_support::DebugLines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "QrxSSD::GetDiskInfo -> [DEV 2] Get IC edition fail\n"),
      lines.end());
  EXPECT_TRUE(Calls("QaIdentify").empty());
}

TEST_F(FacadeTest, SystemBlockIsReadOnlyWithTheLlfInformation) {
  QrxSSD device;
  device.init(3, DiskInst(kLimitDisk), SSD_INTERFACE_SATA);
  ASSERT_TRUE(device.GetDiskInfo());
  Mark();
  EXPECT_FALSE(device.GetSblkInfo(0xA0100000));
  EXPECT_TRUE(Calls().empty());

  device.init(3, DiskInst(kQc1300Disk), SSD_INTERFACE_SATA);
  ASSERT_TRUE(device.GetDiskInfo());
  Mark();
  ASSERT_TRUE(device.GetSblkInfo(0xA0100000));
  const auto reads = Calls("QaReadBlk");
  ASSERT_EQ(reads.size(), 16u);
  for (std::size_t i = 0; i < reads.size(); ++i)
    EXPECT_EQ(reads[i]["arguments"], json::array({0xA0100000u + i * 512, 1, {{"bytes", 512}}, 3}));
}

}  // namespace
}  // namespace facade_test
