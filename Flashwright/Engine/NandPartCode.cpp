/*
 * Looks up a part code by splitting the vendor word into family and part bits, mapping family
 * 0x4000 onto 0x2000, then returning the first exact match in a linear scan.
 */
#include "NandPartCode.h"

namespace {

constexpr DWORD kFamilyBits = 0xF000;
constexpr DWORD kPartBits = 0x0FFF;
constexpr WORD kSharedFamily = 0x2000;
constexpr WORD kSharingFamily = 0x4000;

}  // namespace

const char* FindNandPartCode(std::span<const NandPartCode> table, DWORD vendorWord) {
  auto family = static_cast<WORD>(vendorWord & kFamilyBits);
  if (family == kSharingFamily) family = kSharedFamily;
  const auto part = static_cast<WORD>(vendorWord & kPartBits);
  for (const NandPartCode& entry : table) {
    if (entry.family == family && entry.part == part) return entry.code;
  }
  return nullptr;
}
