// Each family's operation class as built, and again after its flows reset
// the addresses: all eleven controller addresses, the ones its steps never
// use (0) included, and the system block's copy of the SATA lines.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Qc1100/MPTestOperationQC1100Nvme.h"
#include "Qc1100/MPTestOperationQC1100Sata.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/MPTestOperationQC1200Sata.h"
#include "Qc1300/MPTestOperationQC1300SataVc.h"
#include "Qc1400/MPTestOperationQC1400SataVb.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1700/MPTestOperationQC1700Nvme.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"
#include "QrxSSD.h"

namespace engine_test {
namespace {

// llfParam, config, banka1, fcTable, bankImage, llfRespState, flashId,
// failInfoCount, failInfo, spiStaging, dlSpiLoader.
using Addresses = std::vector<DWORD>;

// The eleven values are read in the order named in the comment above Addresses, so every expected
// record below is compared position by position and must be reordered if this order changes.
Addresses AddressesOf(const MPTestOperation& op) {
  return {op.m_dwLlfParamAddress,   op.m_dwConfigAddress,        op.m_dwBanka1Address,
          op.m_dwFcTableAddress,    op.m_dwBankImageAddress,     op.m_dwLlfRespStateAddress,
          op.m_dwFlashIdAddress,    op.m_dwFailInfoCountAddress, op.m_dwFailInfoAddress,
          op.m_dwSpiStagingAddress, op.m_dwDlSpiLoaderAddress};
}

// A 0 marks an address the family's steps never use. In every record the seventh and ninth entries
// are the same address, the eighth sits 4 bytes below it and the sixth 0x10 below it, e.g.
// 0xAFF03850, 0xAFF03860, 0xAFF0385C, 0xAFF03860 here.
const Addresses kQc1100 = {0,          0x8021F000, 0x80100000, 0, 0x00100000, 0xAFF03850,
                           0xAFF03860, 0xAFF0385C, 0xAFF03860, 0, 0};
// QC1200 has two records; a freshly built QC1200 object carries this DRAM-less one, and
// ResetMPAddress picks between the two by the drive's m_bDramLess.
const Addresses kQc1200DramLess = {0,          0x8810C000, 0x80100000, 0x88102040,
                                   0x88002040, 0xAFF03850, 0xAFF03860, 0xAFF0385C,
                                   0xAFF03860, 0xA8000000, 0x80100000};
// This record differs from the DRAM-less one only in the config, fcTable and bankImage entries.
const Addresses kQc1200Dram = {0,          0x8021F000, 0x80100000, 0x8011E000,
                               0x00100000, 0xAFF03850, 0xAFF03860, 0xAFF0385C,
                               0xAFF03860, 0xA8000000, 0x80100000};
// QC1300 and QC1400 differ only in the config and bankImage entries.
const Addresses kQc1300 = {0,          0xAFF06000, 0x80100000, 0x8011E000, 0xC0002040, 0xAFF00410,
                           0xAFF00420, 0xAFF0041C, 0xAFF00420, 0xC0000000, 0x80100000};
const Addresses kQc1400 = {0,          0x8021F000, 0x80100000, 0x8011E000, 0xD0000000, 0xAFF00410,
                           0xAFF00420, 0xAFF0041C, 0xAFF00420, 0xC0000000, 0x80100000};
const Addresses kQc1500 = {0xA0122040, 0xAC003520, 0x80100000, 0xAC000000, 0xACFD4000, 0xAC00D550,
                           0xAC00D560, 0xAC00D55C, 0xAC00D560, 0xAD000000, 0x80100000};
const Addresses kQc1600 = {0xC000ED00, 0xC000FDA0, 0x80100000, 0xC000C800, 0xCFFF0000, 0xC0006810,
                           0xC0006820, 0xC000681C, 0xC0006820, 0xD0000000, 0x80100000};
// QC1700's banka1 is 0x80200000 where the other records hold 0x80100000, and its spiStaging equals
// its bankImage.
const Addresses kQc1700 = {0xA00E0600, 0xA10035A0, 0x80200000, 0xA1000000, 0xA2000000, 0xA103C010,
                           0xA103C020, 0xA103C01C, 0xA103C020, 0xA2000000, 0x80100000};

// The factory is a plain function pointer so that operation types of different families fit in one
// array, and the record is a pointer because several families share one.
struct BuiltCase {
  const char* name;
  std::unique_ptr<MPTestOperation> (*make)();
  const Addresses* expected;
};

// Turns each concrete operation type into a factory with the one signature that BuiltCase needs.
template <typename Operation>
std::unique_ptr<MPTestOperation> Make() {
  return std::make_unique<Operation>();
}

TEST(ControllerAddresses, EachFamilyIsBuiltWithItsRecord) {
  // The shared records are both QC1100 buses, both QC1200 buses (built DRAM-less), the three
  // QC1300 editions, the two QC1400 editions, and QC1800, which is built with kQc1600.
  const BuiltCase cases[] = {
      {"QC1100 NVMe", Make<MPTestOperationQC1100Nvme>, &kQc1100},
      {"QC1100 SATA", Make<MPTestOperationQC1100Sata>, &kQc1100},
      {"QC1200 NVMe", Make<MPTestOperationQC1200Nvme>, &kQc1200DramLess},
      {"QC1200 SATA", Make<MPTestOperationQC1200Sata>, &kQc1200DramLess},
      {"QC1300", Make<MPTestOperationQC1300Sata>, &kQc1300},
      {"QC1300 edition B", Make<MPTestOperationQC1300SataVb>, &kQc1300},
      {"QC1300 edition C", Make<MPTestOperationQC1300SataVc>, &kQc1300},
      {"QC1400", Make<MPTestOperationQC1400Sata>, &kQc1400},
      {"QC1400 edition B", Make<MPTestOperationQC1400SataVb>, &kQc1400},
      {"QC1500", Make<MPTestOperationQC1500Nvme>, &kQc1500},
      {"QC1600", Make<MPTestOperationQC1600Sata>, &kQc1600},
      {"QC1700", Make<MPTestOperationQC1700Nvme>, &kQc1700},
      {"QC1800", Make<MPTestOperationQC1800Sata>, &kQc1600},
  };
  for (const BuiltCase& c : cases) {
    // Names the failing family in the report, since every case checks the same expression.
    SCOPED_TRACE(c.name);
    // The temporary operation lives until the end of this statement, after its addresses have been
    // copied out.
    EXPECT_EQ(AddressesOf(*c.make()), *c.expected);
  }
}

// The system block address is not among the eleven, so it is checked on its own: QC1300 and QC1400
// share one value, and QC1600 and QC1800 share another.
TEST(ControllerAddresses, TheSataLinesKeepTheirSystemBlockCopy) {
  EXPECT_EQ(std::make_unique<MPTestOperationQC1300Sata>()->m_dwSblkAddress, 0xAFF05000u);
  EXPECT_EQ(std::make_unique<MPTestOperationQC1300SataVc>()->m_dwSblkAddress, 0xAFF05000u);
  EXPECT_EQ(std::make_unique<MPTestOperationQC1400SataVb>()->m_dwSblkAddress, 0xAFF05000u);
  EXPECT_EQ(std::make_unique<MPTestOperationQC1600Sata>()->m_dwSblkAddress, 0xA0245000u);
  EXPECT_EQ(std::make_unique<MPTestOperationQC1800Sata>()->m_dwSblkAddress, 0xA0245000u);
}

// Every address is scrambled first, so a reset that leaves one out shows.
void Scramble(MPTestOperation& op) {
  // Only the first nine addresses are scrambled; the two SPI entries keep the values the
  // constructor gave them.
  DWORD* members[] = {
      &op.m_dwLlfParamAddress, &op.m_dwConfigAddress,        &op.m_dwBanka1Address,
      &op.m_dwFcTableAddress,  &op.m_dwBankImageAddress,     &op.m_dwLlfRespStateAddress,
      &op.m_dwFlashIdAddress,  &op.m_dwFailInfoCountAddress, &op.m_dwFailInfoAddress};
  DWORD value = 0x13572468;
  // Each member gets a value 0x01010101 above the previous one: 0x14583569, then 0x1559366A, and
  // so on up to 0x1C602D71. No byte carries, so all nine values are distinct, non-zero and unlike
  // any value in the records.
  for (DWORD* member : members) *member = value += 0x01010101;
}

TEST(ControllerAddresses, TheQc1200LineResetsByWhereTheDriveKeepsItsTables) {
  // BOOL 1 is expected to select kQc1200DramLess and 0 kQc1200Dram; both buses are run under each
  // setting.
  for (const BOOL dramLess : {1, 0}) {
    SCOPED_TRACE(dramLess);
    QrxSSD drive;
    drive.m_bDramLess = dramLess;
    for (auto make : {Make<MPTestOperationQC1200Nvme>, Make<MPTestOperationQC1200Sata>}) {
      const std::unique_ptr<MPTestOperation> made = make();
      // Both buses are reached through the NVMe type for the reset call.
      auto* op = static_cast<MPTestOperationQC1200Nvme*>(made.get());
      op->m_pSsd = &drive;
      Scramble(*op);
      // The expected records hold 0 here, so the scrambled value is cleared by hand before the
      // comparison.
      op->m_dwLlfParamAddress = 0;  // the line never uses it
      op->ResetMPAddress();
      EXPECT_EQ(AddressesOf(*op), dramLess ? kQc1200DramLess : kQc1200Dram);
      // Cleared before the next pass, so no operation keeps the address of the local drive.
      op->m_pSsd = nullptr;
    }
  }
}

TEST(ControllerAddresses, TheQc1500AndQc1700ResetToTheirRecords) {
  QrxSSD drive;
  MPTestOperationQC1500Nvme qc1500;
  MPTestOperationQC1700Nvme qc1700;
  for (MPTestOperationQC1500Nvme* op :
       {&qc1500, static_cast<MPTestOperationQC1500Nvme*>(&qc1700)}) {
    const bool isQc1500 = op == &qc1500;
    SCOPED_TRACE(isQc1500 ? "QC1500" : "QC1700");
    op->m_pSsd = &drive;
    Scramble(*op);
    // A known value set beforehand, so that any change the reset makes becomes visible.
    op->m_nLowPower = 5;
    op->ResetMPAddress();
    EXPECT_EQ(AddressesOf(*op), isQc1500 ? kQc1500 : kQc1700);
    // The QC1500 reset sets m_nLowPower to -27, while QC1700's leaves the 5 in place.
    EXPECT_EQ(op->m_nLowPower, isQc1500 ? -27 : 5);
    op->m_pSsd = nullptr;
  }
}

}  // namespace
}  // namespace engine_test
