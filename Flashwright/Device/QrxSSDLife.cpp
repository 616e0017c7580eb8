// Construction, binding and the reset of the facade's fields.
#include <cstring>

#include "QrxSSD.h"

// Delegates the whole field setup to Reset, so a new object starts from the same cleared values as
// a reset one.
QrxSSD::QrxSSD() { Reset(); }

// The default constructor runs first, so init writes the slot, device instance and interface kind
// over an already reset object.
QrxSSD::QrxSSD(int slot, DEVINST devInst, int interfaceKind) : QrxSSD() {
  init(slot, devInst, interfaceKind);
}

QrxSSD::~QrxSSD() = default;

// Sets only these three fields and returns the object for chaining. It does not call Reset, so
// rebinding a used object keeps its earlier identify data, device-tree handles and drive letters
// unless Reset runs first.
QrxSSD& QrxSSD::init(int slot, DEVINST devInst, int interfaceKind) {
  m_nSlot = slot;
  m_devInst = devInst;
  m_nInterface = interfaceKind;
  return *this;
}

// The 1.8 V flag, the WWN bytes, the LLF-valid flag and the vendor words
// stay: GetDiskInfo sets them.
void QrxSSD::Reset() {
  m_nSlot = 0;
  // The device-tree handles start at 0 until GetParent and GetAhciController overwrite them.
  m_devInst = m_diskInst = m_parentInst = m_portInst = m_ahciInst = m_hubInst = 0;
  m_nHubPort = 0;
  m_bUsbSataBridge = FALSE;
  m_nInterface = SSD_INTERFACE_NVME;
  IcTypeCode = 0;
  IcEdition = 2;
  // GetDramInfo returns early for IC types whose strap says nothing about DRAM, so for those this
  // default stays in force.
  m_bDramLess = TRUE;
  m_dwPortAddress = m_dwDeviceAddress = 0;
  m_nPcieGen = m_nPcieLanes = m_nSataSpeed = 0;
  m_lbaCount = m_capacity = 0;
  m_nSectorSize = 0;
  m_strDriverName.Empty();
  m_strDevName.Empty();
  m_strVendorId.Empty();
  m_strDeviceId.Empty();
  m_strInterface.Empty();
  m_strLinkSpeed.Empty();
  m_strDriveLetters.Empty();
  std::memset(m_identify, 0, sizeof m_identify);
  std::memset(m_nvmeIdCtrl, 0, sizeof m_nvmeIdCtrl);
  std::memset(m_nvmeIdNs, 0, sizeof m_nvmeIdNs);
  std::memset(m_pciConfig, 0, sizeof m_pciConfig);
  std::memset(m_llfSsdInfo, 0, sizeof m_llfSsdInfo);
  std::memset(m_fwSlotLog, 0, sizeof m_fwSlotLog);
  std::memset(m_sblkData, 0, sizeof m_sblkData);
  // The identity texts have their own helper so they can be cleared without the rest of Reset.
  ClearIdentityTexts();
}

// Each buffer is zeroed over its full size, which leaves each one an empty, terminated string.
void QrxSSD::ClearIdentityTexts() {
  std::memset(m_szSerialNumber, 0, sizeof m_szSerialNumber);
  std::memset(m_szModelNumber, 0, sizeof m_szModelNumber);
  std::memset(m_szFwRevision, 0, sizeof m_szFwRevision);
  std::memset(m_szVendorText, 0, sizeof m_szVendorText);
  std::memset(m_szLlfController, 0, sizeof m_szLlfController);
  std::memset(m_szLlfFwVersion, 0, sizeof m_szLlfFwVersion);
  std::memset(m_szFlashType, 0, sizeof m_szFlashType);
}
