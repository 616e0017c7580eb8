// The machine's hardware as the kernel surface reaches it: physical memory
// (with the PCIe ECAM window over the configuration spaces) and the PCI
// configuration space of each function, as the HAL's bus-data calls see it.
#pragma once

#include "platform/api.h"

#include <cstddef>

#include "win/types.h"

namespace platform::machine {

class PLATFORM_API Hardware {
 public:
  virtual ~Hardware() = default;

  // Whether the whole range is physical address space the machine decodes;
  // a range that is not cannot be mapped.
  [[nodiscard]] virtual bool Decodes(ULONGLONG address, std::size_t length) = 0;
  // Moves bytes of physical memory; false (nothing moved) when the range is
  // not decoded.
  [[nodiscard]] virtual bool ReadPhysical(ULONGLONG address, void* buffer, std::size_t length) = 0;
  [[nodiscard]] virtual bool WritePhysical(ULONGLONG address, const void* bytes,
                                           std::size_t length) = 0;

  // The conventional configuration space (256 bytes) of bus/device/function
  // through the HAL: the number of bytes moved, 0 when no function answers.
  [[nodiscard]] virtual ULONG ReadPciConfig(ULONG bus, ULONG device, ULONG function, ULONG offset,
                                            void* buffer, ULONG length) = 0;
  [[nodiscard]] virtual ULONG WritePciConfig(ULONG bus, ULONG device, ULONG function, ULONG offset,
                                             const void* bytes, ULONG length) = 0;
};

}  // namespace platform::machine
