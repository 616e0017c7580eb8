// The QC1500 line's flash identification and system-block information. Its
// flash-ID block carries the IDs of CEs 0-3 of channels 0-3, channel by
// channel, in its first 128 bytes; the other positions have no part. A part
// the support list does not know by the drive's ID may be known by the ID
// shifted one byte (the OTP then gets the part's settings). The system block
// lies at 0xAD09B000 whatever the DRAM flag says.
#include "DebugPrint.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "NandPartCode.h"
#include "Qc1200/Qc1200SystemBlock.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kSystemBlock = 0xAD09B000;
constexpr int kIdBlockBytes = 512;
constexpr int kIdBytesThatCount = 128;
constexpr int kFittedCes = 4;
constexpr int kSearchChannels = 4;
constexpr wchar_t kNoPart[] = L"00 00 00 00 00 00 00 00";

// The parts this line knows beyond the QC1200's.
constexpr NandPartCode kLinePartCodes[] = {
    {0x2000, 19, "R84N"}, {0x2000, 20, "T74B"}, {0x2000, 21, "R58B"}, {0x6000, 5, "6VSS"},
    {0x6000, 6, "6VSS"},  {0x6000, 7, "6VSS"},  {0x6000, 8, "6VSS"},  {0x3000, 11, "6V3H"},
    {0x3000, 12, "7V3H"}, {0x3000, 13, "7V3H"}, {0x7000, 2, "T2XY"},  {0x7000, 4, "Q2XY"},
};

}  // namespace

const char* Qc1500PartCode(DWORD vendorWord) {
  const char* code = FindNandPartCode(kLinePartCodes, vendorWord);
  return code != nullptr ? code : Qc1200PartCode(vendorWord);
}

BOOL MPTestOperationQC1500Nvme::GetSblkInfo() {
  return ReadSblkInfo(L"MPTestOperationQC1500Nvme::GetSblkInfo", kSystemBlock, Qc1500PartCode);
}

BOOL MPTestOperationQC1500Nvme::DetectFlashProperty() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::DetectFlashProperty";
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  ResetMPAddress();
  const FlashDetectGuard guard;
  return ReadCheckAndMapFlashIds(where, [this] { return ParseIdToGetBankMapping(); });
}

BOOL MPTestOperationQC1500Nvme::LoadFlashId(int flag) {
  return RunStep(
      GetMessageText(kTextLoadFlashIdTitle), StepFrame::HelpersOpen(), [&](StepRun& run) {
        ResetMPAddress();
        const BOOL result = RetriveFlashInfo();
        // Set before the end, so that `flag` decides whether the end posts.
        m_bPostProgress = flag;
        SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
        return result;
      });
}

BOOL MPTestOperationQC1500Nvme::ReadFlashIdInfo() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::ReadFlashIdInfo";
  DebugPrint(L"%s -> [DUT %d] ......\n", where, m_nDut);
  BYTE block[kIdBlockBytes] = {};
  if (!m_pSsd->DeviceReadBlk(m_dwFlashIdAddress, 1, sizeof(block), block)) {
    DebugPrint(L"%s -> [DUT %d] Read block(0x%08x) fail\n", where, m_nDut, m_dwFlashIdAddress);
    return 0;
  }
  // Only the first 128 bytes count: the IDs of the 16 positions the line
  // fits; positions past them read as no part.
  int next = 0;
  for (int bank = 0; bank < kFlashBanks; ++bank) {
    CString id = kNoPart;
    if (bank % kFlashCesPerChannel < kFittedCes && next < kIdBytesThatCount) {
      id = FlashIdText(block + next);
      next += kFlashIdBytes;
    }
    FlashIdList.Add(id);
    FlashIdFlags.Add(0);
    DebugPrint(L"%s -> [DUT %02d] bank: %d, id: %s\n", where, m_nDut, bank, id.GetString());
  }
  return 1;
}

BOOL MPTestOperationQC1500Nvme::GetFlashIndexList() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::GetFlashIndexList";
  if (NandFlashConfig::GetFlashIndexList(ListedFlashId(m_szValidFlashId), m_pSsd->m_bVdd1v8En)) {
    DebugPrint(L"%s -> [DUT %d] Get flash support\n", where, m_nDut);
    // Known by its own ID: a flag an earlier lookup left must not send this
    // part's settings into the drive's one-time memory.
    KeepOtpUpdatePadding(0);
    NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
    return 1;
  }
  if (!FindFlashIndexByPaddedId()) return 0;
  DebugPrint(L"%s -> [DUT %d] Get flash support, OTP update padding\n", where, m_nDut);
  return 1;
}

int MPTestOperationQC1500Nvme::FindFlashIndexByPaddedId() {
  // Undecided until the padded ID is found: no flag an earlier lookup left.
  UndecideOtpUpdatePadding();
  const CString id = ListedFlashId(m_szValidFlashId);
  const CString padded = id.Mid(2) + L"00";
  if (!NandFlashConfig::GetFlashIndexList(padded)) return 0;
  NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  KeepOtpUpdatePadding(1);
  return 1;
}

BOOL MPTestOperationQC1500Nvme::ParseIdToGetBankMapping() {
  return NumberBanks(L"MPTestOperationQC1500Nvme::ParseIdToGetBankMapping", kSearchChannels);
}

BOOL MPTestOperationQC1500Nvme::LoadFwBinaryForUpdate() {
  return MPTestOperationQC1200Nvme::LoadFwBinaryForUpdate();
}

BOOL MPTestOperationQC1500Nvme::CheckFwVerForUpdate() {
  return MPTestOperationQC1200Nvme::CheckFwVerForUpdate();
}
