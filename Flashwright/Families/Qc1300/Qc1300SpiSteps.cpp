// MPTestOperationQC1300Sata: the SPI NOR steps of edition A. The boot image
// goes into the NOR through the ROM's window once the SPI controller is set
// for host writes; the download-mode tag makes the ROM start it. The MDIO
// patch, the SPI release by the fixed LLF init code and the LLF tag prepare
// the controller around it.
#include "ControllerFamily.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "Qc1300/Qc1300Addresses.h"
#include "QrxSSD.h"
#include "SpiWindow.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kEraseSettleMs = 1000;
// Used by DownloadSpi. In the plain write loop it is slept before each block and also passed to
// WriteBlockVerified as that block's pause.
constexpr int kBlockPauseMs = 20;
// The pause handed to WriteBlockVerified when the tagged settings sector is written back.
constexpr int kTagPauseMs = 50;
constexpr int kMdioPauseMs = 50;
constexpr int kUnlockSettleMs = 3000;
// The LLF init code that makes the unlock image release the SPI NOR.
constexpr int kUnlockCode = 238;
constexpr DWORD kLlfTag = 0x77887788;

// SpiDownloadPrepare clears this bit and the SPIC enable bit, and fails unless each reads back as
// zero.
constexpr DWORD kBurstWriteEnable = 0x1;
constexpr DWORD kSpicEnable = 0x1;
// Both bits must read back set after SpiDownloadPrepare writes them, or the prepare returns 0.
constexpr DWORD kSpicControlBits = 0x03000000;
// Goes into the control word after the kSpiModeBits field has been cleared.
constexpr DWORD kSpiHostWriteMode = 0x14;

// The edition-A ROM's MDIO patch before the SPI download.
constexpr DWORD kMdioPatch[] = {0xC0100280, 0xC301E1F1, 0xC302E02E};

// The text of a block of the SPI image that failed: write, read, or the
// compare's own text.
int SpiBlockText(MPTestOperation::BlockFault fault, int compareText) {
  // Only the None case falls through to kTextPass, and both callers call this only after a fault
  // other than None.
  switch (fault) {
    case MPTestOperation::BlockFault::Write: return kTextWriteSpiFail;
    case MPTestOperation::BlockFault::Read: return kTextReadSpiFail;
    case MPTestOperation::BlockFault::Compare: return compareText;
    case MPTestOperation::BlockFault::None: break;
  }
  return kTextPass;
}

}  // namespace

// One whole-NOR erase and 20 ms block pauses. The finish runs after the write, and the image goes
// through the plain block loop followed by the settings-sector tag.
BOOL MPTestOperationQC1300Sata::DownloadSpi() {
  return DownloadSpiAs(
      L"MPTestOperationQC1300Sata::DownloadSpi",
      {.erases = 1, .blockPauseMs = kBlockPauseMs, .finishFirst = false, .addressTexts = false});
}

// The image lives on this frame and is shared by both lambdas. The prepare stage measures it and
// checks that it fits before the body runs, and a failure of either returns StepGo::Stop, so the
// body never sees an unmeasured image.
BOOL MPTestOperationQC1300Sata::RunSpiDownloadStep(
    const wchar_t* where, const std::function<BOOL(const CString& title, PaddedImage& image)>& body,
    StepFrame::Begin begins) {
  PaddedImage image;
  const auto measureAndFit = [&](StepRun& run) {
    const CString path = PackageFolder(*this) + m_strFwFileName;
    DebugPrint(L"%s [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
    return image.Measure(*this, run.Title(), path) && SpiImageFits(*this, where, run.Title(), image)
               ? StepGo::On
               : StepGo::Stop;
  };
  return RunStep(MP_STEP_DOWNLOAD_SPI, {.begin = begins, .prepare = measureAndFit},
                 [&](StepRun& run) { return body(run.Title(), image); });
}

BOOL MPTestOperationQC1300Sata::DownloadSpiAs(const wchar_t* where, const SpiDownloadStyle& style) {
  // Order: controller prepare, the erases, the finish if it comes first, the image load, the write
  // and tag, the finish if it comes last, then the pass text. A failed prepare, erase or finish
  // each reports kTextEraseNorFail.
  return RunSpiDownloadStep(where, [&](const CString& title, PaddedImage& image) -> BOOL {
    auto finish = [&] {
      if (SpiDownloadFinish()) return true;
      SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
      return false;
    };
    if (!SpiDownloadPrepare()) {
      SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
      return 0;
    }
    // With style.erases zero, no erase runs.
    for (int erase = 0; erase < style.erases; ++erase) {
      if (!m_pSsd->DeviceEraseNor(0)) {
        SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
        return 0;
      }
      Sleep(kEraseSettleMs);
    }
    // The finish runs once in either order, here or after the write, depending on finishFirst.
    if (style.finishFirst && !finish()) return 0;
    DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
    // No text is set here on failure; whatever Load reports is left as it is.
    if (!image.Load(*this, title)) return 0;
    if (style.addressTexts) {
      // Texts 45, 44 and 46 with the block's address.
      if (!WriteSpiImageAndTag(title, image,
                               {.pauseBeforeWriteMs = style.blockPauseMs,
                                .pauseAfterWriteMs = style.blockPauseMs})) {
        return 0;
      }
    } else {
      BYTE readBack[kSpiSectorBytes];
      // Steps through the padded image a sector at a time, each sector going to kSpiWindowAddress
      // plus its offset. For example, a padded length of three sectors writes offsets 0, S and 2S.
      for (DWORD offset = 0; offset < image.Padded(); offset += kSpiSectorBytes) {
        Sleep(static_cast<DWORD>(style.blockPauseMs));
        const BlockFault fault =
            WriteBlockVerified(kSpiWindowAddress + offset, image.Data() + offset, readBack,
                               kSpiSectorBytes, style.blockPauseMs);
        if (fault != BlockFault::None) {
          SetDeviceInfo(GetMessageText(SpiBlockText(fault, kTextCheckSpiFail)), title.GetString());
          return 0;
        }
      }
      // The tag goes in only after every block of the image has verified. On failure it has set
      // its own text.
      if (!TagSettingsSector(title)) return 0;
    }
    if (!style.finishFirst && !finish()) return 0;
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  });
}

// A read-modify-write of the whole settings sector: only SetDownloadTag's changes differ from what
// was read back. A failed read reports kTextReadSpiFail, and a compare mismatch reports
// kTextSetDownloadTagFail.
bool MPTestOperationQC1300Sata::TagSettingsSector(const CString& title) {
  BYTE sector[kSpiSectorBytes] = {};
  if (!m_pSsd->DeviceReadBlk(kSpiSettingsSector, 1, kSpiSectorBytes, sector)) {
    SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
    return false;
  }
  SetDownloadTag(sector);
  BYTE readBack[kSpiSectorBytes];
  const BlockFault fault =
      WriteBlockVerified(kSpiSettingsSector, sector, readBack, kSpiSectorBytes, kTagPauseMs);
  if (fault == BlockFault::None) return true;
  SetDeviceInfo(GetMessageText(SpiBlockText(fault, kTextSetDownloadTagFail)), title.GetString());
  return false;
}

// Any failure returns 0 without setting a device text. DownloadSpiAs reports it as
// kTextEraseNorFail.
BOOL MPTestOperationQC1300Sata::SpiDownloadPrepare() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::SpiDownloadPrepare";
  auto read = [&](DWORD address, DWORD* value) {
    return m_pSsd->DeviceReadReg(address, sizeof(DWORD), value) != 0;
  };
  auto write = [&](DWORD address, DWORD value) {
    return m_pSsd->DeviceWriteReg(address, sizeof(DWORD), &value) != 0;
  };
  // The control word: host access on, the write mode in bits 4:2, access off.
  DWORD control = 0;
  if (!read(kSpiControlRegister, &control)) return 0;
  // Three writes in order: the access bit set on the read value; the mode field replaced by
  // host-write mode with access still on; the same word with access cleared.
  const DWORD access = control | kSpiAccessBit;
  const DWORD mode = (access & ~kSpiModeBits) | kSpiHostWriteMode;
  if (!write(kSpiControlRegister, access) || !write(kSpiControlRegister, mode) ||
      !write(kSpiControlRegister, mode & ~kSpiAccessBit)) {
    return 0;
  }
  // One register changed and read back, the two values logged.
  auto change = [&](DWORD address, const wchar_t* name, DWORD set, DWORD clear, DWORD* after) {
    DWORD before = 0;
    if (!read(address, &before)) return false;
    DebugPrint(L"%s -> %s before write: 0x%08x\n", where, name, before);
    if (!write(address, (before & ~clear) | set) || !read(address, after)) return false;
    DebugPrint(L"%s -> %s after write: 0x%08x\n", where, name, *after);
    return true;
  };
  DWORD after = 0;
  if (!change(qc1300::kBurstWriteRegister, L"burst write En", 0, kBurstWriteEnable, &after) ||
      (after & kBurstWriteEnable) != 0) {
    return 0;
  }
  if (!change(qc1300::kSpicEnableRegister, L"SPIC En", 0, kSpicEnable, &after) ||
      (after & kSpicEnable) != 0) {
    return 0;
  }
  if (!change(qc1300::kSpicControlRegister, L"SPIC ctrl", kSpicControlBits, 0, &after)) return 0;
  // Both control bits must be set in the read-back; a read-back of 0x01000000, for example,
  // returns 0.
  return (after & kSpicControlBits) == kSpicControlBits ? 1 : 0;
}

// The three patch words go, in order, to the same MDIO register with 50 ms after each, and the
// first failed write stops the step. The failure text carries no title.
BOOL MPTestOperationQC1300Sata::PatchForVersionA() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::PatchForVersionA";
  DebugPrint(L"%s -> \n", where);
  return RunStep(MP_STEP_PREPARE_FOR_DOWNLOAD_SPI, {}, [&](StepRun& run) -> BOOL {
    for (const DWORD word : kMdioPatch) {
      if (!m_pSsd->DeviceWriteReg(ControllerFamily::kMdioRegister, sizeof(word), &word)) {
        DebugPrint(L"%s -> [DUT %d] Write reg(0x%08x -> 0x%08x) fail\n", where, m_nDut,
                   ControllerFamily::kMdioRegister, word);
        SetDeviceInfo(GetMessageText(kTextDeviceOperationFail));
        return 0;
      }
      Sleep(kMdioPauseMs);
    }
    SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
    return 1;
  });
}

// This is not a step and sets no device text. A blank mapping word returns 1 with no erase, an
// unreadable one returns 0, and only a set word leads to erasing the whole NOR.
BOOL MPTestOperationQC1300Sata::ClearBankMapping() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::ClearBankMapping";
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) return 0;
  const MappingWord word = BankMappingBlank(where);
  if (word != MappingWord::Set) return word == MappingWord::Blank ? 1 : 0;
  if (!m_pSsd->DeviceEraseNor(0)) {
    DebugPrint(L"%s -> [DUT %d] erase nor flash fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}

MPTestOperationQC1300Sata::MappingWord MPTestOperationQC1300Sata::BankMappingBlank(
    const wchar_t* where) {
  BYTE word[4] = {};
  if (!m_pSsd->DeviceReadReg(qc1300::kSpiBankMappingWord, sizeof word, word)) {
    DebugPrint(L"%s -> [DUT %d] Read register(0x%08x) fail\n", where, m_nDut,
               qc1300::kSpiBankMappingWord);
    return MappingWord::Unreadable;
  }
  // A blank word: the NOR holds no mapping of an earlier part.
  const bool blank = word[0] == 0xFF && word[1] == 0xFF && word[2] == 0xFF && word[3] == 0xFF;
  return blank ? MappingWord::Blank : MappingWord::Set;
}

BOOL MPTestOperationQC1300Sata::UnlockSpi() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::UnlockSpi";
  DebugPrint(L"%s -> \n", where);
  return RunStep(MP_STEP_LLF_INIT, {}, [&](StepRun& run) -> BOOL {
    // Both arguments are the unlock code. A pass waits 3 s before reporting.
    if (m_pSsd->DeviceLlfInit(kUnlockCode, kUnlockCode)) {
      Sleep(kUnlockSettleMs);
      SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
      return 1;
    }
    DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
    // The step's own failure, not the text the step before it left.
    SetDeviceInfo(GetMessageText(kTextFail), run.Title().GetString());
    return 0;
  });
}

BOOL MPTestOperationQC1300Sata::SetLlfTag() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::SetLlfTag";
  DebugPrint(L"%s -> \n", where);
  return RunStep(MP_STEP_SET_LLF_TAG, {}, [&](StepRun& run) -> BOOL {
    const DWORD tag = kLlfTag;
    // The failure text below carries no title, unlike the pass text.
    if (m_pSsd->DeviceWriteReg(qc1300::kLlfTagRegister, sizeof(tag), &tag)) {
      SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
      return 1;
    }
    DebugPrint(L"%s -> [DUT %d] Write reg fail\n", where, m_nDut);
    SetDeviceInfo(GetMessageText(kTextDeviceOperationFail));
    return 0;
  });
}
