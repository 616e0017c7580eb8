// The four FC tables into controller RAM, one after the other from the FC
// table address, and a file of any path into controller memory.
#include <iterator>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"
#include "UpdateImage.h"

namespace {

// The tables in their order. Each starts where the one before ended (its
// own length, not a whole block), but for the seed table, which starts one
// block after the index table: the index table gets that block and must
// not be longer.
struct FcTable {
  const wchar_t* file;
  const wchar_t* failure;
};
constexpr FcTable kFcTables[] = {
    {kUpdateTableFiles[0], L"%sDownload parser tables fail."},
    {kUpdateTableFiles[1], L"%sDownload sequencer tables fail."},
    {kUpdateTableFiles[2], L"%sDownload index tables fail."},
    {kUpdateTableFiles[3], L"%sDownload seed tables fail."},
};
constexpr int kIndexTable = 2;
constexpr DWORD kIndexTableSpan = 512;
// The tables go through WriteMultiBlocks, whose length is an int: a table
// must stay below it, its last block rounded up included.
constexpr UINT64 kTableCapacity = 0x7FFFFFFF;

}  // namespace

BOOL MPTestOperation::DownloadFcTable() {
  const wchar_t* where = L"MPTestOperation::DownloadFcTable";
  constexpr int kTables = static_cast<int>(std::size(kFcTables));
  PaddedImage images[kTables];
  const auto load = [&](StepRun& run) {
    const CString& title = run.Title();
    const CString folder = PackageFolder(*this);
    for (int i = 0; i < kTables; ++i) {
      if (!images[i].Measure(*this, title, folder + kFcTables[i].file, kTableCapacity))
        return StepGo::StopAndEnd;
    }
    // An index table over its block would run into the seed table.
    if (images[kIndexTable].Length() > kIndexTableSpan) {
      DebugPrint(L"%s -> [DUT %d] Index table of %u bytes, more than %u\n", where, m_nDut,
                 images[kIndexTable].Length(), kIndexTableSpan);
      SetDeviceInfo(kFcTables[kIndexTable].failure, title.GetString());
      return StepGo::StopAndEnd;
    }
    for (PaddedImage& image : images) {
      if (!image.Load(*this, title)) return StepGo::StopAndEnd;
    }
    return StepGo::On;
  };
  return RunStep(
      MP_STEP_DOWNLOAD_FC_TABLE, {.prepare = load, .end = StepFrame::End::AfterCloseEvenUnopened},
      [&](StepRun& run) -> BOOL {
        DWORD address = m_dwFcTableAddress;
        for (int i = 0; i < kTables; ++i) {
          if (!WriteMultiBlocks(address, static_cast<int>(images[i].Length()), images[i].Data())) {
            SetDeviceInfo(kFcTables[i].failure, run.Title().GetString());
            return 0;
          }
          address += i == kIndexTable ? kIndexTableSpan : images[i].Length();
        }
        SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
        return 1;
      });
}

BOOL MPTestOperation::DownloadFile(DWORD address, CString path) {
  PaddedImage image;
  if (image.Find(*this, path) != PaddedImage::Size::Fits || !image.Read(*this)) return 0;
  return WriteVerifiedPieces(CString(), address, image.Data(), image.Padded(), {.setTexts = false});
}
