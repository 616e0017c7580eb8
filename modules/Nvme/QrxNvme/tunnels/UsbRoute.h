// The USB route of the NVMe operations: the ASMedia or JMicron tunnel on the
// bridged disk's handle, or the maker's bridge on the bridge handle, by the
// bridge the object sits behind. An operation describes what it sends on
// each bridge kind (quirks as data); the route sends it on the one at hand
// and gives the variant's answer.
#pragma once

#include <windows.h>

#include <array>

#include "command/NvmeCommand.h"
#include "dhandle.h"
#include "spti_nvme.h"

// The bridge a USB-mode object sits behind.
enum class UsbBridgeKind { Asmedia, Jmicron, Maker };

// A tunnel's words for one standard command.
struct TunnelWords {
  DWORD nsid = 0;
  DWORD cdw10 = 0;
  DWORD cdw11 = 0;
  DWORD cdw12 = 0;
};

// A standard command on the USB route: the tunnels' standard forms take
// (NSID, opcode, CDW10, CDW11, CDW12), the maker's bridge the opcode and
// three words. The data moves exactly `length` bytes.
struct UsbStandardCommand {
  BYTE opcode = 0;
  TunnelWords asmedia;
  TunnelWords jmicron;
  std::array<DWORD, 3> bridge{};
  DataPhase phase = DataPhase::None;
  void* data = nullptr;  // FromDevice: filled on success; ToDevice: sent as it is
  DWORD length = 0;

  // Every kind sends the same command: the tunnels `words`, the bridge
  // CDW10 to CDW12 of them.
  [[nodiscard]] static UsbStandardCommand Same(BYTE opcode, const TunnelWords& words,
                                               DataPhase phase = DataPhase::None,
                                               void* data = nullptr, DWORD length = 0);
};

// A vendor command on the USB route: the tunnels' vendor forms and the
// maker's bridge take the opcode, CDW12, CDW13 and CDW14 and the length (the
// tunnels set CDW10 from it and move whole 512-byte blocks).
struct UsbVendorCommand {
  BYTE opcode = 0;
  DWORD nsid = 0;  // on the tunnels; the bridge carries none
  DWORD cdw12 = 0;
  DWORD cdw13 = 0;
  DWORD cdw14 = 0;
  DataPhase phase = DataPhase::None;
  void* data = nullptr;
  DWORD length = 0;
  // The JMicron bridge moves the register read's whole 512-byte block.
  bool jmicronWholeBlock = false;
};

class UsbRoute {
 public:
  UsbRoute(UsbBridgeKind kind, HANDLE disk, const dHandle& bridge, SptiNvme& bridgeNvme)
      : kind_(kind), disk_(disk), bridge_(bridge), bridgeNvme_(bridgeNvme) {}

  // The variant's answer: 1 when the tunnel or bridge answered 0, else the
  // line "%s -> Ret: %d" with the variant's name and the code, and 0.
  [[nodiscard]] int Run(const wchar_t* variant, const UsbStandardCommand& command) const;
  [[nodiscard]] int RunVendor(const wchar_t* variant, const UsbVendorCommand& command) const;

  // The tunnel's or bridge's code (0 = success).
  [[nodiscard]] int Send(const UsbStandardCommand& command) const;
  [[nodiscard]] int SendVendor(const UsbVendorCommand& command) const;

 private:
  UsbBridgeKind kind_;
  HANDLE disk_;
  const dHandle& bridge_;
  SptiNvme& bridgeNvme_;
};
