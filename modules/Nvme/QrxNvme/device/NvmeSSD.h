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
#include "device/VendorRequest.h"
#include "dhandle.h"
#include "discovery/DevInstList.h"
#include "spti_nvme.h"
#include "spti_update.h"
#include "spti_usb.h"
#include "tunnels/UsbRoute.h"

// The route an operation takes at the moment of the call.
enum class NvmeRoute { Usb, Irst, Inbox, Ofa };

// The dispatchers call this->*variant, so every route variant is a member taking the dispatcher's
// exact parameter list. Copy construction and assignment are deleted, so the raw handles and
// bridge objects held here are never duplicated into a second object.
class NvmeSSD : public VendorOperation {
 public:
  static constexpr DWORD kCallerTextBytes = 255;  // callers' name and path buffers
  // AddDsmRange stops at this many queued ranges. SendRanges writes the count minus one into an
  // 8-bit field, and 255 is the largest value that field holds.
  static constexpr int kMaxDsmRanges = 256;

  NvmeSSD();
  ~NvmeSSD();
  NvmeSSD(const NvmeSSD&) = delete;
  NvmeSSD& operator=(const NvmeSSD&) = delete;

  // ---- opens, close and state (NvmeSSDOpen.cpp, NvmeSSDState.cpp) ----
  void ClearState();
  // The transports below read the handle fields as they stand. An operation called before any open
  // hands them INVALID_HANDLE_VALUE, the fields' initial value.
  int OpenController(DEVINST controller);
  int OpenFirstController();
  int OpenIrstDisk(DEVINST disk);
  int OpenUsbDisk(DEVINST disk);
  int OpenDisk();
  int Close();
  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] bool IsDiskOpen() const;
  // Opened as a PCIe controller (by the controller scan's open, not through
  // a USB bridge or Intel RST), so that its and its parent port's bus,
  // device and function numbers are known.
  [[nodiscard]] bool IsPcieControllerOpen() const;
  // It is static and works from the service name alone, so it needs no opened object.
  [[nodiscard]] static bool IsInboxDriver(const CString& serviceName);
  void SetCloseEnable(int enable) { m_closeEnable = enable; }

  // ---- maker and bridge tests (BridgeDetection.cpp) ----
  int IsQxController(DEVINST controller);
  // These are static and keyed on a DEVINST, so a disk can be tested for a bridge or maker without
  // this object having it open.
  static int UsbIsAsDisk(DEVINST disk);
  static int UsbIsJmDisk(DEVINST disk);
  static int UsbIsQxDisk(DEVINST disk);
  static int IrstIsQxDisk(DEVINST disk);

  // ---- queries (NvmeSSDQueries.cpp) ----
  int GetDevName(char* out);
  // These outputs are caller char buffers, and kCallerTextBytes is the size the callers' name and
  // path buffers have.
  int GetDevPath(char* out);
  int GetDiskNum(int* out);
  int GetPath(char* out);
  int GetMaxTxLen(DWORD* out);

  // ---- Identify (Identify.cpp) ----
  int Status(DWORD offset, DWORD length, void* out);
  // Like GetLog, Status is a family with one variant for each of the four routes, and the
  // dispatcher picks one per call.
  int StatusUsb(DWORD offset, DWORD length, void* out);
  int StatusIrstDriver(DWORD offset, DWORD length, void* out);
  int StatusInboxDriver(DWORD offset, DWORD length, void* out);
  int StatusOfaDriver(DWORD offset, DWORD length, void* out);
  // StatusLun is the same four-route family, with a namespace index ahead of the offset.
  int StatusLun(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunUsb(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunIrstDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunInboxDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out);
  int StatusLunOfaDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out);

  // ---- Get Log Page (LogPages.cpp) ----
  int GetLog(DWORD logId, DWORD length, void* out);
  // GetLog sends these through OnRoute. Each variant returns 0 before anything is sent if out is
  // null or the length is outside 4 to 16384 bytes. NUMD is length / 4 - 1, so a 512-byte request
  // asks for NUMD 127.
  int GetLogUsb(DWORD logId, DWORD length, void* out);
  int GetLogIrstDriver(DWORD logId, DWORD length, void* out);
  int GetLogInboxDriver(DWORD logId, DWORD length, void* out);
  int GetLogOfaDriver(DWORD logId, DWORD length, void* out);

  // ---- Get and Set Features (Features.cpp) ----
  int GetFeature(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  // The GetFeature variants take both a data buffer and a dw0 pointer. SetFeature declares no
  // route variants of its own.
  int GetFeatureUsb(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int GetFeatureIrstDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int GetFeatureInboxDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int GetFeatureOfaDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0);
  int SetFeature(BYTE featureId, DWORD value);

  // ---- Format NVM and Sanitize (FormatSanitize.cpp) ----
  int Format();
  // Format declares USB, Intel RST and OFA variants but no inbox variant, and Sanitize declares
  // the same three routes.
  int FormatNvmeUsb();
  int FormatIrstDriver();
  int FormatOfaDriver();
  int Sanitize(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);
  int SanitizeNvmeUsb(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);
  int SanitizeIrstDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);
  int SanitizeOfaDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate);

  // ---- firmware (FirmwareOps.cpp, FirmwareUsb.cpp); offsets and lengths in dwords ----
  int FwActivate(BYTE firmwareSlot, BYTE action);
  // Of the firmware calls, only activate and download have USB variants here. FwDownload2 takes an
  // image in memory and FwDownload takes a file path.
  int NvmeFirmwareActivateUsb(BYTE firmwareSlot, BYTE action);
  int FwDownload2(DWORD offset, DWORD length, const void* image);
  int FwDownload(DWORD offset, DWORD length, const char* path);
  int NvmeFirmwareDwUsb(DWORD offset, DWORD dwords, void* data);
  int NvmeFirmwareDownloadUsb(DWORD offset, DWORD length, const void* image);
  int NvmeFirmwareDownloadFileUsb(DWORD offset, DWORD length, const char* path);
  int FwInfo();

  // ---- self-test and NVM commands (SelfTest.cpp, NvmIo.cpp) ----
  int StandardSelfTest(BYTE code);
  // Compare, DataSetManagement, DoDsm and WriteUncorrectable build their commands straight for
  // Ofa(), whatever Route() says, and have no route variants.
  int Compare(DWORD lba, WORD count, BYTE fua, const char* path);
  int DataSetManagement(DWORD lbaLow, DWORD lbaHigh, DWORD length);
  // AddDsmRange queues a range in m_dsmStart and m_dsmLength, and DoDsm sends the queue and clears
  // it. DataSetManagement sends one range of its own without touching the queue.
  int AddDsmRange(DWORD lbaLow, DWORD lbaHigh, DWORD length);
  int DoDsm();
  int WriteUncorrectable(DWORD lba, WORD count);

  // ---- ATA identify on the disk handle (AtaIdentify.cpp) ----
  int Identify(void* out, DWORD length);

  // ---- vendor command set: each family's dispatcher and route variants ----
  // Registers, memory blocks, LBAs, PBA and the L2P bitmap (VendorMemory.cpp).
  int ReadReg(DWORD address, DWORD length, BYTE* buffer);
  // The vendor families follow the standard ones: a dispatcher plus one member for each route the
  // family supports. A route the family lacks has no member in its list.
  int ReadRegUsb(DWORD address, DWORD length, BYTE* buffer);
  int ReadRegIrstDriver(DWORD address, DWORD length, BYTE* buffer);
  int ReadRegInboxDriver(DWORD address, DWORD length, BYTE* buffer);
  int ReadRegOfaDriver(DWORD address, DWORD length, BYTE* buffer);
  int WriteReg(DWORD address, DWORD length, BYTE* buffer);
  int WriteRegUsb(DWORD address, DWORD length, BYTE* buffer);
  int WriteRegIrstDriver(DWORD address, DWORD length, BYTE* buffer);
  int WriteRegInboxDriver(DWORD address, DWORD length, BYTE* buffer);
  int WriteRegOfaDriver(DWORD address, DWORD length, BYTE* buffer);
  int ReadBlk(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadBlkUsb(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadBlkIrstDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadBlkInboxDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadBlkOfaDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int WriteBlk(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int WriteBlkUsb(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int WriteBlkIrstDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int WriteBlkInboxDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int WriteBlkOfaDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadLba(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadLbaUsb(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadLbaIrstDriver(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadLbaInboxDriver(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer);
  int ReadLbaOfaDriver(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer);
  int GetPba(DWORD value, BYTE* out);
  int GetPbaUsb(DWORD value, BYTE* out);
  int GetPbaIrstDriver(DWORD value, BYTE* out);
  int GetPbaInboxDriver(DWORD value, BYTE* out);
  int GetPbaOfaDriver(DWORD value, BYTE* out);
  // ReadL2pBitMap declares no Intel RST variant.
  int ReadL2pBitMap(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer);
  int ReadL2pBitMapUsb(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer);
  int ReadL2pBitMapInboxDriver(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer);
  int ReadL2pBitMapOfaDriver(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer);
  // SPI NOR, firmware mode and reboot (VendorNorAndMode.cpp). The text of
  // GetFwMode holds at least 255 bytes.
  int EraseNor(BYTE param);
  int EraseNorUsb(BYTE param);
  int EraseNorIrstDriver(BYTE param);
  int EraseNorInboxDriver(BYTE param);
  int EraseNorOfaDriver(BYTE param);
  int EraseNorSector(DWORD sector);
  int EraseNorSectorUsb(DWORD sector);
  int EraseNorSectorIrstDriver(DWORD sector);
  int EraseNorSectorInboxDriver(DWORD sector);
  int EraseNorSectorOfaDriver(DWORD sector);
  int LockNor(BYTE param);
  int LockNorUsb(BYTE param);
  int LockNorIrstDriver(BYTE param);
  int LockNorInboxDriver(BYTE param);
  int LockNorOfaDriver(BYTE param);
  int ManualDlSpi(DWORD a, DWORD b, DWORD length);
  int ManualDlSpiUsb(DWORD a, DWORD b, DWORD length);
  int ManualDlSpiIrstDriver(DWORD a, DWORD b, DWORD length);
  int ManualDlSpiInboxDriver(DWORD a, DWORD b, DWORD length);
  int ManualDlSpiOfaDriver(DWORD a, DWORD b, DWORD length);
  // GetFwMode has USB, inbox and OFA variants but none for Intel RST.
  int GetFwMode(char* text);
  int GetFwModeUsb(char* text);
  int GetFwModeInboxDriver(char* text);
  int GetFwModeOfaDriver(char* text);
  int SetFwMode(BYTE mode);
  int SetFwModeUsb(BYTE mode);
  int SetFwModeIrstDriver(BYTE mode);
  int SetFwModeInboxDriver(BYTE mode);
  int SetFwModeOfaDriver(BYTE mode);
  // Reboot also has no Intel RST variant.
  int Reboot(BYTE param);
  int RebootUsb(BYTE param);
  int RebootInboxDriver(BYTE param);
  int RebootOfaDriver(BYTE param);
  // SMART clean, tests, secure erase, write protection (VendorTests.cpp).
  int CleanSmart();
  // CleanSmart and SES0 declare all four routes. SelfTest, FunctionTest, SystemPrint, SES1 and the
  // write-protection enable and disable declare no Intel RST variant.
  int CleanSmartUsb();
  int CleanSmartIrstDriver();
  int CleanSmartInboxDriver();
  int CleanSmartOfaDriver();
  // This SelfTest is a vendor family, separate from StandardSelfTest.
  int SelfTest(BYTE p0, BYTE p1);
  int SelfTestUsb(BYTE p0, BYTE p1);
  int SelfTestInboxDriver(BYTE p0, BYTE p1);
  int SelfTestOfaDriver(BYTE p0, BYTE p1);
  int FunctionTest();
  int FunctionTestUsb();
  int FunctionTestInboxDriver();
  int FunctionTestOfaDriver();
  int SystemPrint();
  int SystemPrintUsb();
  int SystemPrintInboxDriver();
  int SystemPrintOfaDriver();
  int SES0();
  int SES0Usb();
  int SES0IrstDriver();
  int SES0InboxDriver();
  int SES0OfaDriver();
  int SES1();
  int SES1Usb();
  int SES1InboxDriver();
  int SES1OfaDriver();
  int WPEnable();
  int WPEnableUsb();
  int WPEnableInboxDriver();
  int WPEnableOfaDriver();
  int WPDisable();
  int WPDisableUsb();
  int WPDisableInboxDriver();
  int WPDisableOfaDriver();
  // WPStatus declares only inbox and OFA variants, like the raw NAND family.
  int WPStatus(char* text);
  int WPStatusInboxDriver(char* text);
  int WPStatusOfaDriver(char* text);
  // ENE, I2C, QNM, MDIO and eMMC side bands (VendorSideBand.cpp).
  int EneRead(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer);
  // ENE, I2C and QNM declare only inbox and OFA variants. MDIO adds a USB variant, and eMMC has
  // all four.
  int EneReadInboxDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer);
  int EneReadOfaDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer);
  int EneWrite(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer);
  int EneWriteInboxDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer);
  int EneWriteOfaDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer);
  int I2CRead(DWORD address, DWORD length, BYTE* buffer);
  int I2CReadInboxDriver(DWORD address, DWORD length, BYTE* buffer);
  int I2CReadOfaDriver(DWORD address, DWORD length, BYTE* buffer);
  int I2CWrite(DWORD address, DWORD length, BYTE* buffer);
  int I2CWriteInboxDriver(DWORD address, DWORD length, BYTE* buffer);
  int I2CWriteOfaDriver(DWORD address, DWORD length, BYTE* buffer);
  int QnmRead(WORD address, DWORD length, BYTE* buffer);
  int QnmReadInboxDriver(WORD address, DWORD length, BYTE* buffer);
  int QnmReadOfaDriver(WORD address, DWORD length, BYTE* buffer);
  int QnmWrite(WORD address, DWORD length, BYTE* buffer);
  int QnmWriteInboxDriver(WORD address, DWORD length, BYTE* buffer);
  int QnmWriteOfaDriver(WORD address, DWORD length, BYTE* buffer);
  int QnmReset();
  int QnmResetInboxDriver();
  int QnmResetOfaDriver();
  int MdioRead(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int MdioReadUsb(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int MdioReadInboxDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int MdioReadOfaDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int MdioWrite(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int MdioWriteUsb(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int MdioWriteInboxDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int MdioWriteOfaDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer);
  int EmmcRead(DWORD a, DWORD b, DWORD length);
  int EmmcReadUsb(DWORD a, DWORD b, DWORD length);
  int EmmcReadIrstDriver(DWORD a, DWORD b, DWORD length);
  int EmmcReadInboxDriver(DWORD a, DWORD b, DWORD length);
  int EmmcReadOfaDriver(DWORD a, DWORD b, DWORD length);
  int EmmcWrite(DWORD a, DWORD b, DWORD length);
  int EmmcWriteUsb(DWORD a, DWORD b, DWORD length);
  int EmmcWriteIrstDriver(DWORD a, DWORD b, DWORD length);
  int EmmcWriteInboxDriver(DWORD a, DWORD b, DWORD length);
  int EmmcWriteOfaDriver(DWORD a, DWORD b, DWORD length);
  // Configuration pages, logs, branch, system-block items and the system-
  // block reads by NAND coordinates (VendorSystemBlock.cpp).
  int GetConfig(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer);
  // Each of the system-block families declares all four route variants.
  int GetConfigUsb(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer);
  int GetConfigIrstDriver(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer);
  int GetConfigInboxDriver(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer);
  int GetConfigOfaDriver(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer);
  int SmartLog(DWORD length, BYTE* buffer);
  int SmartLogUsb(DWORD length, BYTE* buffer);
  int SmartLogIrstDriver(DWORD length, BYTE* buffer);
  int SmartLogInboxDriver(DWORD length, BYTE* buffer);
  int SmartLogOfaDriver(DWORD length, BYTE* buffer);
  int ReadBranch(DWORD length, BYTE* buffer);
  int ReadBranchUsb(DWORD length, BYTE* buffer);
  int ReadBranchIrstDriver(DWORD length, BYTE* buffer);
  int ReadBranchInboxDriver(DWORD length, BYTE* buffer);
  int ReadBranchOfaDriver(DWORD length, BYTE* buffer);
  int SetSblkItem(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkItemUsb(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkItemIrstDriver(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkItemInboxDriver(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkItemOfaDriver(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkOffsetItem(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkOffsetItemUsb(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkOffsetItemIrstDriver(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkOffsetItemInboxDriver(DWORD item, DWORD length, BYTE* buffer);
  int SetSblkOffsetItemOfaDriver(DWORD item, DWORD length, BYTE* buffer);
  // GetBsInfo and GetOriginalRdt take a NAND channel, CE and die like the raw NAND family. Unlike
  // it, they also have USB and Intel RST variants.
  int GetBsInfo(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength, BYTE extra,
                BYTE* buffer);
  int GetBsInfoUsb(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength, BYTE extra,
                   BYTE* buffer);
  int GetBsInfoIrstDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                          BYTE extra, BYTE* buffer);
  int GetBsInfoInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                           BYTE extra, BYTE* buffer);
  int GetBsInfoOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength, BYTE extra,
                         BYTE* buffer);
  int GetOriginalRdt(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength, BYTE extra,
                     BYTE* buffer);
  int GetOriginalRdtUsb(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength, BYTE extra,
                        BYTE* buffer);
  int GetOriginalRdtIrstDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                               BYTE extra, BYTE* buffer);
  int GetOriginalRdtInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                                BYTE extra, BYTE* buffer);
  int GetOriginalRdtOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                              BYTE extra, BYTE* buffer);
  // Low-level format steps and results (LlfOps.cpp).
  int LlfFwUpdate();
  // Each low-level format step declares a variant for all four routes.
  int LlfFwUpdateUsb();
  int LlfFwUpdateIrstDriver();
  int LlfFwUpdateInboxDriver();
  int LlfFwUpdateOfaDriver();
  int LlfOdbt(BYTE p0);
  int LlfOdbtUsb(BYTE p0);
  int LlfOdbtIrstDriver(BYTE p0);
  int LlfOdbtInboxDriver(BYTE p0);
  int LlfOdbtOfaDriver(BYTE p0);
  int LlfEraseNand(BYTE p0);
  int LlfEraseNandUsb(BYTE p0);
  int LlfEraseNandIrstDriver(BYTE p0);
  int LlfEraseNandInboxDriver(BYTE p0);
  int LlfEraseNandOfaDriver(BYTE p0);
  int LlfWriteBlk(DWORD address, BYTE p0);
  int LlfWriteBlkUsb(DWORD address, BYTE p0);
  int LlfWriteBlkIrstDriver(DWORD address, BYTE p0);
  int LlfWriteBlkInboxDriver(DWORD address, BYTE p0);
  int LlfWriteBlkOfaDriver(DWORD address, BYTE p0);
  int LlfExecute(BYTE p0, BYTE p1, DWORD address);
  int LlfExecuteUsb(BYTE p0, BYTE p1, DWORD address);
  int LlfExecuteIrstDriver(BYTE p0, BYTE p1, DWORD address);
  int LlfExecuteInboxDriver(BYTE p0, BYTE p1, DWORD address);
  int LlfExecuteOfaDriver(BYTE p0, BYTE p1, DWORD address);
  int LlfCalibrate(BYTE p0, BYTE p1);
  int LlfCalibrateUsb(BYTE p0, BYTE p1);
  int LlfCalibrateIrstDriver(BYTE p0, BYTE p1);
  int LlfCalibrateInboxDriver(BYTE p0, BYTE p1);
  int LlfCalibrateOfaDriver(BYTE p0, BYTE p1);
  int LlfAll();
  int LlfAllUsb();
  int LlfAllIrstDriver();
  int LlfAllInboxDriver();
  int LlfAllOfaDriver();
  int LlfInit(BYTE p0, BYTE p1);
  int LlfInitUsb(BYTE p0, BYTE p1);
  int LlfInitIrstDriver(BYTE p0, BYTE p1);
  int LlfInitInboxDriver(BYTE p0, BYTE p1);
  int LlfInitOfaDriver(BYTE p0, BYTE p1);
  int LlfReadId(BYTE p0, BYTE p1);
  int LlfReadIdUsb(BYTE p0, BYTE p1);
  int LlfReadIdIrstDriver(BYTE p0, BYTE p1);
  int LlfReadIdInboxDriver(BYTE p0, BYTE p1);
  int LlfReadIdOfaDriver(BYTE p0, BYTE p1);
  int LlfSsdInfo(WORD param, DWORD length, BYTE* buffer);
  int LlfSsdInfoUsb(WORD param, DWORD length, BYTE* buffer);
  int LlfSsdInfoIrstDriver(WORD param, DWORD length, BYTE* buffer);
  int LlfSsdInfoInboxDriver(WORD param, DWORD length, BYTE* buffer);
  int LlfSsdInfoOfaDriver(WORD param, DWORD length, BYTE* buffer);
  int LlfResp(DWORD length, BYTE* buffer);
  int LlfRespUsb(DWORD length, BYTE* buffer);
  int LlfRespIrstDriver(DWORD length, BYTE* buffer);
  int LlfRespInboxDriver(DWORD length, BYTE* buffer);
  int LlfRespOfaDriver(DWORD length, BYTE* buffer);
  int LlfGetDbt(WORD count, DWORD byteLength, BYTE* buffer);
  int LlfGetDbtUsb(WORD count, DWORD byteLength, BYTE* buffer);
  int LlfGetDbtIrstDriver(WORD count, DWORD byteLength, BYTE* buffer);
  int LlfGetDbtInboxDriver(WORD count, DWORD byteLength, BYTE* buffer);
  int LlfGetDbtOfaDriver(WORD count, DWORD byteLength, BYTE* buffer);
  // Raw NAND by channel, CE and die (NandOps.cpp): inbox and OFA only,
  // whatever the USB and RST modes say.
  int NandErase(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5);
  // This family's dispatchers use OnDriverRoute, so only inbox and OFA members exist and the USB
  // and Intel RST modes are never consulted.
  int NandEraseInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5);
  int NandEraseOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5);
  int NandRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count, DWORD p8,
               DWORD spare, BYTE* buffer);
  int NandReadInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                          DWORD p8, DWORD spare, BYTE* buffer);
  int NandReadOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                        DWORD p8, DWORD spare, BYTE* buffer);
  int NandReadPara(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer);
  int NandReadParaInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer);
  int NandReadParaOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer);
  int NandReadRetry(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count, BYTE p7,
                    DWORD p8, DWORD spare, BYTE* buffer);
  int NandReadRetryInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                               BYTE p7, DWORD p8, DWORD spare, BYTE* buffer);
  int NandReadRetryOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count, BYTE p7,
                             DWORD p8, DWORD spare, BYTE* buffer);
  int NandReadId(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer);
  int NandReadIdInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer);
  int NandReadIdOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD length, BYTE* buffer);
  int NandGetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, BYTE* out);
  int NandGetFeatureInboxDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, BYTE* out);
  int NandGetFeatureOfaDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, BYTE* out);
  int NandSoftRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count, DWORD p8,
                   DWORD spare, BYTE* buffer);
  int NandSoftReadInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                              WORD count, DWORD p8, DWORD spare, BYTE* buffer);
  int NandSoftReadOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                            DWORD p8, DWORD spare, BYTE* buffer);
  int NandWrite(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count, DWORD p8,
                DWORD spare, BYTE* buffer);
  int NandWriteInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                           DWORD p8, DWORD spare, BYTE* buffer);
  int NandWriteOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                         DWORD p8, DWORD spare, BYTE* buffer);
  int NandWritePowerCut(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count, DWORD p7,
                        BYTE p8, DWORD spare, BYTE* buffer);
  int NandWritePowerCutInboxDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                   DWORD p7, BYTE p8, DWORD spare, BYTE* buffer);
  int NandWritePowerCutOfaDriver(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                 DWORD p7, BYTE p8, DWORD spare, BYTE* buffer);
  int NandSetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value);
  int NandSetFeatureInboxDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value);
  int NandSetFeatureOfaDriver(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value);
  int NandReset();
  int NandResetInboxDriver();
  int NandResetOfaDriver();
  int NandTest();
  int NandTestInboxDriver();
  int NandTestOfaDriver();
  int NandConfig(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4);
  int NandConfigInboxDriver(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4);
  int NandConfigOfaDriver(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4);

  // ---- SCSI operations on the disk handle (ScsiBlocks.cpp, ScsiPages.cpp,
  // ScsiControl.cpp); blocks of 512 bytes; page texts take 255 bytes ----
  int Read10(DWORD lba, DWORD count, DWORD byteLength, void* buffer);
  // The SCSI operations have no route variants and act on the disk handle directly.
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
  int WriteNor(DWORD address, DWORD count, DWORD unused, const void* buffer);
  // These static helpers need no object and no open handle.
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
  // It reads m_bridgeFirmwareFlag, which starts at 0.
  [[nodiscard]] int BridgeFirmwareFlag() const { return m_bridgeFirmwareFlag; }

  // ---- what the object holds ----
  [[nodiscard]] NvmeRoute Route() const;
  // OnRoute and OnRouteWithoutIrst call Route() afresh on every dispatch. A mode changed between
  // two calls therefore changes the second call's route without reopening anything.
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
  // It counts only the start array. AddDsmRange and DoDsm keep both arrays the same length.
  [[nodiscard]] int DsmRangeCount() const { return static_cast<int>(m_dsmStart.GetSize()); }
  // The bus, device and function fields start at 0, and IsPcieControllerOpen tells whether they
  // hold real numbers.
  void GetControllerBdf(DWORD& bus, DWORD& device, DWORD& function) const;
  void GetParentBdf(DWORD& bus, DWORD& device, DWORD& function) const;

 private:
  // Variant is a pointer to an int-returning NvmeSSD member with exactly these parameters. Each
  // dispatcher's route list is of one such type.
  template <typename... Params>
  using Variant = int (NvmeSSD::*)(Params...);

  // Calls the variant of the route the call takes; nullptr marks a route
  // the operation lacks (it answers 0 there and sends nothing).
  template <typename... Params, typename... Args>
  int OnRoute(std::type_identity_t<Variant<Params...>> usb,
              std::type_identity_t<Variant<Params...>> irst,
              std::type_identity_t<Variant<Params...>> inbox, Variant<Params...> ofa,
              Args... args) {
    // Params is deduced only from ofa. The other three sit in std::type_identity_t, a non-deduced
    // context, so they may be nullptr, while ofa must name a real member. Starting from ofa also
    // covers the Ofa case, which the switch leaves unchanged.
    Variant<Params...> variant = ofa;
    switch (Route()) {
      case NvmeRoute::Usb: variant = usb; break;
      case NvmeRoute::Irst: variant = irst; break;
      case NvmeRoute::Inbox: variant = inbox; break;
      case NvmeRoute::Ofa: break;
    }
    // A nullptr for the chosen route returns 0 without sending anything. Args are deduced apart
    // from Params and converted at this call, so GetLog's DWORDs and pointer pass straight
    // through.
    return variant != nullptr ? (this->*variant)(args...) : 0;
  }

  // The inbox or OFA route, by the object's flags (what the RST and NAND
  // families take in place of a route they lack).
  [[nodiscard]] NvmeRoute DriverRoute() const;

  // Families without an Intel RST variant: in RST mode the inbox or OFA
  // variant is taken; a nullptr `usb` answers 0 in USB mode (nothing sent).
  template <typename... Params, typename... Args>
  int OnRouteWithoutIrst(std::type_identity_t<Variant<Params...>> usb,
                         std::type_identity_t<Variant<Params...>> inbox, Variant<Params...> ofa,
                         Args... args) {
    // In Intel RST mode the call is redirected to the route DriverRoute() picks. Any other route
    // is kept as it is.
    const NvmeRoute route = Route() == NvmeRoute::Irst ? DriverRoute() : Route();
    // In USB mode with no USB variant, the call returns 0 and sends nothing.
    if (route == NvmeRoute::Usb) return usb != nullptr ? (this->*usb)(args...) : 0;
    // Any route other than Usb and Inbox takes the ofa variant.
    return (this->*(route == NvmeRoute::Inbox ? inbox : ofa))(args...);
  }
  // Families of the drivers only: the modes are not looked at.
  template <typename... Params, typename... Args>
  int OnDriverRoute(std::type_identity_t<Variant<Params...>> inbox, Variant<Params...> ofa,
                    Args... args) {
    // Neither pointer is checked for nullptr, so both variants must exist. The NAND family passes
    // real members for every operation.
    return (this->*(DriverRoute() == NvmeRoute::Inbox ? inbox : ofa))(args...);
  }

  // A vendor request on one route; a refused request sends nothing and
  // answers 0.
  [[nodiscard]] int RunVendorOfa(const VendorRequest& request);
  // These take a built request. A request that Addressed or NandWritePowerCutRequest has refused
  // returns 0 and sends nothing.
  [[nodiscard]] int RunVendorInbox(const VendorRequest& request);
  [[nodiscard]] int RunVendorIrst(const VendorRequest& request);
  [[nodiscard]] int RunVendorUsb(const wchar_t* variant, const VendorRequest& request);
  // A 156-byte vendor read on the USB route (CDW13 = 0x30000) whose answer
  // is the dword at `offset` of the reply.
  [[nodiscard]] int ReadUsbReplyDword(const wchar_t* variant, DWORD cdw12, DWORD offset,
                                      DWORD* value);

  // The transports of the four routes, on this object's handles.
  [[nodiscard]] OfaTransport Ofa() const { return OfaTransport(m_controllerHandle); }
  // Each accessor builds a new transport from the current handles on every call, so nothing is
  // cached and a reopen is seen by the next operation. Irst also takes a path id, and Inbox takes
  // both the disk and controller handles.
  [[nodiscard]] IrstTransport Irst() const { return IrstTransport(m_controllerHandle, PathId()); }
  [[nodiscard]] InboxTransport Inbox() const {
    return InboxTransport(m_diskHandle, m_controllerHandle);
  }
  // Unlike the other three accessors it is not const. It hands the bridge members to UsbRoute
  // along with the bridge kind and the disk handle.
  [[nodiscard]] UsbRoute Usb() {
    return UsbRoute(BridgeKind(), m_diskHandle, m_bridgeHandle, m_bridgeNvme);
  }

  // USB power steps (UsbPower.cpp); `name` is the operation's for the trace.
  enum class PatchOutcome { AlreadySet, Written, Failed };
  int AsmediaControlRequest(const wchar_t* name, bool powerOn);
  int AsmediaStatus(const wchar_t* name, int* status, int* link);
  int JmicronControl(const wchar_t* name, DWORD code, const wchar_t* success);
  int JmicronPowerOff(const wchar_t* name);
  int JmicronLinkReset(const wchar_t* name, int mode);
  int BridgeVersionTest(const wchar_t* name, int versionCheck, bool traceVersion);
  // The three outcomes let a caller tell a patch already in place from one just written or a
  // failure.
  PatchOutcome BridgePhyPatch(const wchar_t* name, int patchSelect, const wchar_t* writeTrace);
  int BridgeJigPowerOn(const wchar_t* name);
  int BridgeJigPowerOff(const wchar_t* name);

  // Closes every handle whatever the close-enable flag says.
  void ReleaseHandles();
  int DumpFeatureData(BYTE featureId, const BYTE* data);

  // These are the paths of the opened disk and controller. The device instances below start at 0
  // and the handles at INVALID_HANDLE_VALUE.
  CString m_diskPath;
  CString m_controllerPath;
  DEVINST m_diskDevInst = 0;
  DEVINST m_controllerDevInst = 0;
  // The parent port's device instance and bus, device and function sit beside the controller's.
  // They are meaningful only after a PCIe controller open.
  DEVINST m_parentDevInst = 0;
  DWORD m_controllerBus = 0;
  DWORD m_controllerDevice = 0;
  DWORD m_controllerFunction = 0;
  DWORD m_parentBus = 0;
  DWORD m_parentDevice = 0;
  DWORD m_parentFunction = 0;
  // The controller handle feeds Ofa(), Irst() and Inbox(), and the disk handle feeds Inbox() and
  // Usb().
  HANDLE m_controllerHandle = INVALID_HANDLE_VALUE;
  HANDLE m_diskHandle = INVALID_HANDLE_VALUE;
  CString m_serviceName;
  // These int flags are exposed by AsmediaFlag, JmicronFlag, InboxFlag and ServiceKnownFlag.
  int m_asmedia = 0;
  int m_jmicron = 0;
  int m_inbox = 0;
  int m_serviceKnown = 0;
  // These are parallel queues filled by AddDsmRange: index i of each holds one range's start LBA
  // and block count. DoDsm reads them in pairs up to m_dsmStart's size and then empties both.
  CArray<ULONGLONG, ULONGLONG> m_dsmStart;
  CArray<DWORD, DWORD> m_dsmLength;
  // m_bridgeHandle and m_bridgeNvme are handed to every UsbRoute that Usb() builds.
  dHandle m_bridgeHandle;
  SptiUsb m_bridgeCommand;
  SptiNvme m_bridgeNvme;
  SptiUpdate m_bridgeUpdate;
  // The flag defaults to 1. SetCloseEnable overwrites it, CloseEnable reads it, and ReleaseHandles
  // does not consult it.
  int m_closeEnable = 1;
  int m_bridgeFirmwareFlag = 0;
};

// ---- process-wide state of the library (exports/LibraryObjects.cpp) ----
inline constexpr int kDeviceSlots = 16;
// The object of a device slot; nullptr outside 0..15.
[[nodiscard]] NvmeSSD* DeviceSlot(int slot);
// The object the open-by-disk-number exports probe candidates in.
[[nodiscard]] NvmeSSD& ProbeDevice();
// The modes are free functions, not members, so one USB mode and one Intel RST mode apply to every
// device slot at once.
[[nodiscard]] int GetUsbMode();
void SetUsbMode(int mode);
[[nodiscard]] int GetIrstMode();
// Only ScanIrstDisks sets the mode in the library; tests put it back.
void SetIrstMode(int mode);

// ---- scans ----
int ScanControllers(DevInstList& list, int skipSystemDisk);
// Each scan fills the DevInstList it is given.
int ScanIrstDisks(DevInstList& list, int skipSystemDisk);
int ScanUsbDisks(DevInstList& list, int flag);
