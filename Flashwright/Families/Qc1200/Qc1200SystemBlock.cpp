// The system-block information that a running QC1200 controller keeps in
// memory (in its SRAM when DRAM-less, else in DRAM): flash vendor word,
// capacity, geometry and the 16 bank-mapping words; and the drive's NAND part
// code that the vendor word names.
#include <cstring>
#include <iterator>

#include "DriveSession.h"
#include "MessageText.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/Qc1200SystemBlock.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "SystemBlockWords.h"
#include "define.h"

namespace {

constexpr DWORD kSblkBaseDramLess = 0xA80F1000;
constexpr DWORD kSblkBaseDram = 0x00400000;

constexpr NandPartCode kPartCodes[] = {
    {2, 5, "A61B"},  {4, 5, "A61B"},  {2, 6, "A71B"},  {4, 6, "A71B"},  {2, 8, "A72B"},
    {4, 8, "A72B"},  {2, 9, "A81N"},  {4, 9, "A81N"},  {2, 10, "B72B"}, {4, 10, "B72B"},
    {2, 11, "A82N"}, {4, 11, "A82N"}, {2, 15, "R73B"}, {4, 15, "R73B"}, {2, 16, "R74B"},
    {4, 16, "R74B"}, {6, 1, "4VSS"},  {6, 2, "4VSS"},  {6, 3, "5VSS"},  {6, 4, "5VSS"},
    {3, 6, "4V3H"},  {3, 7, "4V3H"},  {3, 8, "5V3H"},  {3, 9, "6V3H"},  {3, 10, "5VQH"},
    {7, 1, "T2GY"},  {7, 3, "T2GY"},  {5, 16, "4IBS"}, {5, 17, "4IBS"},
};

}  // namespace

const char* FindPartCode(std::span<const NandPartCode> table, DWORD vendorWord) {
  const DWORD family = (vendorWord >> 12) & 0xF;
  const DWORD member = vendorWord & 0xFFF;
  for (const NandPartCode& part : table) {
    if (part.family == family && part.member == member) return part.code;
  }
  return nullptr;
}

const char* Qc1200PartCode(DWORD vendorWord) { return FindPartCode(kPartCodes, vendorWord); }

DWORD Qc1200SystemBlockBase(BOOL dramLess) { return dramLess ? kSblkBaseDramLess : kSblkBaseDram; }

BOOL MPTestOperationQC1200Nvme::GetSblkInfo() {
  return ReadSblkInfo(L"MPTestOperationQC1200Nvme::GetSblkInfo",
                      Qc1200SystemBlockBase(m_pSsd->m_bDramLess), Qc1200PartCode);
}

BOOL MPTestOperationQC1200Nvme::ReadSblkInfo(const wchar_t* where, DWORD base,
                                             const char* (*partCode)(DWORD)) {
  SblkWords words;
  // The mode test runs a session of its own: the words' one has ended.
  if (!ReadSblkWords(*this, where, base, &words)) return 0;
  int ea = 0;
  if (!IsRunInEaMode(&ea)) return 0;
  m_bEaMode = ea;
  TakeSblkWords(*this, where, words);
  if (const char* code = partCode(words.vendor)) {
    std::memcpy(m_pSsd->m_szFlashType, code, sizeof(m_pSsd->m_szFlashType) - 1);
    m_pSsd->m_szFlashType[sizeof(m_pSsd->m_szFlashType) - 1] = '\0';
  }
  DebugPrint(L"%s -> Flash type: %S\n", where, m_pSsd->m_szFlashType);
  m_bSblkInfoValid = 1;
  return 1;
}

BOOL MPTestOperationQC1200Nvme::GenConfigFromSblk(CString) { return 1; }
