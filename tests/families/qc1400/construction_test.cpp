// The QC1400 classes as constructed: the controller's addresses and file
// names the rest of the class works with, and the class the program makes
// for a QC1400 drive of either edition.
#include <memory>
#include <string>

#include "OperationFactory.h"
#include "qc1400_fixture.h"

namespace qc1300_test {
namespace {

// Both classes carry the QC1400's constants; edition B adds its flag.
TEST(Qc1400Construction, ControllerConstants) {
  MPTestOperationQC1400Sata plain;
  MPTestOperationQC1400SataVb editionB;
  for (MPTestOperationQC1400Sata* op :
       {&plain, static_cast<MPTestOperationQC1400Sata*>(&editionB)}) {
    SCOPED_TRACE(op == &plain ? "QC1400" : "edition B");
    EXPECT_EQ(Narrow(op->m_strFwFileName), "QC1400.bin");
    EXPECT_EQ(Narrow(op->m_strBankImageName), "bank_imem.ram");
    EXPECT_EQ(op->m_dwSpiStagingAddress, 0xC0000000u);
    EXPECT_EQ(op->m_dwDlSpiLoaderAddress, 0x80100000u);
    EXPECT_EQ(op->m_dwConfigAddress, 0x8021F000u);
    EXPECT_EQ(op->m_dwBanka1Address, 0x80100000u);
    EXPECT_EQ(op->m_dwFcTableAddress, 0x8011E000u);
    EXPECT_EQ(op->m_dwBankImageAddress, 0xD0000000u);
    EXPECT_EQ(op->m_dwLlfRespStateAddress, 0xAFF00410u);
    EXPECT_EQ(op->m_dwFlashIdAddress, 0xAFF00420u);
    EXPECT_EQ(op->m_dwFailInfoCountAddress, 0xAFF0041Cu);
    EXPECT_EQ(op->m_dwFailInfoAddress, 0xAFF00420u);
    EXPECT_EQ(op->m_bSpiExist, 1);
  }
  EXPECT_EQ(editionB.m_bSpiDetected, 1);
}

// Only the QC1400 constructor says it ran; edition B's adds no line.
TEST_F(Qc1400Test, ConstructionIsLoggedOnce) {
  platform::debug::ClearCaptured();
  { const MPTestOperationQC1400SataVb editionB; }
  int lines = 0;
  for (const std::string& line : Lines())
    lines += line == "MPTestOperationQC1400Sata::MPTestOperationQC1400Sata -> \n" ? 1 : 0;
  EXPECT_EQ(lines, 1);
  EXPECT_FALSE(Logged("MPTestOperationQC1400SataVb::MPTestOperationQC1400SataVb -> \n"));
}

TEST(Qc1400Construction, TheProgramMakesTheQc1400ClassForEitherEdition) {
  for (const int edition : {0, 1, 2}) {
    SCOPED_TRACE(edition);
    EXPECT_STREQ(OperationClassName(3, edition), L"MPTestOperationQC1400Sata");
    const std::unique_ptr<MPTestOperation> made = NewOperationObject(3, edition);
    auto* qc1400 = dynamic_cast<MPTestOperationQC1400Sata*>(made.get());
    ASSERT_NE(qc1400, nullptr);
    EXPECT_EQ(dynamic_cast<MPTestOperationQC1400SataVb*>(made.get()), nullptr);
  }
}

}  // namespace
}  // namespace qc1300_test
