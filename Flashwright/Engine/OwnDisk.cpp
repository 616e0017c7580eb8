// The maker's own disks, told through the SATA library by the disk's path or
// its ATA IDENTIFY data, and the deletion of a drive's partition table.
#include <cctype>
#include <cstring>

#include "DebugPrint.h"
#include "General.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "OwnDiskMarkers.h"
#include "QrxAtad.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"
#include "discovery/DiskOperation.h"

namespace {

// The SATA library's disk slot that the test of a disk uses.
constexpr int kDiskSlot = 0;
constexpr int kIdentifyBytes = 512;
constexpr wchar_t kMakerName[] = L"quenrix";
// IDENTIFY words 27-46: the model number, two characters a word.
constexpr int kModelWord = 27;
constexpr int kModelWords = 20;
// IDENTIFY words 129-136 as stored: the maker's name and an underscore, in
// ATA byte-swapped order.
constexpr int kVendorTextOffset = 258;
constexpr int kVendorTextBytes = 16;
constexpr char kSwappedMarker[] = "uqneir_x";

// Closes the SATA library's disk slot when the test leaves.
class DiskSlot {
 public:
  explicit DiskSlot(int diskNumber) : open_(DiskOpen(diskNumber, kDiskSlot) != 0) {}
  ~DiskSlot() {
    if (open_) (void)DiskClose(kDiskSlot);
  }
  DiskSlot(const DiskSlot&) = delete;
  DiskSlot& operator=(const DiskSlot&) = delete;
  [[nodiscard]] bool IsOpen() const { return open_; }

 private:
  bool open_;
};

bool NamesMaker(CString text) {
  text.MakeLower();
  return text.Find(kMakerName) >= 0;
}

}  // namespace

BOOL IdentifyNamesMaker(const BYTE* identify) {
  char model[kModelWords * 2 + 1] = {};
  WORD words[kModelWords];
  std::memcpy(words, identify + kModelWord * 2, sizeof(words));
  CGeneral::WordsToBytes(words, kModelWords, reinterpret_cast<BYTE*>(model));
  if (NamesMaker(CString(model))) return 1;
  // The 16 raw bytes, and never more: they need not end in a zero.
  char vendor[kVendorTextBytes + 1] = {};
  std::memcpy(vendor, identify + kVendorTextOffset, kVendorTextBytes);
  for (char& c : vendor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::strncmp(vendor, kSwappedMarker, sizeof(kSwappedMarker) - 1) == 0 ? 1 : 0;
}

BOOL MPTestOperation::IsQxDisk(DEVINST disk) {
  const wchar_t* where = L"MPTestOperation::IsQxDisk";
  const int number = DiskOperation::GetDiskNum(disk);
  const DiskSlot slot(number);
  if (!slot.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open disk (%d) fail\n", where, m_nDut, number);
    return 0;
  }
  CString path;
  if (!DiskGetDiskPath(path, kDiskSlot)) {
    DebugPrint(L"%s -> [DUT %d] Get disk path fail, confirm the link\n", where, m_nDut);
    return 0;
  }
  DebugPrint(L"%s -> [DUT %d] Get disk path: %s\n", where, m_nDut, path.GetString());
  if (NamesMaker(path)) return 1;
  BYTE identify[kIdentifyBytes] = {};
  if (!DiskIdentify(kIdentifyBytes, identify, kDiskSlot)) return 0;
  return IdentifyNamesMaker(identify);
}

BOOL MPTestOperation::DeletePartitionInfo() {
  const wchar_t* where = L"MPTestOperation::DeletePartitionInfo";
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  const CString title = StepTitle(MP_STEP_CLEAR_PARTITION);
  const BOOL result = RunStep(title, StepFrame::HelpersOpen(), [&](StepRun& /*run*/) -> BOOL {
    (void)m_pSsd->GetAllPath();
    const int number = DiskOperation::GetDiskNum(m_pSsd->m_diskInst);
    if (number == -1) {
      DebugPrint(L"%s -> [DUT %d] Get disk number fail\n", where, m_nDut);
      return 0;
    }
    if (!DiskOperation::DeleteDiskLayout(number)) {
      DebugPrint(L"%s -> [DUT %d] Delete partition fail\n", where, m_nDut);
      return 0;
    }
    DebugPrint(L"%s -> [DUT %d] Partition on disk deleted\n", where, m_nDut);
    return 1;
  });
  // The text follows the step's end.
  SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), title.GetString());
  return result;
}
