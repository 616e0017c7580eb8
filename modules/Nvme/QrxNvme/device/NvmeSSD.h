// NvmeSSD: one drive the library works on (a slot of the device table).
// It holds the drive's device-manager identity, the controller and disk
// handles, the USB bridge objects, and the standard NVMe operations, each a
// family: the dispatcher picks the route per call (USB mode, then Intel RST
// mode, then the inbox driver, else the OFA miniport) and calls the route's
// variant, which describes the operation to that route's transport
// (command/ and tunnels/). Results are 1 for success and 0 for failure.
#pragma once

#include <afxstr.h>
#include <afxtempl.h>
#include <cfgmgr32.h>
#include <windows.h>

#include <type_traits>

#include "command/InboxTransport.h"
#include "command/IrstTransport.h"
#include "command/OfaTransport.h"
#include "command/VendorOperation.h"
#include "dhandle.h"
#include "discovery/DevInstList.h"
#include "spti_nvme.h"
#include "spti_update.h"
#include "spti_usb.h"
#include "tunnels/UsbRoute.h"

// The route an operation takes at the moment of the call.
enum class NvmeRoute { Usb, Irst, Inbox, Ofa };

class NvmeSSD : public VendorOperation {
 public:
  static constexpr DWORD kCallerTextBytes = 255;  // callers' name and path buffers
  static constexpr int kMaxDsmRanges = 256;

  NvmeSSD();
  ~NvmeSSD();
  NvmeSSD(const NvmeSSD&) = delete;
  NvmeSSD& operator=(const NvmeSSD&) = delete;

  // ---- opens, close and state (NvmeSSDOpen.cpp, NvmeSSDState.cpp) ----
  void ClearState();
  int OpenController(DEVINST controller);
  int OpenFirstController();
  int OpenIrstDisk(DEVINST disk);
  int OpenUsbDisk(DEVINST disk);
  int OpenDisk();
  int Close();
  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] bool IsDiskOpen() const;
  [[nodiscard]] static bool IsInboxDriver(const CString& serviceName);
  void SetCloseEnable(int enable) { m_closeEnable = enable; }

  // ---- maker and bridge tests (BridgeDetection.cpp) ----
  int IsQxController(DEVINST controller);
  static int UsbIsAsDisk(DEVINST disk);
  static int UsbIsJmDisk(DEVINST disk);
  static int UsbIsQxDisk(DEVINST disk);
  static int IrstIsQxDisk(DEVINST disk);

  // ---- queries (NvmeSSDQueries.cpp) ----
  int GetDevName(char* out);
  int GetDevPath(char* out);
  int GetDiskNum(int* out);
  int GetPath(char* out);
  int GetMaxTxLen(DWORD* out);

  // ---- Identify (Identify.cpp) ----
  int Status(DWORD offset, DWORD length, void* out);
  int StatusUsb(DWORD offset, DWORD length, void* out);
  int StatusIrstDriver(DWORD offset, DWORD length, void* out);
  int StatusInboxDriver(DWORD offset, DWORD length, void* out);
  int StatusOfaDriver(DWORD offset, DWORD length, void* out);
  int StatusLun(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunUsb(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunIrstDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunInboxDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunOfaDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out);

  // ---- Get Log Page (LogPages.cpp) ----
  int GetLog(DWORD logId, DWORD length, void* out);
  int GetLogUsb(DWORD logId, DWORD length, void* out);
  int GetLogIrstDriver(DWORD logId, DWORD length, void* out);
  int GetLogInboxDriver(DWORD logId, DWORD length, void* out);
  int GetLogOfaDriver(DWORD logId, DWORD length, void* out);

  // ---- Get and Set Features (Features.cpp) ----
  int GetFeature(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int GetFeatureUsb(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int GetFeatureIrstDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int GetFeatureInboxDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int GetFeatureOfaDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int SetFeature(BYTE featureId, DWORD value);

  // ---- Format NVM and Sanitize (FormatSanitize.cpp) ----
  int Format();
  int FormatNvmeUsb();
  int FormatIrstDriver();
  int FormatOfaDriver();
  int Sanitize(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);
  int SanitizeNvmeUsb(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);
  int SanitizeIrstDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);
  int SanitizeOfaDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);

  // ---- firmware (FirmwareOps.cpp, FirmwareUsb.cpp); offsets and lengths in dwords ----
  int FwActivate(BYTE firmwareSlot, BYTE action);
  int NvmeFirmwareActivateUsb(BYTE firmwareSlot, BYTE action);
  int FwDownload2(DWORD offset, DWORD length, const void* image);
  int FwDownload(DWORD offset, DWORD length, const char* path);
  int NvmeFirmwareDwUsb(DWORD offset, DWORD dwords, void* data);
  int NvmeFirmwareDownloadUsb(DWORD offset, DWORD length, const void* image);
  int NvmeFirmwareDownloadFileUsb(DWORD offset, DWORD length, const char* path);
  int FwInfo();

  // ---- self-test and NVM commands (SelfTest.cpp, NvmIo.cpp) ----
  int StandardSelfTest(BYTE code);
  int Compare(DWORD lba, WORD count, BYTE fua, const char* path);
  int DataSetManagement(DWORD lbaLow, DWORD lbaHigh, DWORD length);
  int AddDsmRange(DWORD lbaLow, DWORD lbaHigh, DWORD length);
  int DoDsm();
  int WriteUncorrectable(DWORD lba, WORD count);

  // ---- ATA identify on the disk handle (AtaIdentify.cpp) ----
  int Identify(void* out, DWORD length);

  // ---- vendor register read, the start of the vendor set (VendorRegister.cpp) ----
  int ReadReg(DWORD address, DWORD length, BYTE* buffer);
  int ReadRegUsb(DWORD address, DWORD length, BYTE* buffer);
  int ReadRegIrstDriver(DWORD address, DWORD length, BYTE* buffer);
  int ReadRegInboxDriver(DWORD address, DWORD length, BYTE* buffer);
  int ReadRegOfaDriver(DWORD address, DWORD length, BYTE* buffer);

  // ---- SCSI operations on the disk handle (ScsiBlocks.cpp, ScsiPages.cpp,
  // ScsiControl.cpp); blocks of 512 bytes; page texts take 255 bytes ----
  int Read10(DWORD lba, DWORD count, DWORD byteLength, void* buffer);
  int Write10(DWORD lba, DWORD count, DWORD byteLength, const void* buffer);
  int Read16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused, void* buffer);
  int Write16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
              const void* buffer);
  int Capacity(ULONGLONG* capacityBytes);
  int ReadCapacity10(char* text);
  int ReadCapacity16(char* text);
  int Inquiry(int evpd, BYTE pageCode, char* text);
  int LogSense(BYTE pageCode, BYTE subpageCode, char* text);
  int ModeSense10(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text);
  int ModeSense6(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text);
  int ModeSelect10();
  int ModeSelect6();
  int ReportLuns(BYTE* lunCount);
  int Ready();
  int TestUnitReady();
  int StartStopUnit(BYTE powerCondition, BYTE powerConditionModifier, int start);
  int SychronizeCache10();
  int IoFlush();
  int Unmap(DWORD lbaLow, DWORD lbaHigh, DWORD count);
  int WriteBuffer(BYTE mode, DWORD bufferOffset, DWORD length, const void* data);
  int GetWriteCache(int* enabled);
  int SetWriteCache(int enable);
  int Reset();
  int ReadNor(DWORD address, DWORD count, DWORD unused, void* buffer);
  static bool DumpToFile(const void* data, DWORD length, const wchar_t* fileName);
  static DWORD BigEndian16(const BYTE* bytes);
  static DWORD BigEndian32(const BYTE* bytes);
  static bool IsWow64();
  // Whether the hex text of `length` bytes fits a caller's 255-byte text.
  [[nodiscard]] static bool HexTextFits(DWORD length);

  // ---- USB bridge link and power (UsbPower.cpp) ----
  int UsbPowerOn(int patchSelect, int versionCheck);
  int UsbPowerOff(int unused1, int unused2);
  int UsbNvmeRelink(int patchSelect, int versionCheck);
  int UsbNvmeReset(DWORD address, int mode);
  int UsbReconnect();
  int UsbStatus(int unused, int versionCheck, int* status, int* link);
  int UsbCheckAndPutBridgePatch(int patchSelect, int unused);
  int UsbVendor(int* kind);
  [[nodiscard]] int BridgeFirmwareFlag() const { return m_bridgeFirmwareFlag; }

  // ---- what the object holds ----
  [[nodiscard]] NvmeRoute Route() const;
  [[nodiscard]] UsbBridgeKind BridgeKind() const;
  [[nodiscard]] HANDLE ControllerHandle() const { return m_controllerHandle; }
  [[nodiscard]] HANDLE DiskHandle() const { return m_diskHandle; }
  [[nodiscard]] const dHandle& BridgeHandle() const { return m_bridgeHandle; }
  [[nodiscard]] DEVINST DiskDevInst() const { return m_diskDevInst; }
  [[nodiscard]] DEVINST ControllerDevInst() const { return m_controllerDevInst; }
  [[nodiscard]] const CString& DiskPath() const { return m_diskPath; }
  [[nodiscard]] const CString& ControllerPath() const { return m_controllerPath; }
  [[nodiscard]] const CString& ServiceName() const { return m_serviceName; }
  [[nodiscard]] int InboxFlag() const { return m_inbox; }
  [[nodiscard]] int ServiceKnownFlag() const { return m_serviceKnown; }
  [[nodiscard]] int AsmediaFlag() const { return m_asmedia; }
  [[nodiscard]] int JmicronFlag() const { return m_jmicron; }
  [[nodiscard]] int CloseEnable() const { return m_closeEnable; }
  [[nodiscard]] int ScsiPathId() const { return m_scsiPathId; }
  [[nodiscard]] int DsmRangeCount() const { return static_cast<int>(m_dsmStart.GetSize()); }
  void GetControllerBdf(DWORD& bus, DWORD& device, DWORD& function) const;
  void GetParentBdf(DWORD& bus, DWORD& device, DWORD& function) const;

 private:
  template <typename... Params>
  using Variant = int (NvmeSSD::*)(Params...);

  // Calls the variant of the route the call takes; nullptr marks a route
  // the operation lacks (it answers 0 there and sends nothing).
  template <typename... Params, typename... Args>
  int OnRoute(std::type_identity_t<Variant<Params...>> usb,
              std::type_identity_t<Variant<Params...>> irst,
              std::type_identity_t<Variant<Params...>> inbox, Variant<Params...> ofa,
              Args... args) {
    Variant<Params...> variant = ofa;
    switch (Route()) {
      case NvmeRoute::Usb: variant = usb; break;
      case NvmeRoute::Irst: variant = irst; break;
      case NvmeRoute::Inbox: variant = inbox; break;
      case NvmeRoute::Ofa: break;
    }
    return variant != nullptr ? (this->*variant)(args...) : 0;
  }

  // The transports of the four routes, on this object's handles.
  [[nodiscard]] OfaTransport Ofa() const { return OfaTransport(m_controllerHandle); }
  [[nodiscard]] IrstTransport Irst() const { return IrstTransport(m_controllerHandle, PathId()); }
  [[nodiscard]] InboxTransport Inbox() const {
    return InboxTransport(m_diskHandle, m_controllerHandle);
  }
  [[nodiscard]] UsbRoute Usb() {
    return UsbRoute(BridgeKind(), m_diskHandle, m_bridgeHandle, m_bridgeNvme);
  }

  // USB power steps (UsbPower.cpp); `name` is the operation's for the trace.
  enum class PatchOutcome { AlreadySet, Written, Failed };
  int AsmediaControlRequest(const wchar_t* name, bool powerOn);
  int AsmediaStatus(const wchar_t* name, int* status, int* link);
  int JmicronControl(const wchar_t* name, DWORD code, const wchar_t* success);
  int JmicronPowerOff(const wchar_t* name);
  int BridgeVersionTest(const wchar_t* name, int versionCheck, bool traceVersion);
  PatchOutcome BridgePhyPatch(const wchar_t* name, int patchSelect, const wchar_t* writeTrace);
  int BridgeJigPowerOn(const wchar_t* name);
  int BridgeJigPowerOff(const wchar_t* name);

  // Closes every handle whatever the close-enable flag says.
  void ReleaseHandles();
  int DumpFeatureData(BYTE featureId, const BYTE* data);

  CString m_diskPath;
  CString m_controllerPath;
  DEVINST m_diskDevInst = 0;
  DEVINST m_controllerDevInst = 0;
  DEVINST m_parentDevInst = 0;
  DWORD m_controllerBus = 0;
  DWORD m_controllerDevice = 0;
  DWORD m_controllerFunction = 0;
  DWORD m_parentBus = 0;
  DWORD m_parentDevice = 0;
  DWORD m_parentFunction = 0;
  HANDLE m_controllerHandle = INVALID_HANDLE_VALUE;
  HANDLE m_diskHandle = INVALID_HANDLE_VALUE;
  CString m_serviceName;
  int m_asmedia = 0;
  int m_jmicron = 0;
  int m_inbox = 0;
  int m_serviceKnown = 0;
  CArray<ULONGLONG, ULONGLONG> m_dsmStart;
  CArray<DWORD, DWORD> m_dsmLength;
  dHandle m_bridgeHandle;
  SptiUsb m_bridgeCommand;
  SptiNvme m_bridgeNvme;
  SptiUpdate m_bridgeUpdate;
  int m_closeEnable = 1;
  int m_bridgeFirmwareFlag = 0;
};

// ---- process-wide state of the library (DeviceTable.cpp) ----
inline constexpr int kDeviceSlots = 16;
// The object of a device slot; nullptr outside 0..15.
[[nodiscard]] NvmeSSD* DeviceSlot(int slot);
// The object the open-by-disk-number exports probe candidates in.
[[nodiscard]] NvmeSSD& ProbeDevice();
[[nodiscard]] int GetUsbMode();
void SetUsbMode(int mode);
[[nodiscard]] int GetIrstMode();
// Only ScanIrstDisks sets the mode in the library; tests put it back.
void SetIrstMode(int mode);

// ---- scans ----
int ScanControllers(DevInstList& list, int skipSystemDisk);
int ScanIrstDisks(DevInstList& list, int skipSystemDisk);
int ScanUsbDisks(DevInstList& list, int flag);
