/*
 * Walks the two capability lists of a configuration-space image. The standard list starts at the
 * pointer in byte 0x34, and each entry holds an ID byte and a next byte. The extended list starts
 * at 0x100, and each 32-bit header holds a 16-bit ID and a 12-bit next offset. Both walks return
 * an offset into the image, never a register value, so the caller reads or changes the register
 * itself.
 */
#include "device/PcieCapabilityWalk.h"

#include "common/DeviceLog.h"

namespace {

constexpr int kCapabilityPointer = 0x34;
constexpr BYTE kPciExpressId = 0x10;
constexpr int kLinkControlOffset = 0x10;
constexpr int kExtendedStart = 0x100;
constexpr WORD kL1SubstatesId = 0x001E;
constexpr int kL1SubstatesControlOffset = 8;
// Each entry takes at least a header's four bytes: no list holds more.
constexpr int kMaxCapabilities = kAspmImageBytes / 4;
constexpr int kMaxExtendedCapabilities = (kL12ImageBytes - kExtendedStart) / 4;

// Little-endian: bytes 0x1E, 0x00 give 0x001E.
WORD Word(const BYTE* image, int at) { return static_cast<WORD>(image[at] | (image[at + 1] << 8)); }

}  // namespace

std::optional<int> FindLinkControl(const BYTE* image, int aspmControl,
                                   const CapabilityTrace& trace) {
  int p = image[kCapabilityPointer];
  // A pointer of 0 or 0xFF ends the list.
  for (int step = 0; step < kMaxCapabilities && p != 0 && p != 0xFF; ++step) {
    QRX_LOG(L"Cap point: 0x%02x, data: 0x%02x\n", p, image[p]);
    if (image[p] == kPciExpressId) {
      const int linkControl = p + kLinkControlOffset;
      if (linkControl + 1 >= kAspmImageBytes) return std::nullopt;
      const BYTE current = image[linkControl];
      QRX_LOG(trace.found, current);
      // This is only traced: the byte formed with aspmControl keeps bits 7:2 of the current value
      // and is never written into the image.
      QRX_LOG(trace.found, (current & 0xFC) | aspmControl);
      return linkControl;
    }
    if (p + 1 >= kAspmImageBytes) return std::nullopt;
    p = image[p + 1];
  }
  return std::nullopt;
}

std::optional<int> FindL1SubstatesControl(const BYTE* image, const CapabilityTrace& trace) {
  int p = kExtendedStart;
  for (int step = 0; step < kMaxExtendedCapabilities && p != 0 && p < kL12ImageBytes - 1; ++step) {
    QRX_LOG(L"Cap point: 0x%02x, data: 0x%02x 0x%02x\n", p, image[p], image[p + 1]);
    if (p + 3 >= kL12ImageBytes) return std::nullopt;
    if (Word(image, p) == kL1SubstatesId) {
      const int control = p + kL1SubstatesControlOffset;
      if (control >= kL12ImageBytes) return std::nullopt;
      QRX_LOG(trace.found, control, image[control]);
      return control;
    }
    const WORD next = Word(image, p + 2);
    QRX_LOG(trace.next, next);
    // The next offset is the header's top 12 bits: a high word of 0x1481 gives p = 0x148.
    p = next >> 4;
  }
  return std::nullopt;
}
