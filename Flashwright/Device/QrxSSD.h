// The per-disk device facade: one object per listed drive. Every device
// operation is one method that calls the NVMe device library (interface
// kind 0) or the SATA library (kinds 1 and 2) with the drive's slot last;
// the object also holds the drive's device-manager data, identity texts,
// family and edition, and copies of its identify data, logs and LLF records.
// It holds no handle: the libraries keep the open device of each slot.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>

enum SsdInterfaceType { SSD_INTERFACE_NVME = 0, SSD_INTERFACE_SATA = 1, SSD_INTERFACE_AHCI = 2 };

class QrxSSD {
 public:
  QrxSSD();
  QrxSSD(int slot, DEVINST devInst, int interfaceKind);
  ~QrxSSD();
  QrxSSD(const QrxSSD&) = delete;
  QrxSSD& operator=(const QrxSSD&) = delete;

  QrxSSD& init(int slot, DEVINST devInst, int interfaceKind);
  void Reset();

  // Device operations: the library's result unchanged, nothing logged.
  int DeviceOpen();
  int DeviceClose();
  int DeviceCapacity(UINT64* bytes);
  int DeviceCleanSmart();
  int DeviceEraseNor(int p);
  int DeviceEraseNorSector(DWORD sector);
  int DeviceFormat();
  int DeviceFunctionTest();
  int DeviceFwActivate(int fwSlot, int action);
  int DeviceFwDownload(DWORD byteOffset, DWORD byteLength, const BYTE* data);
  int DeviceGetBsInfo(int channel, int ce, int die, DWORD sectorCount, void* buffer, int extra);
  int DeviceGetDevName(CString* name);
  int DeviceGetDiskNum(int* diskNumber);
  int DeviceGetFwMode(char* text);
  int DeviceGetSmartLog(int logId, int length, void* buffer);
  int DeviceGetMaxTxLen(DWORD* maxBytes);
  int DeviceGetPath(int partitionIndex, int* driveIndex);
  int DeviceHibernate(int a, int b);
  int DeviceIdentify(void* buffer, int length);
  int DeviceSyncCache();
  int DeviceLlfAll();
  int DeviceLlfCalibrate(int p0, int p1);
  int DeviceLlfEraseNand(int p0);
  int DeviceLlfExecute(int p0, int p1, DWORD p2);
  int DeviceLlfFwUpdate();
  int DeviceLlfInit(int p0, int p1);
  int DeviceLlfOdbt(int p0);
  int DeviceLlfReadId(int p0, int p1);
  int DeviceLlfResp(DWORD length, void* buffer);
  int DeviceLlfSsdInfo(int param, DWORD length, void* buffer);
  int DeviceLockNor(int p0);
  int DeviceRead10(DWORD lba, DWORD count, DWORD byteLength, void* buffer);
  int DeviceReadBlk(DWORD address, DWORD count, DWORD byteLength, void* buffer);
  int DeviceReadCapacity10(char* text);
  int DeviceReadReg(DWORD address, DWORD length, void* buffer);
  int DeviceReady();
  int DeviceReboot(int mode);
  int DeviceSpiProgram(DWORD a, DWORD b, DWORD length);
  int DeviceSecurityErase();
  int DeviceSelfTest(int p0, int p1);
  int DeviceSetFwMode(int mode);
  int DeviceSetSblkItem(DWORD a, DWORD b, const BYTE* c);
  int DeviceWrite10(DWORD lba, DWORD count, DWORD byteLength, const void* buffer);
  int DeviceWriteBlk(DWORD address, DWORD count, DWORD byteLength, const void* buffer);
  int DeviceWriteReg(DWORD address, DWORD length, const void* buffer);

  // Block loops over DeviceReadBlk / DeviceWriteBlk, 512 bytes a chunk.
  BOOL DeviceReadMultiBlock(DWORD address, DWORD sectors, BYTE* buffer);
  BOOL DeviceWriteMultiBlock(DWORD address, DWORD sectors, BYTE* buffer);

  // Identity, family and the register-level operations.
  BOOL GetControllerInfo();
  BOOL GetDiskInfo();
  // Whether the last GetControllerInfo and GetDiskInfo both read the drive:
  // without them its identity, family and LLF information are not its own.
  [[nodiscard]] BOOL InfoRead() const { return m_bControllerInfoRead && m_bDiskInfoRead; }
  void SetIcVersionForNvme();
  void SetIcVersionForSata();
  BOOL GetIcEdition(BYTE* edition, DWORD* chipId);
  BOOL GetDramInfo();
  BOOL GetVddqInfo();
  int ReadEfuse(int index, DWORD* value);
  int WriteEfuse(int index, DWORD value);
  int ReadMdio(int reg, int* value);
  int WriteMdio(int reg, WORD value);
  int GetTemperature(DWORD* value);
  BOOL GetSblkInfo(DWORD address);
  BOOL GetSectorSize(int* sectorSize);
  void HexStringToUint64(CString text, UINT64* value);
  void WordsToBytes(const WORD* words, int count, char* out);
  void GetPcieSpeed();
  void GetSataSpeed();
  void FormatWwn();
  BOOL GetAhciController();
  BOOL GetAllPath();
  BOOL GetParent();
  BOOL FillPattern(int pattern, BYTE* buffer, UINT64 length);

  int m_nSlot;
  DEVINST m_devInst;
  DEVINST m_diskInst;
  DEVINST m_parentInst;
  DEVINST m_portInst;
  DEVINST m_ahciInst;
  DEVINST m_hubInst;
  int m_nHubPort;
  BOOL m_bUsbSataBridge;
  int m_nInterface;
  int IcTypeCode;
  BYTE IcEdition;
  CString m_strDriverName;
  CString m_strDevName;
  CString m_strVendorId;
  CString m_strDeviceId;
  CString m_strInterface;
  CString m_strLinkSpeed;
  CString m_strPortLocation;
  CString m_strWwn;
  DWORD m_dwPortAddress;
  DWORD m_dwDeviceAddress;
  int m_nPcieGen;
  int m_nPcieLanes;
  int m_nSataSpeed;
  BOOL m_bDramLess;
  BOOL m_bVdd1v8En = 0;
  UINT64 m_lbaCount;
  UINT64 m_capacity;
  int m_nSectorSize;
  CString m_strDriveLetters;
  BYTE m_identify[512];
  BYTE m_nvmeIdCtrl[4096];
  BYTE m_nvmeIdNs[4096];
  BYTE m_pciConfig[256];
  BYTE m_llfSsdInfo[512];
  BYTE m_fwSlotLog[512];
  BYTE m_sblkData[8192];
  char m_szSerialNumber[21];
  char m_szModelNumber[41];
  char m_szFwRevision[9];
  char m_szVendorText[15];
  char m_szLlfController[65];
  char m_szLlfFwVersion[9];
  char m_szFlashType[5];
  BYTE m_wwn[8] = {};
  BOOL m_bLlfInfoValid = 0;
  DWORD m_vendorWord0 = 0;
  DWORD m_vendorWord1 = 0;

 private:
  [[nodiscard]] bool Sata() const { return m_nInterface != SSD_INTERFACE_NVME; }
  // Zeroes the identify and LLF texts.
  void ClearIdentityTexts();
  // The bodies of GetControllerInfo and GetDiskInfo.
  BOOL ReadControllerInfo();
  BOOL ReadDiskInfo();

  BOOL m_bControllerInfoRead = 0;
  BOOL m_bDiskInfoRead = 0;
  // The block loops' one body: 512 bytes a chunk.
  BOOL MultiBlock(bool write, DWORD address, DWORD sectors, BYTE* buffer);
};
