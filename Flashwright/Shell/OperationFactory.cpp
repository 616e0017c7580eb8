/*
 * Maps a controller family code, which is an index into kClassByCode, to the operation class that
 * serves it: its name, a new object of it, and the names of the family's firmware package files.
 * For the QC1300 SATA family an edition number also picks the class. kClassByCode and kFwFile are
 * both indexed by the same code. A code out of range falls back to the QC1100 NVMe class for names
 * and objects, but gets empty file names. NewOperationObject repeats the table's mapping as an
 * if-chain, so a change to one needs the same change in the other.
 */
#include "OperationFactory.h"

#include "ControllerFamily.h"
#include "Qc1100/MPTestOperationQC1100Nvme.h"
#include "Qc1100/MPTestOperationQC1100Sata.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/MPTestOperationQC1200Sata.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "Qc1300/MPTestOperationQC1300SataVb.h"
#include "Qc1300/MPTestOperationQC1300SataVc.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1700/MPTestOperationQC1700Nvme.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"

namespace {

// Each position is a family code: code 2 is the QC1300 SATA and code 4 the QC1200 NVMe, so the
// order must match ControllerFamily's constants and kFwFile.
constexpr const wchar_t* kClassByCode[] = {
    L"MPTestOperationQC1100Nvme", L"MPTestOperationQC1100Sata", L"MPTestOperationQC1300Sata",
    L"MPTestOperationQC1400Sata", L"MPTestOperationQC1200Nvme", L"MPTestOperationQC1200Sata",
    L"MPTestOperationQC1500Nvme", L"MPTestOperationQC1600Sata", L"MPTestOperationQC1800Sata",
    L"MPTestOperationQC1700Nvme"};
// The count of entries, 10, is derived from the table, so IsFamily and the static_assert below
// follow any entry added here.
constexpr int kFamilies = static_cast<int>(sizeof kClassByCode / sizeof kClassByCode[0]);

// The QC1300's editions: A has the plain class, C its own, every other the Vb.
const wchar_t* Qc1300Edition(int icEdition) {
  if (icEdition == 0) return L"MPTestOperationQC1300Sata";
  if (icEdition == 2) return L"MPTestOperationQC1300SataVc";
  return L"MPTestOperationQC1300SataVb";
}

bool IsFamily(int icTypeCode) { return icTypeCode >= 0 && icTypeCode < kFamilies; }

}  // namespace

const wchar_t* OperationClassName(int icTypeCode, int icEdition) {
  // An out-of-range code such as -1 or 10 yields code 0's name, "MPTestOperationQC1100Nvme".
  if (!IsFamily(icTypeCode)) return kClassByCode[ControllerFamily::kQc1100Nvme];
  if (icTypeCode == ControllerFamily::kQc1300Sata) return Qc1300Edition(icEdition);
  return kClassByCode[icTypeCode];
}

// The QC1300 branch picks its classes in the same way as Qc1300Edition: edition 0 gets the plain
// class, edition 2 gets Vc and any other edition gets Vb.
std::unique_ptr<MPTestOperation> NewOperationObject(int icTypeCode, int icEdition) {
  // Code 0, and any code outside the families, is the QC1100 NVMe's.
  if (!IsFamily(icTypeCode) || icTypeCode == ControllerFamily::kQc1100Nvme) {
    return std::make_unique<MPTestOperationQC1100Nvme>();
  }
  if (icTypeCode == ControllerFamily::kQc1100Sata)
    return std::make_unique<MPTestOperationQC1100Sata>();
  if (icTypeCode == ControllerFamily::kQc1200Nvme)
    return std::make_unique<MPTestOperationQC1200Nvme>();
  if (icTypeCode == ControllerFamily::kQc1200Sata)
    return std::make_unique<MPTestOperationQC1200Sata>();
  if (icTypeCode == ControllerFamily::kQc1300Sata) {
    if (icEdition == 0) return std::make_unique<MPTestOperationQC1300Sata>();
    if (icEdition == 2) return std::make_unique<MPTestOperationQC1300SataVc>();
    return std::make_unique<MPTestOperationQC1300SataVb>();
  }
  if (icTypeCode == ControllerFamily::kQc1400Sata)
    return std::make_unique<MPTestOperationQC1400Sata>();
  if (icTypeCode == ControllerFamily::kQc1500Nvme)
    return std::make_unique<MPTestOperationQC1500Nvme>();
  if (icTypeCode == ControllerFamily::kQc1600Sata)
    return std::make_unique<MPTestOperationQC1600Sata>();
  if (icTypeCode == ControllerFamily::kQc1800Sata)
    return std::make_unique<MPTestOperationQC1800Sata>();
  // Any in-range code that no branch above matches falls through to here, so a new family needs
  // its own branch before this line.
  return std::make_unique<MPTestOperationQC1700Nvme>();  // the last family code
}

FamilyFileNames FamilyFiles(int icTypeCode) {
  static constexpr const wchar_t* kFwFile[] = {
      L"QC1100.bin", L"QC1100.bin", L"QC1300.bin", L"QC1400.bin", L"QC1200.bin",
      L"QC1200.bin", L"QC1500.bin", L"QC1600.bin", L"QC1800.bin", L"QC1700.bin"};
  // Keeps kFwFile the same length as kClassByCode, so the two tables cannot drift apart in size.
  static_assert(sizeof kFwFile / sizeof kFwFile[0] == kFamilies);
  if (!IsFamily(icTypeCode)) return {L"", L"", L""};
  const wchar_t* bankImage = L"bank_imem.ram";
  // Only the two QC1100 families use a dram_pm bank image; every other family gets
  // "bank_imem.ram", and the loader name is the same for all families.
  if (icTypeCode == ControllerFamily::kQc1100Nvme) bankImage = L"nvme_bank_dram_pm.ram";
  if (icTypeCode == ControllerFamily::kQc1100Sata) bankImage = L"sata_bank_dram_pm.ram";
  return {kFwFile[icTypeCode], L"banka1_llf.ram", bankImage};
}
