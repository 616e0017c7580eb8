// The QC1500 line's LLF steps. Its loaders move in 4 KiB units (eight
// blocks a command): the banka1 in two sections - the first 0x38000 bytes
// at the loader's address, the rest at 0x80220000 - and the bank image of
// the LLF. Its configuration image carries, beside the serial number and
// model name, the world-wide name and eight pattern words.
#include <cstring>
#include <iterator>
#include <vector>

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kUnitBytes = 4096;
constexpr DWORD kUnitBlocks = kUnitBytes / 512;
constexpr DWORD kSection1Bytes = 0x38000;
constexpr DWORD kSection2Address = kBanka1SecondSectionAddress;

constexpr DWORD kWorldWideNameOffset = 104;
constexpr DWORD kPatternOffset = 1896;
// The loader's memory-test pattern words: the same on every drive.
constexpr DWORD kConfigPatternWords[8] = {0x5A5AA5A5, 0xA5A55A5A, 0x00FF00FF, 0xFF00FF00,
                                          0x0F0F0F0F, 0xF0F0F0F0, 0x33CC33CC, 0xCC33CC33};
constexpr DWORD kPatchedConfigBytes = kPatternOffset + sizeof(kConfigPatternWords);

using BlockFault = MPTestOperation::BlockFault;

// One 4 KiB unit written at `address`, read back and compared; the drive
// is open.
BlockFault WriteUnitVerified(QrxSSD& drive, DWORD address, const BYTE* unit) {
  if (!drive.DeviceWriteBlk(address, kUnitBlocks, kUnitBytes, unit)) return BlockFault::Write;
  std::vector<BYTE> readBack(kUnitBytes, 0);
  if (!drive.DeviceReadBlk(address, kUnitBlocks, kUnitBytes, readBack.data()))
    return BlockFault::Read;
  return std::memcmp(readBack.data(), unit, kUnitBytes) == 0 ? BlockFault::None
                                                             : BlockFault::Compare;
}

// `length` bytes (whole units) at `address`; the first failure and where.
BlockFault WriteUnits(QrxSSD& drive, DWORD address, const BYTE* data, DWORD length, DWORD* at) {
  for (DWORD offset = 0; offset < length; offset += kUnitBytes) {
    *at = address + offset;
    const BlockFault fault = WriteUnitVerified(drive, *at, data + offset);
    if (fault != BlockFault::None) return fault;
  }
  return BlockFault::None;
}

// A file read whole into a zero-filled buffer of whole units; texts 38 and
// 39 with `title` and the path when it cannot be (39, before any buffer,
// for a file whose units a DWORD cannot count).
bool ReadUnitImage(MPTestOperation& op, const CString& title, const CString& path,
                   std::vector<BYTE>& image, DWORD* length) {
  UINT64 fileLength = 0;
  if (!op.GetFileLen(path, &fileLength) || fileLength == 0) {
    op.SetDeviceInfo(GetMessageText(kTextCheckFileFail), title.GetString(), path.GetString());
    return false;
  }
  DWORD padded = 0;
  if (RoundUpWithin(fileLength, kUnitBytes, kDwordRange, &padded)) {
    *length = static_cast<DWORD>(fileLength);
    image.assign(padded, 0);
    if (op.ReadFileToBuffer(path, image.data(), *length)) return true;
  }
  op.SetDeviceInfo(GetMessageText(kTextFileDataFail), title.GetString(), path.GetString());
  return false;
}

}  // namespace

BOOL MPTestOperationQC1500Nvme::DownloadBanka1() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::DownloadBanka1";
  const auto download = [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    const CString path = PackageFolder(*this) + L"banka1_llf.ram";
    std::vector<BYTE> image;
    DWORD length = 0;
    if (!ReadUnitImage(*this, title, path, image, &length)) return 0;
    const DWORD size = static_cast<DWORD>(image.size());
    DebugPrint(L"%s -> [DUT %d] FileLen: %u, DataSize: %u\n", where, m_nDut, length, size);
    const DWORD section1 = size < kSection1Bytes ? size : kSection1Bytes;
    const DWORD section2 = size - section1;
    DebugPrint(L"%s -> [DUT %d] SectionLen1: %u, SectionLen2: %u\n", where, m_nDut, section1,
               section2);
    (void)ReadAddressFromBuf(image.data(), static_cast<int>(section1), &m_dwBanka1Address,
                             &m_dwFcTableAddress, &m_dwConfigAddress, &m_dwBankImageAddress);
    return WriteBanka1Attempts(
        run, {.where = where, .dutInRetryLine = true, .firstIndex = 0, .logsPass = false},
        [&](DWORD* failedAt) {
          BlockFault fault =
              WriteUnits(*m_pSsd, m_dwBanka1Address, image.data(), section1, failedAt);
          if (fault == BlockFault::None) {
            DebugPrint(L"%s -> [DUT %d] Download banka1 section2\n", where, m_nDut);
            fault =
                WriteUnits(*m_pSsd, kSection2Address, image.data() + section1, section2, failedAt);
          }
          return fault;
        });
  };
  // One session per attempt, each opened by the attempt.
  return RunStep(MP_STEP_DOWNLOAD_BANKA1,
                 {.opener = StepFrame::Opener::Body, .end = StepFrame::End::AfterCloseEvenUnopened},
                 download);
}

BOOL MPTestOperationQC1500Nvme::DoLlf() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::DoLlf";
  std::vector<BYTE> image;
  const auto readImage = [&](StepRun& run) {
    const CString path = PackageFolder(*this) + m_strBankImageName;
    DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
    DWORD length = 0;
    return ReadUnitImage(*this, run.Title(), path, image, &length) ? StepGo::On
                                                                   : StepGo::StopAndEnd;
  };
  const auto format = [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    DWORD at = m_dwBankImageAddress;
    const BlockFault fault = WriteUnits(*m_pSsd, m_dwBankImageAddress, image.data(),
                                        static_cast<DWORD>(image.size()), &at);
    if (fault != BlockFault::None) {
      SetDeviceInfo(GetMessageText(BlockFaultText(fault)), title.GetString(), at);
      return 0;
    }
    if (!m_pSsd->DeviceLlfAll()) {
      SetDeviceInfo(GetMessageText(kTextLlfAllFail), title.GetString());
      return 0;
    }
    Sleep(static_cast<DWORD>(m_nLlfAllWaitTime > 0 ? m_nLlfAllWaitTime : 0));
    return AwaitLlfCommand(title, m_nLlfPollCount, m_nLlfPollInterval,
                           L"Do llf get error, resp data:", LlfErrorText::Category);
  };
  return RunStep(MP_STEP_DO_LLF,
                 {.prepare = readImage, .end = StepFrame::End::AfterCloseEvenUnopened}, format);
}

BOOL MPTestOperationQC1500Nvme::DownloadConfig() {
  const BlockPatch extra[] = {
      {kWorldWideNameOffset, m_worldWideName, sizeof(m_worldWideName)},
      {kPatternOffset, kConfigPatternWords, sizeof(kConfigPatternWords)},
  };
  return SendConfigImage(extra, static_cast<int>(std::size(extra)), kPatchedConfigBytes);
}
