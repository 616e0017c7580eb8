// The configuration space a PCI function of the machine shows after reset:
// the header, a capability list (power management, MSI, PCI Express with its
// link registers) and an extended capability list (advanced error reporting,
// secondary PCI Express, L1 PM Substates).
#pragma once

#include <array>

#include "sim/topology.h"
#include "win/types.h"

namespace sim::hardware {

inline constexpr std::size_t kConfigSpaceSize = 4096;
using ConfigSpace = std::array<BYTE, kConfigSpaceSize>;

// Where the capabilities sit, for the tests that read them.
inline constexpr DWORD kPciExpressCapability = 0x70;
inline constexpr DWORD kLinkControl = kPciExpressCapability + 0x10;
inline constexpr DWORD kL1SubstatesCapability = 0x168;
inline constexpr DWORD kL1SubstatesControl1 = kL1SubstatesCapability + 8;

// An endpoint (type 0 header) or, with a secondary bus, a root port (type 1).
[[nodiscard]] ConfigSpace ResetConfigSpace(const ControllerInfo& function, bool rootPort,
                                           DWORD secondaryBus);

}  // namespace sim::hardware
