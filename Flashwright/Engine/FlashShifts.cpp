// The NAND geometry as the controller's shift counts: the page shift of a
// page count, and the block, page and SLC-page shifts of the configuration's
// geometry, packed into the word the system-block and ROM settings take.
#include "DebugPrint.h"
#include "General.h"
#include "MPTestOperation.h"
#include "NandFlashConfig.h"

namespace {

// The smallest s with 2^s >= value (0 for 0 and 1).
int ShiftOf(DWORD value) {
  const int floor = CGeneral::Log2(value);
  return (DWORD{1} << floor) < value ? floor + 1 : floor;
}

// Kinds of SYS_BANKMAPPING whose page shift counts every page of a block.
bool CountsAllPages(DWORD kind) { return kind == 1 || kind == 3 || kind == 8 || kind == 10; }

}  // namespace

int MPTestOperation::GetPageShift(DWORD pageCount) {
  const int shift = ShiftOf(pageCount);
  DebugPrint(L"%s -> [DUT %d] Page num: %u, page shift: %u\n", L"MPTestOperation::GetPageShift",
             m_nDut, pageCount, shift);
  return shift;
}

DWORD MPTestOperation::GetSlcPageBlockShift() {
  const wchar_t* where = L"MPTestOperation::GetSlcPageBlockShift";
  DWORD mapping = 0;
  DWORD blocks = 0;
  DWORD pages = 0;
  (void)NandFlashConfig::GetConfigValue(L"SYS_BANKMAPPING", &mapping);
  (void)NandFlashConfig::GetConfigValue(L"BlockNumPerLun", &blocks);
  (void)NandFlashConfig::GetConfigValue(L"PageNumPerBlock", &pages);
  const DWORD kind = (mapping >> 24) & 0xF;
  const DWORD bitsPerCell = (mapping >> 20) & 0xF;
  DWORD slcPages = 0;
  if (bitsPerCell == 0 || bitsPerCell == 1) slcPages = pages;
  if (bitsPerCell == 3) slcPages = pages / 3;
  if (bitsPerCell == 4) slcPages = pages / 4;
  // A count of 0 (an item missing, or bits per cell the controller does not
  // know) has no shift: it stays 0 and says so.
  for (const auto& [name, count] :
       {std::pair{L"BlockNumPerLun", blocks}, std::pair{L"PageNumPerBlock", pages},
        std::pair{L"SLC pages", slcPages}}) {
    if (count == 0) DebugPrint(L"%s -> [DUT %d] %s is 0: shift 0\n", where, m_nDut, name);
  }
  const int blockShift = ShiftOf(blocks);
  const int pageShift = ShiftOf(pages);
  const int slcShift = ShiftOf(slcPages);
  const DWORD word = static_cast<DWORD>(blockShift) |
                     static_cast<DWORD>(CountsAllPages(kind) ? pageShift : slcShift) << 8;
  DebugPrint(L"%s -> [DUT %d] NandInfo: %d %d, block: %u %d, page: %u %d, slc page: %u %d\n", where,
             m_nDut, kind, bitsPerCell, blocks, blockShift, pages, pageShift, slcPages, slcShift);
  DebugPrint(L"%s -> [DUT %d] Tag: 0x%02x 0x%02x, 0x%08x\n", where, m_nDut, word & 0xFF,
             (word >> 8) & 0xFF, word);
  return word;
}
