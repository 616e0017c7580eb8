/*
 * Reads the system block's leading register words from a drive and copies them into the
 * operation's system-block fields. ReadSblkWords opens a DriveSession of its own for the span of
 * the call, then reads the vendor, capacity and geometry words, the sixteen mapping words and any
 * extra registers, stopping at the first failed read. TakeSblkWords then unpacks the geometry word
 * and logs each field. A failed open is reported as text 31 through SblkSessionOpened.
 */
#include "SystemBlockWords.h"

#include <cstring>

#include "DebugPrint.h"
#include "DriveSession.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kVendorOffset = 0xC78;
constexpr DWORD kCapacityOffset = 0xC70;
constexpr DWORD kGeometryOffset = 0xC50;
constexpr DWORD kMappingOffset = 0x790;
constexpr int kMappingWords = 16;

}  // namespace

bool SblkSessionOpened(MPTestOperation& op, const DriveSession& session) {
  if (session.IsOpen()) return true;
  op.SetDeviceInfo(GetMessageText(kTextOpenFail), L"Get flash Vendor Num!");
  return false;
}

bool ReadSblkWords(MPTestOperation& op, const wchar_t* where, DWORD base, SblkWords* words,
                   std::span<const SblkExtraRead> extra) {
  DebugPrint(L"%s -> \n", where);
  // The session lives until the function returns, so every early return below also ends it.
  const DriveSession session(op.m_pSsd);
  if (!SblkSessionOpened(op, session)) return false;
  auto read = [&](DWORD address, DWORD* word) {
    return op.m_pSsd->DeviceReadReg(address, sizeof(*word), word) != 0;
  };
  if (!read(base + kVendorOffset, &words->vendor) ||
      !read(base + kCapacityOffset, &words->capacity) ||
      !read(base + kGeometryOffset, &words->geometry))
    return false;
  for (int i = 0; i < kMappingWords; ++i) {
    // Mapping word i is read at base + 0x790 + 4 * i, so word 15 is at base + 0x7CC.
    if (!read(base + kMappingOffset + 4 * static_cast<DWORD>(i), &words->mapping[i])) return false;
  }
  for (const SblkExtraRead& each : extra) {
    // Extra addresses are used as given, not added to base.
    if (!read(each.address, each.value)) return false;
  }
  return true;
}

void TakeSblkWords(MPTestOperation& op, const wchar_t* where, const SblkWords& words) {
  // Byte 0 of the geometry word is the channel count, byte 1 the CE count and byte 3 the plane
  // count; byte 2 is ignored. For example, 0x04000208 gives 8 channels, 2 CEs and 4 planes.
  op.m_nSblkChNum = static_cast<int>(words.geometry & 0xFF);
  op.m_nSblkCeNum = static_cast<int>((words.geometry >> 8) & 0xFF);
  op.m_nSblkPlaneNum = static_cast<int>((words.geometry >> 24) & 0xFF);
  op.m_nSblkMaxCapacity = static_cast<int>(words.capacity);
  op.m_nSblkFlashVendor = words.vendor;
  // The assert keeps the copy size tied to both arrays, so a change to either array's length stops
  // the build.
  static_assert(sizeof(op.m_sblkBankMapping) == sizeof(words.mapping));
  std::memcpy(op.m_sblkBankMapping, words.mapping, sizeof(op.m_sblkBankMapping));
  DebugPrint(L"%s -> SLC buffer: %u, mp block remap: %u\n", where, op.m_bSlcBuffer,
             op.m_bMpBlockRemap);
  DebugPrint(L"%s -> CH: %d, CE: %d, Plane: %d\n", where, op.m_nSblkChNum, op.m_nSblkCeNum,
             op.m_nSblkPlaneNum);
  DebugPrint(L"%s -> FlashVendor: 0x%08x, Capacity: %d\n", where, words.vendor,
             op.m_nSblkMaxCapacity);
  for (int i = 0; i < kMappingWords; i += 4) {
    DebugPrint(L"%s -> Mapping: 0x%08x 0x%08x 0x%08x 0x%08x\n", where, words.mapping[i],
               words.mapping[i + 1], words.mapping[i + 2], words.mapping[i + 3]);
  }
}
