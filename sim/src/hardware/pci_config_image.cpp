#include "pci_config_image.h"

namespace sim::hardware {
namespace {

void Put16(ConfigSpace& space, DWORD offset, DWORD value) {
  space[offset] = static_cast<BYTE>(value);
  space[offset + 1] = static_cast<BYTE>(value >> 8);
}

void Put32(ConfigSpace& space, DWORD offset, DWORD value) {
  Put16(space, offset, value & 0xFFFF);
  Put16(space, offset + 2, value >> 16);
}

// An extended capability header: ID, version 1, next offset.
void PutExtended(ConfigSpace& space, DWORD offset, DWORD id, DWORD next) {
  Put32(space, offset, id | (1u << 16) | (next << 20));
}

}  // namespace

ConfigSpace ResetConfigSpace(const ControllerInfo& function, bool rootPort, DWORD secondaryBus) {
  ConfigSpace space{};
  Put16(space, 0x00, function.vendorId);
  Put16(space, 0x02, function.deviceId);
  Put16(space, 0x04, 0x0406);  // memory space, bus master, interrupt disable
  Put16(space, 0x06, 0x0010);  // capability list
  space[0x08] = function.revision;
  space[0x09] = static_cast<BYTE>(function.classCode);
  space[0x0A] = static_cast<BYTE>(function.classCode >> 8);
  space[0x0B] = static_cast<BYTE>(function.classCode >> 16);
  if (rootPort) {
    space[0x0E] = 0x01;
    space[0x19] = static_cast<BYTE>(secondaryBus);
    space[0x1A] = static_cast<BYTE>(secondaryBus);
  } else {
    Put32(space, 0x2C, function.subsystemId);
  }
  space[0x34] = 0x40;

  // Power management -> MSI -> PCI Express.
  Put16(space, 0x40, 0x5001);
  Put16(space, 0x42, 0x0003);
  Put16(space, 0x50, 0x7005);
  Put16(space, 0x52, 0x0080);
  const DWORD portType = rootPort ? 4 : 0;
  Put16(space, kPciExpressCapability, 0x0010);
  Put16(space, kPciExpressCapability + 0x02, 0x0002 | (portType << 4));
  // Link Capabilities: 16 GT/s, x4, L0s and L1 supported, port number.
  Put32(space, kPciExpressCapability + 0x0C, 0x00000C44u | ((function.device + 1) << 24));
  Put16(space, kLinkControl, 0x0040);                  // common clock
  Put16(space, kPciExpressCapability + 0x12, 0x1044);  // 16 GT/s, x4, slot clock

  // AER -> secondary PCI Express -> L1 PM Substates.
  PutExtended(space, 0x100, 0x0001, 0x148);
  PutExtended(space, 0x148, 0x0019, kL1SubstatesCapability);
  PutExtended(space, kL1SubstatesCapability, 0x001E, 0);
  Put32(space, kL1SubstatesCapability + 4, 0x0028281F);  // all four substates supported
  return space;
}

}  // namespace sim::hardware
