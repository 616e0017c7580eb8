/*
 * Dispatches one NVMe command on the bridge kind fixed at construction. It builds a fresh ASMedia
 * or JMicron tunnel on the disk handle for each call, or a MakerBridge over the bridge handle and
 * library. Send and SendVendor return the raw code, where 0 is success. Run and RunVendor turn
 * that code into 1 or 0 through Verdict, logging any nonzero code. A standard command carries
 * separate word sets for each kind, so an operation can state each bridge's quirks as data.
 */
#include "tunnels/UsbRoute.h"

#include "common/DeviceLog.h"
#include "tunnels/AsmediaTunnel.h"
#include "tunnels/JmicronTunnel.h"
#include "tunnels/MakerBridge.h"

using usb_tunnel::TunnelCommand;

namespace {

int Verdict(const wchar_t* variant, int code) {
  // The sense is inverted: a tunnel or bridge code of 0 becomes 1, and any other code is logged
  // and becomes 0.
  if (code == 0) return 1;
  QRX_LOG(L"%s -> Ret: %d\n", variant, code);
  return 0;
}

// CDW13 and CDW14 stay 0, since the standard words reach only CDW12.
TunnelCommand StandardTunnelCommand(BYTE opcode, const TunnelWords& words) {
  return {.opcode = opcode,
          .nsid = words.nsid,
          .cdw10 = words.cdw10,
          .cdw11 = words.cdw11,
          .cdw12 = words.cdw12};
}

// CDW10 and CDW11 are left 0; Vendor fills CDW10 from the length.
TunnelCommand VendorTunnelCommand(const UsbVendorCommand& command, DWORD cdw13) {
  return {.opcode = command.opcode,
          .nsid = command.nsid,
          .cdw12 = command.cdw12,
          .cdw13 = cdw13,
          .cdw14 = command.cdw14};
}

}  // namespace

UsbStandardCommand UsbStandardCommand::Same(BYTE opcode, const TunnelWords& words, DataPhase phase,
                                            void* data, DWORD length) {
  UsbStandardCommand command;
  command.opcode = opcode;
  command.asmedia = words;
  command.jmicron = words;
  // The maker's bridge gets CDW10 to CDW12 but no NSID, since it carries none.
  command.bridge = {words.cdw10, words.cdw11, words.cdw12};
  command.phase = phase;
  command.data = data;
  command.length = length;
  return command;
}

int UsbRoute::Run(const wchar_t* variant, const UsbStandardCommand& command) const {
  return Verdict(variant, Send(command));
}

int UsbRoute::RunVendor(const wchar_t* variant, const UsbVendorCommand& command) const {
  return Verdict(variant, SendVendor(command));
}

int UsbRoute::Send(const UsbStandardCommand& command) const {
  switch (kind_) {
    case UsbBridgeKind::Asmedia:
      return AsmediaTunnel(disk_).Standard(StandardTunnelCommand(command.opcode, command.asmedia),
                                           command.phase, command.data, command.length);
    case UsbBridgeKind::Jmicron:
      return JmicronTunnel(disk_).Standard(StandardTunnelCommand(command.opcode, command.jmicron),
                                           command.phase, command.data, command.length);
    // The Maker kind leaves the switch to the bridge path below.
    case UsbBridgeKind::Maker: break;
  }
  const MakerBridge bridge(bridge_, bridgeNvme_);
  const auto& [word1, word2, word3] = command.bridge;
  // Every phase other than FromDevice goes through Write, including None, which is then sent
  // without a data phase when the buffer is null and the length 0.
  return command.phase == DataPhase::FromDevice
             ? bridge.Read(command.opcode, word1, word2, word3, command.data, command.length)
             : bridge.Write(command.opcode, word1, word2, word3, command.data, command.length);
}

int UsbRoute::SendVendor(const UsbVendorCommand& command) const {
  switch (kind_) {
    case UsbBridgeKind::Asmedia:
      return AsmediaTunnel(disk_).Vendor(VendorTunnelCommand(command, command.cdw13), command.phase,
                                         command.data, command.length);
    case UsbBridgeKind::Jmicron: {
      const JmicronTunnel tunnel(disk_);
      // This path uses only CDW12, as the register address, and the length. Opcode, NSID, CDW13,
      // CDW14 and the phase are ignored, because ReadRegister always sends its own read opcode.
      if (command.jmicronWholeBlock) {
        return tunnel.ReadRegister(command.cdw12, command.length, static_cast<BYTE*>(command.data));
      }
      return tunnel.Vendor(VendorTunnelCommand(command, command.cdw13), command.phase, command.data,
                           command.length);
    }
    case UsbBridgeKind::Maker: break;
  }
  const MakerBridge bridge(bridge_, bridgeNvme_);
  // The NSID is dropped here; the bridge takes only the three words CDW12 to CDW14.
  return command.phase == DataPhase::FromDevice
             ? bridge.Read(command.opcode, command.cdw12, command.cdw13, command.cdw14,
                           command.data, command.length)
             : bridge.Write(command.opcode, command.cdw12, command.cdw13, command.cdw14,
                            command.data, command.length);
}
