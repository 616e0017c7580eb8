// DeviceOperation: the gateway to the device manager (SetupAPI and the
// configuration manager), the drive scans, device opening and the SCSI
// pass-through senders. No data members; every operation is static.
#pragma once

#include <afxstr.h>
#include <setupapi.h>
#include <windows.h>

#include "common/BuildRevision.h"
#include "discovery/DevInstList.h"
#include "discovery/ScsiRequest.h"

class DeviceOperation {
 public:
  DeviceOperation() = default;
  ~DeviceOperation() = default;

  // ---- device-manager queries ----
  static void GetDeviceInstanceId(DEVINST device, CString& id);
  static bool GetDevPropertyStr(DEVINST device, DWORD property, CString& text);
  static bool GetDevPropertyDWORD(DEVINST device, DWORD property, DWORD& value);
  static bool GetDevPathForCreatefile(DEVINST device, const GUID* interfaceClass, CString& path);
  static bool GetSiblingDevices(DEVINST device, DevInstList& list);
  static void GetDevRelationInDeviceManagement(DEVINST device, CString& text);
  static bool GetDeviceDriverVerAndDate(DEVINST device, CString& version, CString& date);
  static bool GetBDFNumByDevInst(DEVINST device, int& bus, int& deviceNumber, int& function);
  static bool RescanDevices();
  // The ECAM base from the ACPI MCFG table; false leaves `base` as it was.
  static bool GetPcieBar(UINT64& base);

  // ---- classification, enumerations and list look-ups ----
  static bool IsNvmeDevice(DEVINST device);
  static int EnumDisks(DevInstList& list);
  static int GetNvmeDisk(const DevInstList& disks);
  static int FindByParent(const DevInstList& list, DEVINST parent);
  static int FindVolumeOfDisk(const DevInstList& volumes, DEVINST disk);
#if QRX_PROGRAM_REVISION
  // Appends every maker controller; true when at least one was appended.
  static bool FindQxNvmeController(DevInstList& controllers);

  // ---- the program's own: device state, classes and scans ----
  // DICS_ENABLE or DICS_DISABLE through the class installer; TRUE when the
  // state changed (or waits for a restart).
  static BOOL EnableDevice(DEVINST device, BOOL enable, DWORD scope);
  static BOOL IsDeviceDisabled(DEVINST device, BOOL* disabled);
  static BOOL FindDeviceByDriverKey(CString driverKey, DEVINST* device);
  static BOOL GetParentDevice(DEVINST device, DEVINST* parent);
  static BOOL IsAHCIDevice(DEVINST device);
  static BOOL IsDiskDevice(DEVINST device);
  // The maker's disks: kind 0 when the interface path names the maker, 1 on
  // the maker's AHCI controller; one kind per appended disk.
  static BOOL FindQxDisks(DevInstList& disks, CArray<int, int>& kinds);
  static int FindDevicesByInstanceId(CString text, DevInstList& devices);
  static BOOL GetNetAdapterMacAddr(CString& address);

  // ---- the program's own: USB hubs ----
  static HANDLE OpenUsbHub(DEVINST hub);
  static BOOL GetHubPortCount(HANDLE hub, int* portCount);
  static BOOL GetHubInfo(HANDLE hub, int* portCount);
  static BOOL GetHubConnectionInfo(HANDLE hub, ULONG port, BOOL* connected, BOOL* isHub);
  static BOOL GetDriverKeyName(HANDLE hub, ULONG port, CString& name);
  static BOOL GetHubDownPortDeviceInst(const GUID* interfaceClass, DEVINST hub, ULONG port,
                                       DEVINST* device);
#else
  static bool FindQxNvmeController(DEVINST& controller);
#endif

  // ---- opening ----
  static HANDLE OpenDevice(const GUID* interfaceClass, DEVINST device);
  static int GetDiskNum(DEVINST device, const GUID* interfaceClass);

#if !QRX_PROGRAM_REVISION
  // ---- drive scans: append at most `capacity` entries, return the count ----
  // (ScanNvmeCongtoller and ScanQxNvmeCongtoller are the system's names,
  // spelled as the system spells them.)
  static int ScanNvmeCongtoller(DevInstList& list, BOOL skipSystemDisk,
                                int capacity = kUnlimitedScan);
  static int ScanQxNvmeCongtoller(DevInstList& list, BOOL skipSystemDisk,
                                  int capacity = kUnlimitedScan);
  static int ScanNvmeIrstDisk(DevInstList& list, BOOL skipSystemDisk,
                              int capacity = kUnlimitedScan);
  static int ScanNvmeUsbDisk(DevInstList& list, BOOL anyBridge, int capacity = kUnlimitedScan);
  static int EnumVolumes(DevInstList& list);
  static bool IsQxUsbNvmeDisk(DEVINST disk);
  static bool UnlockQxUsbNvmeDisk(DEVINST disk);

  // ---- SCSI pass-through ----
  static BOOL ScsiPassThrough(ScsiRequest& request);
  static BOOL SendSCSICommandDirect(ScsiRequest& request);
  static bool GetScsiAddress(const wchar_t* path, BYTE& portNumber, BYTE& pathId, BYTE& targetId,
                             BYTE& lun);
#endif
};

// Text helpers of the device-manager queries and the SCSI logs.
void HexTableToString(const BYTE* data, int address, int length, CString& text);
void HexBytesToString(const BYTE* data, int length, CString& text);
// Replaces every zero among the first count - 2 characters by a TAB.
void JoinMultiSz(const wchar_t* values, int count, CString& text);
void FormatDriverVersion(UINT64 version, CString& text);
void FormatDriverDate(FILETIME date, CString& text);
