// MPTestOperationQC1600Sata: flash detection and configuration generation
// under the detection lock. The flash IDs come from the controller's LLF
// read-ID in EA mode or on a later silicon edition, else one position at a
// time; the dies of several LUNs per CE are numbered into the die map.
#include <algorithm>
#include <iterator>
#include <vector>

#include "DebugPrint.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1600/Qc1600Tables.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// The flash-ID blocks: the full firmware's, and the LLF response's.
constexpr DWORD kWholeSystemIdBlock = 0x80240420;
// SetFlashIdAddress picks this block when m_bWholeSystem is clear, and the whole-system block
// above otherwise.
constexpr DWORD kLlfIdBlock = 0xC0006820;
// The channel register the read-ID of one position needs set first.
constexpr DWORD kReadIdChannelRegister = 0xFF10076C;
// Each channel has its own copy of the read-ID register, this far apart. For example, channel 2
// gives 0xFF10076C + 2 * 0x4000 = 0xFF10876C.
constexpr DWORD kChannelRegisterStride = 0x4000;
constexpr DWORD kReadIdChannelValue = 0x124;

}  // namespace

// Every detection entry point calls this before reading IDs, so it must see the current
// m_bWholeSystem. Only LoadFlashId refreshes that flag first; the other callers use whatever value
// it already holds.
void MPTestOperationQC1600Sata::SetFlashIdAddress() {
  m_dwFlashIdAddress = m_bWholeSystem ? kWholeSystemIdBlock : kLlfIdBlock;
}

// EA mode and any non-zero IcEdition use the base class's read. Otherwise ReadIdsPerPosition sends
// PassReadFlashIdCmdSpecially for each (ce, channel) position it visits.
BOOL MPTestOperationQC1600Sata::ReadFlashIds() {
  if (m_bEaMode || m_pSsd->IcEdition != 0) return MPTestOperation::RetriveFlashInfo();
  return ReadIdsPerPosition(
      L"MPTestOperationQC1600Sata::RetriveFlashInfoSpecially",
      [this](int ce, int channel) { return PassReadFlashIdCmdSpecially(ce, channel); });
}

// Reads and parses IDs only while FlashDetectPending is set. It never clears that flag, so every
// later call detects again. The return value of the Note lookup is ignored, so `note` may be left
// as it was.
BOOL MPTestOperationQC1600Sata::AutoDetectFlashType(CString* note) {
  const wchar_t* where = L"MPTestOperationQC1600Sata::AutoDetectFlashType";
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  // The guard lives until return, so the pending check and the writes to shared NandFlashConfig
  // state happen under the detection lock.
  const FlashDetectGuard guard;
  if (FlashDetectPending) {
    // LoadFlashId refreshes the whole-system and EA flags and the ID address before reading.
    // Without that refresh, ReadFlashIds could choose the wrong path.
    if (!LoadFlashId(1)) {
      DebugPrint(L"%s -> [DUT %d] RetriveFlashInfo fail\n", where, m_nDut);
      // Unread records a failed read. The two parse failures below record InvalidIds, and a part
      // with no configuration entry records NotListed.
      m_flashDetect = FlashDetectResult::Unread;
      return 0;
    }
    if (!CheckAndGetFlashId()) {
      DebugPrint(L"%s -> [DUT %d] CheckAndGetFlashId fail\n", where, m_nDut);
      m_flashDetect = FlashDetectResult::InvalidIds;
      return 0;
    }
    if (!ParseIdToGetBankMapping()) {
      DebugPrint(L"%s -> [DUT %d] ParseIdToGetBankMapping fail\n", where, m_nDut);
      m_flashDetect = FlashDetectResult::InvalidIds;
      return 0;
    }
    if (!GetFlashIndexList()) {
      m_flashDetect = FlashDetectResult::NotListed;
      return 0;
    }
    // When several entries match, the first one becomes the current flash.
    NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  }
  // Also reached when nothing was pending, so Found then reflects an earlier detection.
  m_flashDetect = FlashDetectResult::Found;
  (void)NandFlashConfig::GetFlashPropertyValue(L"Note", note);
  return 1;
}

// The detection of DetectFlashProperty under the held lock: IDs, the one
// part, the banks; each failure logged under `where`.
static BOOL DetectBanks(MPTestOperationQC1600Sata& op, const wchar_t* where) {
  // Stops at the first failing stage and leaves m_flashDetect untouched. The caller must already
  // hold the detection guard.
  if (!op.ReadFlashIds()) {
    DebugPrint(L"%s -> [DUT %d] RetriveFlashInfo fail\n", where, op.m_nDut);
    return 0;
  }
  if (!op.CheckAndGetFlashId()) {
    DebugPrint(L"%s -> [DUT %d] CheckAndGetFlashId fail\n", where, op.m_nDut);
    return 0;
  }
  if (!op.ParseIdToGetBankMapping()) {
    DebugPrint(L"%s -> [DUT %d] ParseIdToGetBankMapping fail\n", where, op.m_nDut);
    return 0;
  }
  return 1;
}

BOOL MPTestOperationQC1600Sata::DetectFlashProperty() {
  return DetectFlashPropertyIn(L"MPTestOperationQC1600Sata::DetectFlashProperty");
}

// When detection is not pending, returns 1 without reading anything. Unlike the UpdateConfig
// variant, it never clears FlashDetectPending.
BOOL MPTestOperationQC1600Sata::DetectFlashPropertyIn(const wchar_t* where) {
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  SetFlashIdAddress();
  const FlashDetectGuard guard;
  return FlashDetectPending ? DetectBanks(*this, where) : 1;
}

BOOL MPTestOperationQC1600Sata::DetectFlashPropertyUpdateConfig() {
  return DetectFlashPropertyUpdateConfigIn(
      L"MPTestOperationQC1600Sata::DetectFlashPropertyUpdateConfig");
}

// Detection and the configuration update run together. The pending flag is cleared only once both
// succeed, so a failing drive leaves detection pending for the next call.
BOOL MPTestOperationQC1600Sata::DetectFlashPropertyUpdateConfigIn(const wchar_t* where) {
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  SetFlashIdAddress();
  const FlashDetectGuard guard;
  if (!FlashDetectPending) return 1;
  if (!DetectBanks(*this, where)) return 0;
  if (!GetFlashIndexList()) {
    DebugPrint(L"%s -> [DUT %d] ParseIdToGetBankMappingGetFlashIndexList fail\n", where, m_nDut);
    return 0;
  }
  NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  int failedPart = 0;
  if (!UpdateSettingToConfig(&failedPart)) {
    DebugPrint(L"%s -> [DUT %d] UpdateSettingToConfig fail\n", where, m_nDut);
    return 0;
  }
  // Cleared last, so later drives skip detection only after a complete, successful update.
  FlashDetectPending = 0;
  return 1;
}

BOOL MPTestOperationQC1600Sata::AutoGenConfig() {
  return GenerateConfig(L"MPTestOperationQC1600Sata::AutoGenConfig", false);
}

// There are two paths. If the config is ready or nothing is pending, only this drive's IDs are
// checked. Otherwise the full generation runs: IDs, banks, package lists, index, settings, and the
// binary image. With oncePerRun false, as AutoGenConfig passes it, nothing is marked done, so
// every call generates again.
BOOL MPTestOperationQC1600Sata::GenerateConfig(const wchar_t* where, bool oncePerRun) {
  DebugPrint(L"%s -> [DUT %d]\n", where, m_nDut);
  const CString title = StepTitle(MP_STEP_GENERATE_CONFIG);
  SetFlashIdAddress();
  return RunStep(title, StepFrame::HelpersOpen(), [&](StepRun&) -> BOOL {
    const FlashDetectGuard guard;
    if (NandFlashConfig::ConfigReady || !FlashDetectPending) {
      // Short-circuit: with FlashListLoaded clear, no IDs are read and the step passes.
      if (FlashListLoaded && (!ReadFlashIds() || !CheckAndGetFlashId())) {
        SetDeviceInfo(GetMessageText(kTextFail), title.GetString());
        return 0;
      }
      DebugPrint(L"%s -> [DUT %d] Config is ready\n", where, m_nDut);
      // The SPI counts as present exactly when the drive runs in download mode.
      m_bSpiDetected = m_bDlMode;
      DebugPrint(L"%s -> [DUT %d] bSpiExist = bDownloadMode = %d\n", where, m_nDut, m_bSpiDetected);
      SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
      return 1;
    }
    // What this generation writes: kept for the run's later drives.
    const NandFlashConfig::ConfigSnapshot before =
        oncePerRun ? NandFlashConfig::TakeConfigSnapshot() : NandFlashConfig::ConfigSnapshot{};
    // Early-stage failures always show the plain fail text, whatever oncePerRun is.
    if (!ReadFlashIds() || !CheckAndGetFlashId() || !ParseIdToGetBankMapping()) {
      SetDeviceInfo(GetMessageText(kTextFail), title.GetString());
      return 0;
    }
    // The later stages: the QC1800 names the one that failed.
    const auto failLate = [&](const wchar_t* stage) {
      // Only the once-per-run path names the failed stage in the message.
      if (oncePerRun) {
        SetDeviceInfo(GetMessageText(kTextFailWith), title.GetString(), stage);
      } else {
        SetDeviceInfo(GetMessageText(kTextFail), title.GetString());
      }
      return 0;
    };
    // Runs before GetFlashIndexList so that the flash list exists for matching.
    LoadMissingPackageLists();
    if (!GetFlashIndexList()) return failLate(L"GetFlashIndexList");
    NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
    int failedPart = 0;
    if (!UpdateSettingToConfig(&failedPart)) return failLate(L"UpdateSettingToConfig");
    // Writes the updated configuration to the image file that the later download steps use.
    if (!NandFlashConfig::ConfigInfoToBin(NandFlashConfig::ConfigImagePath()))
      return failLate(L"ConfigInfoToBin");
    // Publishing is done only when once per run. The snapshot taken before the reads is handed to
    // KeepGeneratedConfig.
    if (oncePerRun) {
      FlashDetectPending = 0;
      NandFlashConfig::ConfigReady = 1;
      NandFlashConfig::KeepGeneratedConfig(before);
    }
    return 1;
  });
}

// Does nothing without an owner or worker. Each list is loaded from the worker's firmware path
// only when it is missing, and load failures are ignored.
void MPTestOperationQC1600Sata::LoadMissingPackageLists() {
  const OperationOwner* dialog = Owner();
  OperationWorker* worker = dialog == nullptr ? nullptr : dialog->OwnerWorker();
  if (worker == nullptr) return;
  if (!FlashListLoaded) (void)worker->LoadFlashInfo(worker->m_strFwPath);
  if (NandFlashConfig::TimeDrivePropertyList.IsEmpty()) {
    (void)worker->LoadTimeDriveInfo(worker->m_strFwPath);
  }
}

// Order matters here. m_bWholeSystem must be set before SetFlashIdAddress, and m_bEaMode before
// ReadFlashIds, which branches on it. The query results are ignored.
BOOL MPTestOperationQC1600Sata::LoadFlashId(int postProgress) {
  return LoadFlashIdStep(postProgress, [this] {
    (void)IsDeviceWholeSystem(&m_bWholeSystem);
    SetFlashIdAddress();
    (void)IsRunInEaMode(&m_bEaMode);
    return ReadFlashIds();
  });
}

// Passes when the IDs read successfully; this method itself makes no comparison against stored
// IDs.
BOOL MPTestOperationQC1600Sata::CompareFlashIdWithGolden() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::CompareFlashIdWithGolden";
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  CString title;
  // The step number is zero-padded to two digits, so step 3 gives "-- Step 03 -- Check flash id
  // ->".
  title.Format(L"-- Step %02d -- Check flash id  ->", m_nStep);
  return RunStep(title, StepFrame::HelpersOpen(), [&](StepRun&) -> BOOL {
    SetFlashIdAddress();
    const BOOL result = ReadFlashIds();
    if (!result) DebugPrint(L"%s -> [DUT %d] RetriveFlashInfo fail\n", where, m_nDut);
    SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), title.GetString());
    return result;
  });
}

// One position's read-ID. The command parameter is channel + ce * 2, so ce 3 on channel 1 gives 7.
// The channel register is written through the beforeCommand hook, after the response is cleared.
BOOL MPTestOperationQC1600Sata::PassReadFlashIdCmdSpecially(int ce, int channel) {
  const wchar_t* where = L"MPTestOperationQC1600Sata::PassReadFlashIdCmdSpecially";
  DebugPrint(L"%s -> [DUT %d] ......\n", where, m_nDut);
  // The channel's read-ID register, between the cleared response and the
  // command.
  const auto setChannelRegister = [this, channel, where]() -> BOOL {
    const DWORD value = kReadIdChannelValue;
    // For example, channel 1 gives 0xFF10076C + 0x4000 = 0xFF10476C.
    const DWORD reg = kReadIdChannelRegister + static_cast<DWORD>(channel) * kChannelRegisterStride;
    if (m_pSsd->DeviceWriteReg(reg, sizeof(value), &value)) return 1;
    DebugPrint(L"%s [DUT %d] Write reg fail\n", where, m_nDut);
    return 0;
  };
  return SendReadIdAndPoll(
      where,
      [this](const BYTE* response, int length) { return CheckLlfProgress(response, length); }, 0,
      {.p0 = channel + ce * 2, .p1 = 0, .beforeCommand = setChannelRegister});
}

// Both pointers are dereferenced for the log line, so neither may be null.
void MPTestOperationQC1600Sata::FormatFlashIdFailInfo(int* bError, CString* text) {
  CollectFlashIdFailures(bError, text);
  DebugPrint(L"%s -> [DUT %d] bError: %d, %s\n",
             L"MPTestOperationQC1600Sata::FormatFlashIdFailInfo", m_nDut, *bError,
             text->GetString());
}

// Matching uses the listed form of the valid ID and the drive's 1.8 V flag.
BOOL MPTestOperationQC1600Sata::GetFlashIndexList() {
  if (!NandFlashConfig::GetFlashIndexList(ListedFlashId(m_szValidFlashId), m_pSsd->m_bVdd1v8En))
    return 0;
  NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  return 1;
}

BOOL MPTestOperationQC1600Sata::ParseIdToGetBankMapping() {
  return MapBanksOfFlashId(L"MPTestOperationQC1600Sata::ParseIdToGetBankMapping");
}

// A missing LunNumPerCE leaves luns at its default of 0. Kept and Outside both return 1 without
// touching m_dieMapping; only Built replaces it.
BOOL MPTestOperationQC1600Sata::ParseIdToGetLunMapping() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::ParseIdToGetLunMapping";
  int luns = 0;
  (void)NandFlashConfig::GetConfigValue(L"LunNumPerCE", &luns);
  BYTE map[kQc1300Banks];
  std::vector<qc1600::DieNumber> numbered;
  const qc1600::LunMapResult built =
      qc1600::BuildLunMap(m_bankTable, m_nBankCount, luns, map, &numbered);
  if (built == qc1600::LunMapResult::Outside) {
    DebugPrint(L"%s -> [DUT %d] LUN position outside the die map, bank mapping kept\n", where,
               m_nDut);
  }
  if (built != qc1600::LunMapResult::Built) return 1;
  // The banks' dies are logged; the free positions are numbered silently.
  const std::size_t dies = static_cast<std::size_t>(m_nBankCount) * static_cast<std::size_t>(luns);
  // BuildLunMap records the bank dies first, so the first bankCount * luns entries are exactly the
  // ones logged.
  for (std::size_t i = 0; i < dies && i < numbered.size(); ++i) {
    DebugPrint(L"%s -> [DUT %d] Index: %d, mapping: %d\n", where, m_nDut, numbered[i].position,
               numbered[i].number);
  }
  // Packs the map's first sixteen bytes into four little-endian words. For example, bytes 00 01 02
  // 03 give 0x03020100.
  for (int word = 0; word < 4; ++word) {
    const DWORD value = map[word * 4] | map[word * 4 + 1] << 8 | map[word * 4 + 2] << 16 |
                        static_cast<DWORD>(map[word * 4 + 3]) << 24;
    DebugPrint(L"%s -> [DUT %d] Bank mapping %d: 0x%08x\n", where, m_nDut, word, value);
  }
  std::copy(std::begin(map), std::end(map), m_dieMapping);
  return 1;
}
