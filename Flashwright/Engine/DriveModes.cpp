// The drive's mode tests, its failure information and the dump of the
// firmware's print buffer.
#include <cstring>
#include <memory>

#include "ControllerFamily.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "General.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

using ControllerFamily::kModeEa;
using ControllerFamily::kModeRegister;
using ControllerFamily::kStrapNoForcedLlf;
using ControllerFamily::kStrapRegister;
constexpr BYTE kEditionC = 2;
constexpr BYTE kEditionD = 3;
// IsDeviceWholeSystem counts a capacity strictly above this as whole system; a capacity equal to
// it does not count.
constexpr UINT64 kWholeSystemCapacity = 0x20000000;
constexpr DWORD kPrintBufferAddress = 0x200000;
constexpr DWORD kPrintBufferBytes = 0x100000;
// The print buffer is read one block at a time: 0x100000 / 512 = 2048 reads.
constexpr DWORD kBlockBytes = 512;
// Upper bound on the words that RetriveFlashInfo copies.
constexpr int kFailInfoMaxWords = 255;

}  // namespace

// Opens a session only for this one read. On success the whole register is stored in *value,
// though only its low byte is logged.
BOOL MPTestOperation::ReadModeRegister(const wchar_t* where, DWORD address, DWORD* value) {
  const DriveSession drive(m_pSsd);
  if (!drive.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Device open fail\n", where, m_nDut);
    return 0;
  }
  if (!m_pSsd->DeviceReadReg(address, sizeof(*value), value)) return 0;
  DebugPrint(L"%s -> [DUT %d] Get device mode: 0x%02x\n", where, m_nDut, *value & 0xFF);
  return 1;
}

// *ea is written only when the read succeeds; on failure it keeps its previous value.
BOOL MPTestOperation::IsRunInEaMode(int* ea) {
  const wchar_t* where = L"MPTestOperation::IsRunInEaMode";
  DebugPrint(L"%s -> [DUT %d] check device mode\n", where, m_nDut);
  DWORD mode = 0;
  if (!ReadModeRegister(where, kModeRegister, &mode)) return 0;
  *ea = (mode & kModeEa) != 0 ? 1 : 0;
  return 1;
}

// The drive counts as forced into LLF when the strap's kStrapNoForcedLlf bit is clear.
BOOL MPTestOperation::IsRunInForceLlf(int* forced) {
  DWORD strap = 0;
  if (!ReadModeRegister(L"MPTestOperation::IsRunInForceLlf", kStrapRegister, &strap)) return 0;
  *forced = (strap & kStrapNoForcedLlf) == 0 ? 1 : 0;
  return 1;
}

// A null m_pSsd gives FALSE rather than being dereferenced.
BOOL MPTestOperation::IsIcEditionCOrD() {
  return m_pSsd != nullptr && (m_pSsd->IcEdition == kEditionC || m_pSsd->IcEdition == kEditionD);
}

BOOL MPTestOperation::IsDeviceWholeSystem(int* wholeSystem) {
  const wchar_t* where = L"MPTestOperation::IsDeviceWholeSystem";
  const DriveSession drive(m_pSsd);
  if (!drive.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Device open fail\n", where, m_nDut);
    return 0;
  }
  UINT64 capacity = 0;
  if (!m_pSsd->DeviceCapacity(&capacity)) return 0;
  DebugPrint(L"%s -> [DUT %d] Get device capacity: %I64u\n", where, m_nDut, capacity);
  *wholeSystem = capacity > kWholeSystemCapacity ? 1 : 0;
  return 1;
}

// The low byte of the count register gives the number of 32-bit words, which are read one register
// at a time into buffer. A count of 0x00000103 gives 3 words and *length 12, so buffer must hold
// at least 4 * words bytes. Any failed read returns 0 and leaves *length unchanged.
BOOL MPTestOperation::RetriveFlashInfo(BYTE* buffer, int* length) {
  const wchar_t* where = L"MPTestOperation::RetriveFlashInfo";
  const DriveSession drive(m_pSsd);
  if (!drive.IsOpen()) {
    DebugPrint(L"%s -> Open device fail\n", where);
    return 0;
  }
  DWORD count = 0;
  if (!m_pSsd->DeviceReadReg(m_dwFailInfoCountAddress, sizeof(count), &count)) {
    DebugPrint(L"%s -> Read reg fail\n", where);
    return 0;
  }
  const int words = static_cast<int>(count & 0xFF);
  DebugPrint(L"%s -> Error msg count: %d\n", where, words * 4);
  for (int i = 0; i < words && i < kFailInfoMaxWords; ++i) {
    DWORD word = 0;
    if (!m_pSsd->DeviceReadReg(m_dwFailInfoAddress + 4 * static_cast<DWORD>(i), sizeof(word),
                               &word)) {
      DebugPrint(L"%s -> Read reg fail\n", where);
      return 0;
    }
    std::memcpy(buffer + 4 * i, &word, sizeof(word));
    DebugPrint(L"%s -> Get failed info: 0x%08x\n", where, word);
  }
  *length = 4 * words;
  return 1;
}

// Allocates a zeroed 1 MiB buffer without throwing, reads the firmware print buffer block by block
// and writes it to DutN_printBuffer.dat beside the executable. Any failed block read abandons the
// dump before a file is written.
BOOL MPTestOperation::DumpFwDebugInfo() {
  const wchar_t* where = L"MPTestOperation::DumpFwDebugInfo";
  const std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kPrintBufferBytes]());
  if (!buffer) {
    DebugPrint(L"%s -> [DUT %d] System fail\n", where, m_nDut);
    return 0;
  }
  const DriveSession drive(m_pSsd);
  if (!drive.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Device open fail\n", where, m_nDut);
    return 0;
  }
  for (DWORD offset = 0; offset < kPrintBufferBytes; offset += kBlockBytes) {
    if (!m_pSsd->DeviceReadBlk(kPrintBufferAddress + offset, 1, kBlockBytes,
                               buffer.get() + offset)) {
      DebugPrint(L"%s -> [DUT %d] Dump information fail\n", where, m_nDut);
      return 0;
    }
  }
  CString folder;
  CGeneral::GetExeDir(folder);
  CString path;
  // Format adds no separator, so the folder from GetExeDir is joined to the name as it is
  // returned.
  path.Format(L"%sDut%d_printBuffer.dat", folder.GetString(), m_nDut);
  if (!CGeneral::WriteBufferToFile(path, buffer.get(), kPrintBufferBytes)) {
    DebugPrint(L"%s -> [DUT %d] Write dump information to file fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}

BOOL MPTestOperation::SaveLogInfo() {
  // The result text is pass or fail according to the dump, and the step returns the dump's result.
  return RunStep(MP_STEP_SAVE_LOG_INFO, StepFrame::HelpersOpen(), [&](StepRun& run) {
    const BOOL result = DumpFwDebugInfo();
    SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
    return result;
  });
}
