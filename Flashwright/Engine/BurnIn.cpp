// The read/write burn-in after an LLF: random data over the drive's first
// 10 MiB in transfers of its maximum size, each read back and compared.
// It destroys what those sectors held.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// 10 MiB; the loop covers only whole transfers of this span, so with a 0x30000-byte transfer 53
// transfers run and the last 0x10000 bytes are not tested.
constexpr DWORD kBurnInBytes = 0xA00000;
constexpr DWORD kSectorBytes = 512;
// Selects the rand() branch of FillDataPattern.
constexpr int kRandomPattern = -1;
constexpr BYTE kAlternatingPattern[] = {0x55, 0x55, 0xAA, 0xAA};

}  // namespace

// Values from -6 to -1 choose a generated pattern and 0 to 255 fill with that byte. Ramps use the
// low byte of the index, so they wrap every 256 bytes: -2 gives 00 01 02…, -3 gives 00 FF FE…, -4
// gives 80 81…, -5 gives 80 7F….
BOOL MPTestOperation::FillDataPattern(int pattern, BYTE* buffer, UINT64 length) {
  if (pattern < -6 || pattern > 255) return 0;
  // Reseeded from the tick count on each call, so two calls made within the same tick produce the
  // same bytes.
  if (pattern == -1) std::srand(GetTickCount());
  for (UINT64 i = 0; i < length; ++i) {
    const BYTE step = static_cast<BYTE>(i);
    switch (pattern) {
      case -6:  // the last group is cut at the buffer's end
        buffer[i] = kAlternatingPattern[i % sizeof kAlternatingPattern];
        break;
      case -5: buffer[i] = static_cast<BYTE>(0x80 - step); break;
      case -4: buffer[i] = static_cast<BYTE>(0x80 + step); break;
      case -3: buffer[i] = static_cast<BYTE>(0 - step); break;
      case -2: buffer[i] = step; break;
      case -1: buffer[i] = static_cast<BYTE>(std::rand()); break;
      default: buffer[i] = static_cast<BYTE>(pattern); break;
    }
  }
  return 1;
}

// Writes, reads back and compares one maximum-size transfer at a time from LBA 0 upward and stops
// at the first failure. The device is closed on every path once it has opened.
BOOL MPTestOperation::RawDiskBurnIn() {
  const wchar_t* where = L"MPTestOperation::RawDiskBurnIn";
  if (!m_pSsd->DeviceOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open device fail\n", where, m_nDut);
    return 0;
  }
  BOOL result = 1;
  DWORD length = 0;
  std::unique_ptr<BYTE[]> written;
  std::unique_ptr<BYTE[]> read;
  // A drive that names no transfer size cannot be tested in transfers.
  if (!m_pSsd->DeviceGetMaxTxLen(&length) || length == 0) {
    DebugPrint(L"%s -> [DUT %d] Get max tx size fail\n", where, m_nDut);
    result = 0;
  } else {
    written.reset(new (std::nothrow) BYTE[length]);
    read.reset(new (std::nothrow) BYTE[length]);
    if (!written || !read) {
      DebugPrint(L"%s -> [DUT %d] Allocate memory fail\n", where, m_nDut);
      result = 0;
    }
  }
  // Assumes a transfer is a whole number of 512-byte sectors; e.g. 131072 bytes gives 256 sectors.
  const DWORD sectors = length / kSectorBytes;
  // The result check keeps a zero length out of the division; e.g. 0xA00000 / 131072 gives 80
  // transfers covering LBAs 0 to 20479.
  const DWORD transfers = result ? kBurnInBytes / length : 0;
  DWORD lba = 0;
  for (DWORD index = 0; index < transfers && result; ++index) {
    DebugPrint(L"%s -> [DUT %d] Burnin test, index: %u, startlba: %u\n", where, m_nDut, index, lba);
    std::memset(written.get(), 0, length);
    std::memset(read.get(), 0, length);
    (void)FillDataPattern(kRandomPattern, written.get(), length);
    if (!m_pSsd->DeviceWrite10(lba, sectors, length, written.get())) {
      DebugPrint(L"%s -> [DUT %d] Write data to disk fail, ErrorCode: %u\n", where, m_nDut,
                 GetLastError());
      result = 0;
    } else if (!m_pSsd->DeviceRead10(lba, sectors, length, read.get())) {
      DebugPrint(L"%s -> [DUT %d] Read data from disk fail, ErrorCode: %u\n", where, m_nDut,
                 GetLastError());
      result = 0;
    } else if (std::memcmp(written.get(), read.get(), length) != 0) {
      DebugPrint(L"%s -> [DUT %d] Compare data fail\n", where, m_nDut);
      result = 0;
    }
    lba += sectors;
  }
  (void)m_pSsd->DeviceClose();
  return result;
}

BOOL MPTestOperation::ReadWriteTest() {
  // Taken before the step starts, so the logged time also covers the controller and disk queries
  // and the opening of the drive.
  const clock_t started = clock();
  // A drive the host cannot describe fails before the step begins; its end
  // still goes.
  const auto describe = [&](StepRun& run) {
    if (!m_pSsd->GetControllerInfo()) {
      SetDeviceInfo(GetMessageText(kTextControllerInfoFail), run.Title().GetString());
      return StepGo::StopAndEnd;
    }
    if (!m_pSsd->GetDiskInfo()) {
      SetDeviceInfo(GetMessageText(kTextDiskInfoFail), run.Title().GetString());
      return StepGo::StopAndEnd;
    }
    return StepGo::On;
  };
  return RunStep(
      MP_STEP_READ_WRITE_TEST,
      {.begin = StepFrame::Begin::BeforeBody,
       .prepare = describe,
       .opener = StepFrame::Opener::Helpers},
      [&](StepRun& run) -> BOOL {
        const CString& title = run.Title();
        if (!RawDiskBurnIn()) {
          SetDeviceInfo(GetMessageText(kTextBurninFail), title.GetString());
          return 0;
        }
        DebugPrint(L"%s -> [DUT %d] Burnin time: %d\n", L"MPTestOperation::ReadWriteTest", m_nDut,
                   static_cast<int>(clock() - started));
        CString serial(m_pSsd->m_szSerialNumber);
        CString model(m_pSsd->m_szModelNumber);
        // m_capacity divided by 1024 three times, e.g. 512·1024³ gives 512.0.
        const double capacityGiB = static_cast<double>(m_pSsd->m_capacity) / 1024 / 1024 / 1024;
        SetDeviceInfo(GetMessageText(kTextPassWithIdentity), title.GetString(),
                      serial.Trim().GetString(), model.Trim().GetString(), capacityGiB);
        return 1;
      });
}
