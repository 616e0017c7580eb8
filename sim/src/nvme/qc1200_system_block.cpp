// The system-block information that the QC1200 firmware keeps in memory once
// it runs: the flash vendor word, the capacity (the drive's last LBA, the
// number the program matches against a configuration's LBA count), the geometry (byte 0
// channels, byte 1 CEs per channel, byte 3 planes) and 16 bank-mapping words,
// the bank number of each position (index channel x 8 + CE) in order, the
// populated positions numbered across the channels first, 0xFF elsewhere.
#include <array>
#include <cstring>

#include "controller_state.h"

namespace sim::nvme {

namespace {

constexpr DWORD kVendorOffset = 0xC78;
constexpr DWORD kCapacityOffset = 0xC70;
constexpr DWORD kGeometryOffset = 0xC50;
constexpr DWORD kMappingOffset = 0x790;
constexpr int kPositions = 64;

void PutWord(AddressSpace& space, DWORD address, DWORD value) {
  BYTE bytes[4];
  std::memcpy(bytes, &value, sizeof(bytes));
  (void)space.Write(address, bytes);
}

}  // namespace

void LaySystemBlock(ControllerState& state) {
  const FamilyInfo& family = state.family;
  const DWORD base = state.config.dramLess ? family.systemBlockDramLess : family.systemBlockDram;
  if (base == 0) return;
  const NandGeometry& geometry = state.nand.Geometry();
  std::array<BYTE, kPositions> map;
  map.fill(0xFF);
  BYTE bank = 0;
  for (BYTE ce = 0; ce < 8; ++ce) {
    for (BYTE channel = 0; channel < 8; ++channel) {
      if (state.nand.Populated(NandPositionKey(channel, ce, 0))) map[channel * 8 + ce] = bank++;
    }
  }
  PutWord(state.space, base + kVendorOffset, state.config.sblkFlashVendor);
  PutWord(
      state.space, base + kCapacityOffset,
      static_cast<DWORD>(state.config.capacityBlocks == 0 ? 0 : state.config.capacityBlocks - 1));
  PutWord(state.space, base + kGeometryOffset,
          geometry.channels | (static_cast<DWORD>(geometry.cesPerChannel) << 8) |
              (static_cast<DWORD>(state.config.sblkPlanes) << 24));
  (void)state.space.Write(base + kMappingOffset, map);
}

}  // namespace sim::nvme
