// Power and link control of the SSD behind a USB bridge, by the bridge kind
// the open found: ASMedia control CDBs (EA/EB 5A), JMicron control codes in
// the tunnel's control block, or the maker's bridge through the bridge
// library (version, PHY patch, jig power, restart). The close-enable flag
// follows the SSD's power as these operations learn it: while it is 0 the
// slot's handles stay open across NvmeClose.
#include <string>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

// The ASMedia control CDB's bytes 0, 2, 3 and 4 (byte 1 is 0x5A).
struct AsmediaControl {
  // Byte 0 of the CDB: 0xEA for both power controls and 0xEB for the status read.
  BYTE opcode;
  // CDB bytes 2 and 3 (first, second) are the only bytes that differ between power on (01 00) and
  // power off (00 01).
  BYTE first;
  BYTE second;
  BYTE third;
};
// AsmediaControlRequest picks between power on and power off; AsmediaStatus sends kAsStatus with a
// kAsStatusBytes buffer.
constexpr AsmediaControl kAsPowerOn{0xEA, 0x01, 0x00, 0x00};
constexpr AsmediaControl kAsPowerOff{0xEA, 0x00, 0x01, 0x00};
constexpr AsmediaControl kAsStatus{0xEB, 0x02, 0x00, 0x00};
// AsmediaStatus reads bytes 48 to 50 of this reply, so the size must stay above 50.
constexpr DWORD kAsStatusBytes = 64;
// The last argument of AsSendCdb: kDataIn goes with the status read, which carries a buffer, and
// kNoData with the power controls, which send a null buffer of length 0.
constexpr BYTE kDataIn = 1;
constexpr BYTE kNoData = 2;

// JMicron control codes (byte 72 of the control block).
enum JmControl : DWORD {
  // Power on is always followed by an init code: kJmInitAfterPowerOn in UsbPowerOn and
  // kJmInitAfterReconnect in UsbReconnect. Relink and shutdown are sent on their own or before
  // power off.
  kJmPowerOff = 1,
  kJmPowerOn = 2,
  kJmInitAfterPowerOn = 3,
  kJmRelink = 4,
  kJmInitAfterReconnect = 5,
  kJmNormalShutdown = 6,
};
// The pause between two codes of a pair (shutdown then power off, power on then init). The settle
// time follows the init, before UsbPowerOn or UsbReconnect returns.
constexpr DWORD kJmBetweenCodesMs = 1000;
constexpr DWORD kJmSettleMs = 3000;

// The JMicron reset addresses that power the SSD off and on.
constexpr DWORD kJmResetAll = 0;
// UsbNvmeReset treats both kJmResetAll and kJmResetNone as a full power off through
// JmicronPowerOff.
constexpr DWORD kJmResetNone = 0xFFFFFFFF;
// kJmResetPcie gets a write of value 1. kJmResetLink sends the reset to JmicronLinkReset, which
// changes kJmPcieControl by read-modify-write.
constexpr DWORD kJmResetPcie = 0xFF501574;
constexpr DWORD kJmResetLink = 0xFF501068;
constexpr DWORD kJmPcieControl = 0xFF501020;
// The low two bits of byte 0 of the kJmPcieControl register.
constexpr BYTE kJmResetBits = 0x03;

// BridgePhyPatch writes 1 when patchSelect is 2 and 2 for any other value, so 0 is never a wanted
// value.
constexpr BYTE kPhyPatchForSelect2 = 1;
constexpr BYTE kPhyPatchOtherwise = 2;
// This is a prefix test. For example, "2.24.1" leaves m_bridgeFirmwareFlag at 0, while "2.30" sets
// it to 1 when versionCheck is 1.
constexpr const char* kBaselineVersion = "2.24";

// UsbStatus counts the SSD as on when bit 0 of the jig status byte is set.
constexpr DWORD kStatusPowerBit = 0x01;
// On JMicron, any answer to this 32-byte Status read counts as power on. Its contents are not
// examined.
constexpr DWORD kStatusIdentifyBytes = 32;

// GetLastError is read here, so callers must call this right after the failed send, before any
// other call can change the last error.
void LogRequestFailure(const wchar_t* name) {
  QRX_LOG(L"%s -> DeviceIoControl fail, GetLastError: %d\n", name,
          static_cast<int>(GetLastError()));
}

}  // namespace

// ---- requests of the three kinds ----

int NvmeSSD::AsmediaControlRequest(const wchar_t* name, bool powerOn) {
  // Selects power on or power off. The result of AsSendCdb is passed back unchanged, so any
  // nonzero value means sent.
  const AsmediaControl& request = powerOn ? kAsPowerOn : kAsPowerOff;
  const int sent = AsSendCdb(m_diskHandle, request.opcode, request.first, request.second,
                             request.third, nullptr, 0, kNoData);
  if (sent == 0) {
    LogRequestFailure(name);
    return 0;
  }
  QRX_LOG(powerOn ? L"%s -> SSD power on\n" : L"%s -> SSD power off\n", name);
  return sent;
}

// The success string is a format with a single %s, filled with name. It is only logged when the
// code was sent.
int NvmeSSD::JmicronControl(const wchar_t* name, DWORD code, const wchar_t* success) {
  const int sent = JmUsbNvmeVendorContorl(m_diskHandle, code);
  if (sent == 0) {
    LogRequestFailure(name);
    return 0;
  }
  QRX_LOG(success, name);
  return sent;
}

// The result of the shutdown code is ignored. Only the power-off result, sent one second later, is
// returned.
int NvmeSSD::JmicronPowerOff(const wchar_t* name) {
  (void)JmicronControl(name, kJmNormalShutdown, L"%s -> SSD NVMe Normal Shutdown\n");
  Sleep(kJmBetweenCodesMs);
  return JmicronControl(name, kJmPowerOff, L"%s -> SSD power off\n");
}

// Returns 1 whenever the read succeeds, whatever the version is. On a failed read,
// m_bridgeFirmwareFlag keeps its previous value.
int NvmeSSD::BridgeVersionTest(const wchar_t* name, int versionCheck, bool traceVersion) {
  std::string version;
  std::string buildDate;
  const int status = m_bridgeCommand.get_fwver_str(m_bridgeHandle, &version, &buildDate);
  if (status != 0) {
    QRX_LOG(L"%s -> Get bridge fw info fail, status: 0x%08x\n", name, status);
    return 0;
  }
  if (traceVersion)
    QRX_LOG(L"%s -> Bridge fw : %S %S , \n", name, version.c_str(), buildDate.c_str());
  // With versionCheck other than 1, the flag is cleared to 0 whatever the version.
  m_bridgeFirmwareFlag = versionCheck == 1 && version.rfind(kBaselineVersion, 0) != 0 ? 1 : 0;
  return 1;
}

NvmeSSD::PatchOutcome NvmeSSD::BridgePhyPatch(const wchar_t* name, int patchSelect,
                                              const wchar_t* writeTrace) {
  // The result of the read is ignored. If the read fails, current stays 0, which never equals the
  // wanted value (1 or 2), so the patch is written.
  const BYTE wanted = patchSelect == 2 ? kPhyPatchForSelect2 : kPhyPatchOtherwise;
  BYTE current = 0;
  (void)m_bridgeUpdate.read_phy_patch(m_bridgeHandle, &current);
  // AlreadySet skips the write. UsbCheckAndPutBridgePatch then also skips the bridge restart.
  if (current == wanted) return PatchOutcome::AlreadySet;
  const int status = m_bridgeUpdate.write_phy_patch(m_bridgeHandle, wanted);
  // The trace format takes name, status and the wanted value. It is logged before the status
  // check, so both outcomes are traced.
  QRX_LOG(writeTrace, name, status, static_cast<DWORD>(wanted));
  if (status != 0) {
    QRX_LOG(L"%s -> Patch bridge phy fail, status: 0x%08x\n", name, status);
    return PatchOutcome::Failed;
  }
  return PatchOutcome::Written;
}

// nvme_jig_start is called with 1 for power on and 0 for power off. A return of 0 means success,
// and this is mapped to 1.
int NvmeSSD::BridgeJigPowerOn(const wchar_t* name) {
  const int ret = m_bridgeNvme.nvme_jig_start(m_bridgeHandle, 1);
  if (ret != 0) {
    QRX_LOG(L"%s -> SSD power on fail, Ret: %d\n", name, ret);
    return 0;
  }
  QRX_LOG(L"%s -> SSD power on\n", name);
  return 1;
}

int NvmeSSD::BridgeJigPowerOff(const wchar_t* name) {
  const int ret = m_bridgeNvme.nvme_jig_start(m_bridgeHandle, 0);
  if (ret != 0) {
    QRX_LOG(L"%s -> SSD power off fail, Ret: %d\n", name, ret);
    return 0;
  }
  QRX_LOG(L"%s -> SSD power off\n", name);
  return 1;
}

// ---- the operations ----

int NvmeSSD::UsbPowerOn(int patchSelect, int versionCheck) {
  const wchar_t* name = L"NvmeSSD::UsbPowerOn";
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia: {
      const int result = AsmediaControlRequest(name, true);
      // On ASMedia the close-enable flag is set to 1 whatever the request returned.
      m_closeEnable = 1;
      return result;
    }
    case UsbBridgeKind::Jmicron: {
      (void)JmicronControl(name, kJmPowerOn, L"%s -> SSD power on\n");
      Sleep(kJmBetweenCodesMs);
      const int result = JmicronControl(name, kJmInitAfterPowerOn, L"%s -> SSD PCIE/NVMe init\n");
      m_closeEnable = 0;
      Sleep(kJmSettleMs);
      return result;
    }
    case UsbBridgeKind::Maker: break;
  }
  // A failed version read still lets the power-on go on.
  (void)BridgeVersionTest(name, versionCheck, true);
  // A failed patch stops before the jig power-on and leaves the flag at 1. AlreadySet and Written
  // both go on.
  if (BridgePhyPatch(name, patchSelect, L"%s -> Status: 0x%08x, Write data: 0x%08x\n") ==
      PatchOutcome::Failed) {
    m_closeEnable = 1;
    return 0;
  }
  const int result = BridgeJigPowerOn(name);
  // The handles are kept open (flag 0) only when the jig reports the SSD powered on.
  m_closeEnable = result != 0 ? 0 : 1;
  return result;
}

// Every bridge kind ends with m_closeEnable set to 1, even when the power off was not sent.
int NvmeSSD::UsbPowerOff(int /*unused1*/, int /*unused2*/) {
  const wchar_t* name = L"NvmeSSD::UsbPowerOff";
  int result = 0;
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia: result = AsmediaControlRequest(name, false); break;
    case UsbBridgeKind::Jmicron: result = JmicronPowerOff(name); break;
    case UsbBridgeKind::Maker: result = BridgeJigPowerOff(name); break;
  }
  m_closeEnable = 1;
  return result;
}

// Unlike UsbPowerOn, a failed version read stops here. The version is not traced, and
// m_closeEnable is never changed.
int NvmeSSD::UsbNvmeRelink(int patchSelect, int versionCheck) {
  const wchar_t* name = L"NvmeSSD::UsbNvmeRelink";
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia: return AsmediaControlRequest(name, true);
    case UsbBridgeKind::Jmicron:
      return JmicronControl(name, kJmRelink, L"%s -> SSD PCIE/NVMe init\n");
    case UsbBridgeKind::Maker: break;
  }
  if (BridgeVersionTest(name, versionCheck, false) == 0) return 0;
  if (BridgePhyPatch(name, patchSelect, L"%s -> status: 0x%08x, Write data: 0x%08x\n") ==
      PatchOutcome::Failed) {
    return 0;
  }
  return BridgeJigPowerOn(name);
}

// address and mode are used only on JMicron. ASMedia and the maker's bridge just power the SSD
// off.
int NvmeSSD::UsbNvmeReset(DWORD address, int mode) {
  const wchar_t* name = L"NvmeSSD::UsbNvmeReset";
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia: return AsmediaControlRequest(name, false);
    case UsbBridgeKind::Maker: return BridgeJigPowerOff(name);
    case UsbBridgeKind::Jmicron: break;
  }
  if (address == kJmResetAll || address == kJmResetNone) return JmicronPowerOff(name);
  if (address == kJmResetPcie) {
    BYTE one[4] = {0x01, 0x00, 0x00, 0x00};
    const int result = WriteRegUsb(address, sizeof(one), one);
    QRX_LOG(result != 0 ? L"%s ->  Write Reg 0x%08x OK\n" : L"%s ->  Write Reg 0x%08x fail\n", name,
            address);
    return result;
  }
  if (address == kJmResetLink) return JmicronLinkReset(name, mode);
  // Any other address returns 0 without sending anything.
  return 0;
}

// Holds the link, then sets (modes 1 and 2) or clears (mode 0) the reset
// bits of the PCIe control register.
int NvmeSSD::JmicronLinkReset(const wchar_t* name, int mode) {
  // The link register gets these four bytes first. If that write fails, the control register is
  // never touched.
  BYTE hold[4] = {0x80, 0xFF, 0x00, 0x00};
  if (WriteRegUsb(kJmResetLink, sizeof(hold), hold) == 0) {
    QRX_LOG(L"%s ->  Write Reg 0x%08x fail\n", name, kJmResetLink);
    return 0;
  }
  QRX_LOG(L"%s -> Write Reg 0x%08x OK\n", name, kJmResetLink);
  BYTE value[4] = {};
  // Read-modify-write: only the reset bits of byte 0 change, and the other bytes are written back
  // as they were read.
  if (ReadRegUsb(kJmPcieControl, sizeof(value), value) == 0) {
    QRX_LOG(L"%s ->  Read Reg 0x%08x fail\n", name, kJmPcieControl);
    return 0;
  }
  QRX_LOG(L"%s ->  Read Reg 0x%08x\n", name, kJmPcieControl);
  switch (mode) {
    case 0: value[0] &= ~kJmResetBits; break;
    case 1:
    case 2: value[0] |= kJmResetBits; break;
    // An unknown mode returns 0 after the link register has already been written.
    default: return 0;
  }
  const int result = WriteRegUsb(kJmPcieControl, sizeof(value), value);
  QRX_LOG(result != 0 ? L"%s -> Write Reg 0x%08x OK\n" : L"%s ->  Write Reg 0x%08x fail\n", name,
          kJmPcieControl);
  return result;
}

// The maker's bridge returns 0 without a request. JMicron uses init code 5 instead of the 3 used
// by UsbPowerOn, and m_closeEnable is left as it was.
int NvmeSSD::UsbReconnect() {
  const wchar_t* name = L"NvmeSSD::UsbReconnect";
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia: return AsmediaControlRequest(name, true);
    case UsbBridgeKind::Maker: return 0;
    case UsbBridgeKind::Jmicron: break;
  }
  (void)JmicronControl(name, kJmPowerOn, L"%s -> SSD power on\n");
  Sleep(kJmBetweenCodesMs);
  const int result = JmicronControl(name, kJmInitAfterReconnect, L"%s -> SSD PCIE/NVMe init\n");
  Sleep(kJmSettleMs);
  return result;
}

// status and link may be null. link is only filled on ASMedia. On the maker's bridge, status gets
// the whole jig status byte.
int NvmeSSD::UsbStatus(int /*unused*/, int versionCheck, int* status, int* link) {
  const wchar_t* name = L"NvmeSSD::UsbStatus";
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia: return AsmediaStatus(name, status, link);
    case UsbBridgeKind::Jmicron: {
      BYTE identify[kStatusIdentifyBytes] = {};
      const int result = Status(0, kStatusIdentifyBytes, identify);
      if (result == 0) {
        // No answer: the SSD is off, which is a result rather than a failure.
        if (status != nullptr) *status = 0;
        m_closeEnable = 1;
        return 1;
      }
      // On JMicron, status is 1 for on and 0 for off. The return value is that of Status.
      if (status != nullptr) *status = 1;
      QRX_LOG(L"%s -> Power is already on\n", name);
      m_closeEnable = 0;
      return result;
    }
    case UsbBridgeKind::Maker: break;
  }
  // If the bridge cannot be read, the SSD is treated as off for closing, and the call fails.
  if (BridgeVersionTest(name, versionCheck, false) == 0) {
    m_closeEnable = 1;
    return 0;
  }
  BYTE jigStatus = 0;
  const int ret = m_bridgeNvme.nvme_jig_get_status(m_bridgeHandle, &jigStatus);
  if (ret != 0) {
    QRX_LOG(L"%s -> Get SSD status fail, Ret: %d\n", name, ret);
    m_closeEnable = 1;
    return 0;
  }
  if (status != nullptr) *status = jigStatus;
  if ((jigStatus & kStatusPowerBit) != 0) {
    QRX_LOG(L"%s -> Power is already on\n", name);
    m_closeEnable = 0;
  } else {
    QRX_LOG(L"%s -> Power is off\n", name);
    m_closeEnable = 1;
  }
  return 1;
}

int NvmeSSD::AsmediaStatus(const wchar_t* name, int* status, int* link) {
  BYTE data[kAsStatusBytes] = {};
  const int sent = AsSendCdb(m_diskHandle, kAsStatus.opcode, kAsStatus.first, kAsStatus.second,
                             kAsStatus.third, data, kAsStatusBytes, kDataIn);
  // The flag is set to 1 before the send result is checked, so both failure and success leave the
  // handles closable.
  m_closeEnable = 1;
  if (sent == 0) {
    LogRequestFailure(name);
    return 0;
  }
  // status is 3 times byte 48, so byte 48 = 1 gives 3. link packs speed and width: Gen3 x4 (bytes
  // 49 = 3, 50 = 4) gives 3 * 256 + 4 = 772.
  if (status != nullptr) *status = 3 * data[48];
  if (link != nullptr) *link = data[49] * 256 + data[50];
  QRX_LOG(L"%s -> Get SSD status, link: %d, speed: Gen%dx%d\n", name, data[48], data[49], data[50]);
  return sent;
}

int NvmeSSD::UsbCheckAndPutBridgePatch(int patchSelect, int /*unused*/) {
  const wchar_t* name = L"NvmeSSD::UsbCheckAndPutBridgePatch";
  // ASMedia and JMicron report success without touching anything.
  if (BridgeKind() != UsbBridgeKind::Maker) return 1;
  switch (BridgePhyPatch(name, patchSelect, L"%s -> status: 0x%08x, Write data: 0x%08x\n")) {
    case PatchOutcome::AlreadySet: return 1;
    case PatchOutcome::Failed: return 0;
    case PatchOutcome::Written: break;
  }
  // The restart closes the bridge handle: the slot must be opened again.
  const int status = m_bridgeUpdate.fw_restart(m_bridgeHandle, 1, 1);
  if (status != 0) {
    QRX_LOG(L"%s -> Bridge fw restart fail, status: 0x%08x\n", name, status);
    return 0;
  }
  // Logged only on success, so the printed status is always 0.
  QRX_LOG(L"%s -> Bridge fw restart ret: 0x%08x\n", name, status);
  return 1;
}

// JMicron gives 2 and ASMedia gives 1; JMicron is checked first. Otherwise the value is
// m_bridgeFirmwareFlag shifted left 16, so flag 1 gives 65536. The call always returns 1.
int NvmeSSD::UsbVendor(int* kind) {
  int value = m_bridgeFirmwareFlag << 16;
  if (m_jmicron == 1) {
    value = 2;
  } else if (m_asmedia == 1) {
    value = 1;
  }
  if (kind != nullptr) *kind = value;
  return 1;
}
