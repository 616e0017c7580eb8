// The system-block information that a running QC1200 controller keeps in
// memory (in its SRAM when DRAM-less, else in DRAM): flash vendor word,
// capacity, geometry and the 16 bank-mapping words; and the drive's NAND part
// code that the vendor word names.
#include <cstring>
#include <iterator>

#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "NandPartCode.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/Qc1200SystemBlock.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "SystemBlockWords.h"

namespace {

constexpr DWORD kSblkBaseDramLess = kQc1200SblkDramLess;
constexpr DWORD kSblkBaseDram = 0x00400000;

// Families 2 and 4 share their parts.
constexpr NandPartCode kPartCodes[] = {
    {0x2000, 5, "A61B"},  {0x2000, 6, "A71B"},  {0x2000, 8, "A72B"},  {0x2000, 9, "A81N"},
    {0x2000, 10, "B72B"}, {0x2000, 11, "A82N"}, {0x2000, 15, "R73B"}, {0x2000, 16, "R74B"},
    {0x6000, 1, "4VSS"},  {0x6000, 2, "4VSS"},  {0x6000, 3, "5VSS"},  {0x6000, 4, "5VSS"},
    {0x3000, 6, "4V3H"},  {0x3000, 7, "4V3H"},  {0x3000, 8, "5V3H"},  {0x3000, 9, "6V3H"},
    {0x3000, 10, "5VQH"}, {0x7000, 1, "T2GY"},  {0x7000, 3, "T2GY"},  {0x5000, 16, "4IBS"},
    {0x5000, 17, "4IBS"},
};

}  // namespace

const char* Qc1200PartCode(DWORD vendorWord) { return FindNandPartCode(kPartCodes, vendorWord); }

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
