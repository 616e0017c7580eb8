// The banka1 RAM loader into controller RAM: the package's loader with the
// addresses its trailer names, a loader of a given path, and the image that
// unlocks the SPI flash of the drive's SPI version.
#include <cstring>
#include <functional>
#include <optional>

#include "Banka1AddressTrailer.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kSpiVersionTagRegister = 0xA003FFD0;
constexpr int kBanka1Attempts = 2;

// A banka1 download: the image of the path that `pathOf` gives (none: the
// step fails with its text) measured before the open, then loaded into RAM
// at m_dwBanka1Address in verified pieces, after the trailer's addresses
// (when `readTrailer`) have replaced the members. Every failure ends the
// step, a drive that cannot be opened too.
BOOL LoadBanka1(MPTestOperation& op, const wchar_t* where, bool readTrailer,
                const std::function<std::optional<CString>()>& pathOf) {
  PaddedImage image;
  const auto measure = [&](StepRun& run) {
    const std::optional<CString> path = pathOf();
    if (!path) return StepGo::StopAndEnd;
    DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, op.m_nDut, path->GetString());
    return image.Measure(op, run.Title(), *path) ? StepGo::On : StepGo::StopAndEnd;
  };
  return op.RunStep(
      MP_STEP_DOWNLOAD_BANKA1, {.prepare = measure, .end = StepFrame::End::AfterCloseEvenUnopened},
      [&](StepRun& run) -> BOOL {
        if (!image.Load(op, run.Title())) return 0;
        // An image without a valid trailer still goes; the members keep theirs.
        if (readTrailer) {
          (void)op.ReadAddressFromBuf(image.Data(), static_cast<int>(image.Length()),
                                      &op.m_dwBanka1Address, &op.m_dwFcTableAddress,
                                      &op.m_dwConfigAddress, &op.m_dwBankImageAddress);
        }
        if (!op.WriteVerifiedPieces(run.Title(), op.m_dwBanka1Address, image.Data(), image.Padded(),
                                    {}))
          return 0;
        op.SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
        return 1;
      });
}

}  // namespace

BOOL MPTestOperation::ReadAddressFromBuf(const BYTE* image, int length, DWORD* banka1,
                                         DWORD* fcTable, DWORD* config, DWORD* bankImage) {
  const wchar_t* where = L"MPTestOperation::ReadAddressFromBuf";
  if (image == nullptr || length <= 0) return 0;
  const auto fileLength = static_cast<DWORD>(length);
  // A trailer that would reach past the file's end is none.
  const DWORD last = fileLength - sizeof(Banka1AddressTrailer);
  if (fileLength < sizeof(Banka1AddressTrailer) || m_nAddressInBank1Llf > last) {
    DebugPrint(L"%s -> [DUT %d] No trailer inside the image of %u bytes (setting %u)\n", where,
               m_nDut, fileLength, m_nAddressInBank1Llf);
    return 0;
  }
  const DWORD at = m_nAddressInBank1Llf != 0 ? m_nAddressInBank1Llf : last;
  Banka1AddressTrailer trailer;
  std::memcpy(&trailer, image + at, sizeof(trailer));
  if (trailer.tag != kBanka1TrailerTag || trailer.endTag != kBanka1TrailerTag) {
    DebugPrint(L"%s -> [DUT %d] Tag in banka1 0x%08x 0x%08x\n", where, m_nDut, trailer.tag,
               trailer.endTag);
    return 0;
  }
  *config = trailer.configAddress;
  *banka1 = trailer.banka1Address;
  *fcTable = trailer.fcTableAddress;
  *bankImage = trailer.bankImageAddress;
  DebugPrint(L"%s -> [DUT %d] Addr: 0x%08x 0x%08x 0x%08x 0x%08x\n", where, m_nDut, *banka1,
             *fcTable, *config, *bankImage);
  return 1;
}

BOOL MPTestOperation::WriteBanka1Attempts(StepRun& run, const Banka1AttemptLog& log,
                                          const std::function<BlockFault(DWORD* failedAt)>& write) {
  const CString& title = run.Title();
  for (int attempt = 0; attempt < kBanka1Attempts; ++attempt) {
    const int index = log.firstIndex + attempt;
    if (log.dutInRetryLine) {
      DebugPrint(L"%s -> [DUT %d] Retry index: %d\n", log.where, m_nDut, index);
    } else {
      DebugPrint(L"%s -> Retry index: %d\n", log.where, index);
    }
    if (!run.Open()) return 0;
    DWORD at = m_dwBanka1Address;
    const BlockFault fault = write(&at);
    if (fault == BlockFault::None) {
      if (log.logsPass) DebugPrint(L"%s -> PASS\n", log.where);
      SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
      return 1;
    }
    // A mismatch is the image's or the memory's: a second try won't mend it.
    if (fault == BlockFault::Compare || attempt + 1 == kBanka1Attempts) {
      SetDeviceInfo(GetMessageText(BlockFaultText(fault)), title.GetString(), at);
      return 0;
    }
    run.Close();
  }
  return 0;
}

BOOL MPTestOperation::DownloadBanka1() {
  const CString path = PackageFolder(*this) + L"banka1_llf.ram";
  return LoadBanka1(*this, L"MPTestOperation::DownloadBanka1", true,
                    [&]() -> std::optional<CString> { return path; });
}

BOOL MPTestOperation::DownloadBanka1File(CString path) {
  return LoadBanka1(*this, L"MPTestOperation::DownloadBanka1File", false,
                    [&]() -> std::optional<CString> { return path; });
}

BOOL MPTestOperation::DownloadBanka1ForUnlockSpi() {
  return LoadBanka1(*this, L"MPTestOperation::DownloadBanka1ForUnlockSpi", false,
                    [&]() -> std::optional<CString> {
                      BYTE tag = 0;
                      if (!GetSpiVersionTag(&tag)) {
                        SetDeviceInfo(L"%s", GetMessageText(kTextDeviceOperationFail));
                        return std::nullopt;
                      }
                      CString path;
                      path.Format(L"%sunlock_spi_%d.ram", PackageFolder(*this).GetString(), tag);
                      return path;
                    });
}

BOOL MPTestOperation::GetSpiVersionTag(BYTE* tag) {
  const wchar_t* where = L"MPTestOperation::GetSpiVersionTag";
  DebugPrint(L"%s -> [DUT %d] Get spi version tag\n", where, m_nDut);
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Device open fail\n", where, m_nDut);
    return 0;
  }
  DWORD word = 0;
  if (!m_pSsd->DeviceReadReg(kSpiVersionTagRegister, sizeof(word), &word)) return 0;
  *tag = static_cast<BYTE>(word);
  DebugPrint(L"%s -> [DUT %d] Get spi version tag: 0x%02x\n", where, m_nDut, *tag);
  return 1;
}
