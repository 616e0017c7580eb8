// Transitional: the members of the per-disk device facade QrxSSD that the
// shell uses, until the facade itself is in the program. Replace this header
// by the facade's when it lands.
#pragma once

#include <cfgmgr32.h>
#include <windows.h>

enum SsdInterfaceType { SSD_INTERFACE_NVME = 0, SSD_INTERFACE_SATA = 1, SSD_INTERFACE_AHCI = 2 };

class QrxSSD {
 public:
  void init(int slot, DEVINST devInst, int interfaceKind) {
    m_nSlot = slot;
    m_devInst = devInst;
    m_nInterface = interfaceKind;
  }
  // The stand-in reads nothing from a drive.
  BOOL GetControllerInfo() { return FALSE; }
  BOOL GetDiskInfo() { return FALSE; }
  int DeviceOpen() { return 0; }
  int DeviceClose() { return 0; }
  int DeviceReadReg(DWORD, DWORD, void*) { return 0; }

  int m_nSlot = 0;
  DEVINST m_devInst = 0;
  int m_nInterface = SSD_INTERFACE_NVME;
  int IcTypeCode = 0;
  BYTE IcEdition = 2;
  UINT64 m_capacity = 0;
  char m_szSerialNumber[21] = {};
  char m_szModelNumber[41] = {};
};
