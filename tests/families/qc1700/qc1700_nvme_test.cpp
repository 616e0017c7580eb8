// The QC1700 on the QC1500 line's machine: its own addresses, kept across a
// reset of the MP addresses, and no system block to read.
#include <cstring>
#include <utility>

#include "qc1500_fixture.h"

namespace qc1500_test {
namespace {

class Qc1700Steps : public Qc1500Test {};

TEST_F(Qc1700Steps, TheQc1700KeepsItsAddressesAndReadsNoSystemBlock) {
  auto& op = Bind<MPTestOperationQC1700Nvme>(kQc1700Drive);
  EXPECT_EQ(op.m_strFwFileName, L"QC1700.bin");
  EXPECT_EQ(op.m_strDlSpiLoaderPath, L"QC1700_banka1_llf*.ram");
  op.m_nLowPower = 5;
  op.ResetMPAddress();
  const std::pair<DWORD, DWORD> addresses[] = {
      {op.m_dwLlfParamAddress, 0xA00E0600},   {op.m_dwConfigAddress, 0xA10035A0},
      {op.m_dwBanka1Address, 0x80200000},     {op.m_dwFcTableAddress, 0xA1000000},
      {op.m_dwBankImageAddress, 0xA2000000},  {op.m_dwLlfRespStateAddress, 0xA103C010},
      {op.m_dwFlashIdAddress, 0xA103C020},    {op.m_dwFailInfoCountAddress, 0xA103C01C},
      {op.m_dwFailInfoAddress, 0xA103C020},   {op.m_dwSpiStagingAddress, 0xA2000000},
      {op.m_dwDlSpiLoaderAddress, 0x80100000}};
  for (const auto& [value, wanted] : addresses) EXPECT_EQ(value, wanted);
  EXPECT_EQ(op.m_nLowPower, 5);
  // The system block: nothing read, the drive's type as it stands, passed.
  std::strcpy(Drive().m_szFlashType, "KEPT");
  op.m_nSblkFlashVendor = 0x77;
  EXPECT_EQ(op.GetSblkInfo(), 1);
  EXPECT_EQ(op.m_bSblkInfoValid, 1);
  EXPECT_EQ(op.m_nSblkFlashVendor, 0x77u);
  EXPECT_TRUE(VendorCommands().empty());
  EXPECT_TRUE(Logged("MPTestOperationQC1700Nvme::GetSblkInfo -> Flash type: KEPT\n"));
}

}  // namespace
}  // namespace qc1500_test
