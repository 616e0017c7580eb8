// Finding the link-power registers in an image of a function's configuration
// space: the PCI Express capability's Link Control (ASPM Control in bits 1:0)
// and the L1 PM Substates capability's Control 1 register. Each walk traces
// the entries it passes and is bounded: it stops after as many entries as
// the image can hold, and at an entry whose register would lie outside it.
#pragma once

#include <optional>

#include <windows.h>

inline constexpr int kAspmImageBytes = 256;
inline constexpr int kL12ImageBytes = 1024;

// The trace formats of a walk ("Cap point: ...", the register line, the
// next-pointer line), which differ between the drive and its parent port.
struct CapabilityTrace {
  const wchar_t* found;  // "Aspm: %d\n" or "L1.2 Offset: 0x%x, %d\n" and the like
  const wchar_t* next;   // extended walks: "Next Pointer: 0x%04x\n"; null for the ASPM walk
};

// The offset of Link Control in a 256-byte image, or nullopt when the
// capability list holds no PCI Express capability. Traces the current low
// byte and the one formed with `aspmControl` (found format, twice).
[[nodiscard]] std::optional<int> FindLinkControl(const BYTE* image, int aspmControl,
                                                 const CapabilityTrace& trace);

// The offset of L1 PM Substates Control 1 in a 1024-byte image, or nullopt
// when the extended list holds no L1 PM Substates capability.
[[nodiscard]] std::optional<int> FindL1SubstatesControl(const BYTE* image,
                                                        const CapabilityTrace& trace);
