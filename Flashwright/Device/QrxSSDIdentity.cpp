// Reading the drive's identity: device-manager data, identify data, LLF
// information, capacity and sector size, and the family and edition.
#include <atltrace.h>

#include <cstring>

#include "ControllerFamily.h"
#include "DebugPrint.h"
#include "DeviceLibraryImports.h"
#include "DriveFields.h"
#include "General.h"
#include "QrxSSD.h"
#include "discovery/DeviceOperation.h"

namespace {

// A drive reporting this many LBAs or fewer gets no LLF information, firmware-slot log or WWN, and
// m_bLlfInfoValid stays FALSE.
constexpr UINT64 kLlfInfoMinLbas = 1024000;
constexpr int kIdentifyWords = 256;
// The ID buffer has one extra zeroed character beyond the length passed, so the ID stays
// terminated.
constexpr int kDeviceIdChars = 500;

// The identify data as words (ATA's own order, little-endian).
void IdentifyWords(const BYTE* identify, WORD (&words)[kIdentifyWords]) {
  // Copies all 512 bytes, so word i is bytes 2i and 2i+1. On little-endian Windows this is the
  // word's value.
  std::memcpy(words, identify, sizeof words);
}

DWORD Dword(const BYTE* data, int at) {
  DWORD value = 0;
  // Uses memcpy so that unaligned offsets read correctly. The caller must leave four bytes: for
  // example, 4084 + 4 = 4088 fits within the 4096-byte namespace data.
  std::memcpy(&value, data + at, sizeof value);
  return value;
}

CString Lower(CString text) {
  text.MakeLower();
  return text;
}

// The four characters after `key` in the instance ID, when it holds `key`.
CString IdAfter(const CString& instanceId, const wchar_t* key) {
  const int at = instanceId.Find(key);
  if (at < 0) return {};
  // Example: in "PCI\VEN_ABCD&DEV_0123", the key "VEN_" yields "ABCD". Mid returns fewer
  // characters when the ID ends sooner.
  return instanceId.Mid(at + static_cast<int>(wcslen(key)), 4);
}

}  // namespace

BOOL QrxSSD::GetControllerInfo() {
  // The result is stored, so InfoRead reflects the last call: a failed reread clears the flag.
  m_bControllerInfoRead = ReadControllerInfo();
  return m_bControllerInfoRead;
}

BOOL QrxSSD::GetDiskInfo() {
  m_bDiskInfoRead = ReadDiskInfo();
  return m_bDiskInfoRead;
}

BOOL QrxSSD::ReadControllerInfo() {
  constexpr const wchar_t* kName = L"QrxSSD::GetControllerInfo";
  // Fields are cleared before any reading, so a failure leaves no data from an earlier read. An
  // AHCI-kind object returns TRUE with all of them empty.
  m_strDriverName.Empty();
  m_strInterface.Empty();
  m_strLinkSpeed.Empty();
  m_strPortLocation.Empty();
  std::memset(m_nvmeIdCtrl, 0, sizeof m_nvmeIdCtrl);
  std::memset(m_nvmeIdNs, 0, sizeof m_nvmeIdNs);
  std::memset(m_pciConfig, 0, sizeof m_pciConfig);
  if (m_nInterface == SSD_INTERFACE_AHCI) return TRUE;

  if (m_nInterface == SSD_INTERFACE_SATA) {
    m_strInterface = L"SATA";
    if (!GetParent()) {
      DebugPrint(L"%s -> [DEV %d] GetParent fail\n", kName, m_nSlot);
      return FALSE;
    }
    DebugPrint(L"%s -> [DEV %d] Get parent for %d: %d\n", kName, m_nSlot, m_devInst, m_parentInst);
    CString hardwareId;
    (void)DeviceOperation::GetDevPropertyStr(m_parentInst, SPDRP_SERVICE, m_strDriverName);
    (void)DeviceOperation::GetDevPropertyStr(m_parentInst, SPDRP_HARDWAREID, hardwareId);
    m_strDriverName.MakeLower();
    hardwareId.MakeLower();
    // The hardware ID is lowercased first, so this prefix test ignores case. A USB parent is taken
    // as the port itself, and then no AHCI controller is looked up.
    if (hardwareId.Left(4) == L"usb\\") {
      m_portInst = m_parentInst;
      m_bUsbSataBridge = TRUE;
    } else {
      if (!GetAhciController()) {
        DebugPrint(L"%s -> [DEV %d] Get AHCI controller info fail\n", kName, m_nSlot);
        return FALSE;
      }
      m_bUsbSataBridge = FALSE;
    }
    DebugPrint(L"%s -> [DEV %d] Sata parent device driver name: %s, usb sata bridge: %d\n", kName,
               m_nSlot, m_strDriverName.GetString(), m_bUsbSataBridge);
    (void)DeviceOperation::GetDevPropertyStr(m_portInst, SPDRP_LOCATION_INFORMATION,
                                             m_strPortLocation);
    // The port location is optional, but both bus addresses are required for the read to succeed.
    if (!DeviceOperation::GetDevPropertyDWORD(m_portInst, SPDRP_ADDRESS, m_dwPortAddress)) {
      DebugPrint(L"%s -> [DEV %d] Get port address fail\n", kName, m_nSlot);
      return FALSE;
    }
    if (!DeviceOperation::GetDevPropertyDWORD(m_devInst, SPDRP_ADDRESS, m_dwDeviceAddress)) {
      DebugPrint(L"%s -> [DEV %d] Get device address fail\n", kName, m_nSlot);
      return FALSE;
    }
    DebugPrint(L"%s -> [DEV %d] Get port location: %s\n", kName, m_nSlot,
               m_strPortLocation.GetString());
    DebugPrint(L"%s -> [DEV %d] Get port addr: 0x%08x, device address: 0x%08x\n", kName, m_nSlot,
               m_dwPortAddress, m_dwDeviceAddress);
    return TRUE;
  }

  WCHAR id[kDeviceIdChars + 1] = {};
  CString instanceId;
  if (CM_Get_Device_IDW(m_devInst, id, kDeviceIdChars, 0) == CR_SUCCESS) instanceId = id;
  instanceId.MakeUpper();
  const CString vendor = IdAfter(instanceId, L"VEN_");
  const CString device = IdAfter(instanceId, L"DEV_");
  if (!vendor.IsEmpty()) m_strVendorId = vendor;
  if (!device.IsEmpty()) m_strDeviceId = device;
  m_strInterface = L"NVMe";
  DebugPrint(L"%s -> vid : %s , pid : %s\n", kName, m_strVendorId.GetString(),
             m_strDeviceId.GetString());
  if (!GetParent()) {
    DebugPrint(L"%s -> [DEV %d] GetParent fail\n", kName, m_nSlot);
    return FALSE;
  }
  if (!DeviceOpen()) {
    DebugPrint(L"%s -> [DEV %d] DeviceOpen fail\n", kName, m_nSlot);
    return FALSE;
  }
  // Fills m_nvmeIdCtrl, which ReadDiskInfo copies the NVMe serial, model and firmware from.
  // GetControllerInfo must therefore run before GetDiskInfo. The device is closed on both
  // outcomes.
  if (!NvmeStatus(0, sizeof m_nvmeIdCtrl, m_nvmeIdCtrl, m_nSlot)) {
    DebugPrint(L"%s -> [DEV %d] NvmeStatus fail\n", kName, m_nSlot);
    DeviceClose();
    return FALSE;
  }
  (void)DeviceOperation::GetDevPropertyStr(m_devInst, SPDRP_SERVICE, m_strDriverName);
  m_strDriverName.MakeLower();
  DebugPrint(L"%s -> [DEV %d] NVMe controller driver name: %s\n", kName, m_nSlot,
             m_strDriverName.GetString());
  DeviceClose();
  return TRUE;
}

BOOL QrxSSD::ReadDiskInfo() {
  constexpr const wchar_t* kName = L"QrxSSD::GetDiskInfo";
  // Each read starts from TRUE here and from cleared LLF data, capacity and texts, so a failed
  // read leaves nothing from the previous drive state.
  m_bVdd1v8En = TRUE;
  m_bLlfInfoValid = FALSE;
  m_capacity = 0;
  m_nSectorSize = 0;
  m_strDevName.Empty();
  m_strDriveLetters.Empty();
  std::memset(m_identify, 0, sizeof m_identify);
  std::memset(m_llfSsdInfo, 0, sizeof m_llfSsdInfo);
  std::memset(m_fwSlotLog, 0, sizeof m_fwSlotLog);
  ClearIdentityTexts();

  if (!DeviceOpen()) {
    DebugPrint(L"%s -> [DEV %d] DeviceOpen fail\n", kName, m_nSlot);
    return FALSE;
  }
  // Every failure after the open goes through fail, so the device is closed before returning.
  // Capacity and sector-size failures are only logged and do not stop the read.
  auto fail = [&](const wchar_t* format) {
    DebugPrint(format, kName, m_nSlot);
    DeviceClose();
    return FALSE;
  };
  if (!DeviceGetDevName(&m_strDevName)) return fail(L"%s -> [DEV %d] DeviceGetDevName fail\n");
  if (!DeviceCapacity(&m_capacity))
    DebugPrint(L"%s -> [DEV %d] DeviceCapacity fail\n", kName, m_nSlot);
  if (!GetSectorSize(&m_nSectorSize))
    DebugPrint(L"%s -> [DEV %d] GetSectorSize fail\n", kName, m_nSlot);

  auto copyLlfTexts = [&] {
    // Copies 64 and 8 bytes into buffers one byte longer. ClearIdentityTexts has already zeroed
    // those buffers, so the texts stay terminated.
    std::memcpy(m_szLlfController, m_llfSsdInfo + 80, 64);
    std::memcpy(m_szLlfFwVersion, m_llfSsdInfo + 144, 8);
  };
  if (m_nInterface == SSD_INTERFACE_NVME) {
    // These are the NVMe identify-controller fields: serial at bytes 4-23, model at 24-63 and
    // firmware revision at 64-71.
    std::memcpy(m_szSerialNumber, m_nvmeIdCtrl + 4, 20);
    std::memcpy(m_szModelNumber, m_nvmeIdCtrl + 24, 40);
    std::memcpy(m_szFwRevision, m_nvmeIdCtrl + 64, 8);
    (void)CM_Get_Child(&m_diskInst, m_devInst, 0);
    if (!NvmeStatusLun(0, 0, sizeof m_nvmeIdNs, m_nvmeIdNs, m_nSlot))
      return fail(L"%s -> [DEV %d] NvmeStatusLun fail\n");
    // The first eight bytes of identify-namespace are the namespace size in logical blocks.
    std::memcpy(&m_lbaCount, m_nvmeIdNs, sizeof m_lbaCount);
    m_vendorWord0 = Dword(m_nvmeIdNs, 4080);
    m_vendorWord1 = Dword(m_nvmeIdNs, 4084);
    DebugPrint(L"%s -> [DEV %d] Lba count: %I64u\n", kName, m_nSlot, m_lbaCount);
    if (m_lbaCount > kLlfInfoMinLbas) {
      m_bLlfInfoValid = TRUE;
      // Log 3 is the NVMe firmware-slot log. Its failure aborts the read, while an LLF-info
      // failure is only logged.
      if (!NvmeGetLog(3, sizeof m_fwSlotLog, m_fwSlotLog, m_nSlot))
        return fail(L"%s -> [DEV %d] NvmeGetLog fail\n");
      if (!DeviceLlfSsdInfo(0, sizeof m_llfSsdInfo, m_llfSsdInfo))
        DebugPrint(L"%s -> [DEV %d] DeviceLlfSsdInfo fail\n", kName, m_nSlot);
      std::memcpy(m_szFlashType, m_fwSlotLog + 128, 4);
      copyLlfTexts();
    }
    // SetIcVersionForNvme reads m_llfSsdInfo, which is still all zero when the LBA count was at or
    // below the threshold.
    SetIcVersionForNvme();
    (void)GetDramInfo();
  } else if (m_nInterface == SSD_INTERFACE_SATA) {
    if (!DeviceIdentify(m_identify, sizeof m_identify))
      return fail(L"%s -> [DEV %d] DeviceIdentify fail\n");
    // Byte 200 is ATA identify word 100, so this takes the low 32 bits of the 48-bit sector count.
    m_lbaCount = Dword(m_identify, 200);
    DebugPrint(L"%s -> [DEV %d] Lba count: %I64u\n", kName, m_nSlot, m_lbaCount);
    if (m_lbaCount > kLlfInfoMinLbas) {
      m_bLlfInfoValid = TRUE;
      if (!DeviceLlfSsdInfo(0, sizeof m_llfSsdInfo, m_llfSsdInfo))
        return fail(L"%s -> [DEV %d] DeviceLlfSsdInfo fail\n");
      copyLlfTexts();
    }
    GetSataSpeed();
    WORD words[kIdentifyWords];
    IdentifyWords(m_identify, words);
    // ATA identify layout: serial in words 10-19, model in 27-46, firmware in 23-26. Words 129-135
    // are vendor-specific.
    WordsToBytes(words + 10, 10, m_szSerialNumber);
    WordsToBytes(words + 27, 20, m_szModelNumber);
    WordsToBytes(words + 23, 4, m_szFwRevision);
    WordsToBytes(words + 129, 7, m_szVendorText);
    // Bytes 298 and 302 are identify words 149-150 and 151-152.
    m_vendorWord0 = Dword(m_identify, 298);
    m_vendorWord1 = Dword(m_identify, 302);
    if (m_bLlfInfoValid) {
      // Words 108-111 hold the WWN. It is read only for drives above the LBA threshold; otherwise
      // the formatted text is cleared.
      WordsToBytes(words + 108, 4, reinterpret_cast<char*>(m_wwn));
      FormatWwn();
    } else {
      m_strWwn.Empty();
    }
    // For SATA the disk instance is the device itself. NVMe takes the controller's first child
    // instead.
    m_diskInst = m_devInst;
    SetIcVersionForSata();
    (void)GetDramInfo();
  }

  DWORD chipId = 0;
  // An edition failure fails the whole read, even after identity and family were set.
  if (!GetIcEdition(&IcEdition, &chipId)) return fail(L"%s -> [DEV %d] Get IC edition fail\n");
  DebugPrint(L"%s -> [DEV %d] Get IC edition: %d\n", kName, m_nSlot, IcEdition);
  DeviceClose();
  return TRUE;
}

void QrxSSD::SetIcVersionForNvme() {
  // When the IDs decide the family, it is kept. If the LLF text decided it, the method returns
  // without logging. Otherwise the family comes from identify data and the chip ID, and the chip
  // ID is 0 when the edition cannot be read.
  if (const auto family = ControllerFamily::NvmeFamilyFromIds(m_strDeviceId, m_llfSsdInfo)) {
    IcTypeCode = family->code;
    if (family->by == ControllerFamily::NvmeDecision::kLlfText) return;
  } else {
    BYTE edition = 0;
    DWORD chipId = 0;
    if (!GetIcEdition(&edition, &chipId)) {
      ATLTRACE(L"%s -> [DEV %d] Get IC edition fail\n", L"QrxSSD::SetIcVersionForNvme", m_nSlot);
      chipId = 0;
    }
    IcTypeCode = ControllerFamily::NvmeFamilyFromIdentify(m_nvmeIdCtrl, m_nvmeIdNs, chipId);
  }
  DebugPrint(L"%s -> [DEV %d] Device type: %s\n", L"QrxSSD::SetIcVersionForNvme", m_nSlot,
             Lower(m_strDeviceId).GetString());
}

void QrxSSD::SetIcVersionForSata() {
  const CString model(m_szModelNumber);
  const CString vendor = Lower(CString(m_szVendorText));
  BYTE edition = 0;
  DWORD chipId = 0;
  if (!GetIcEdition(&edition, &chipId)) {
    ATLTRACE(L"%s -> [DEV %d] Get IC edition fail\n", L"QrxSSD::SetIcVersionForSata", m_nSlot);
    chipId = 0;
  }
  // The chip ID is 0 when the edition read fails, and the family is still chosen from the model
  // and vendor texts.
  IcTypeCode = ControllerFamily::SataFamily(model, vendor, chipId);
  DebugPrint(L"%s -> [DEV %d] Device type: %s\n", L"QrxSSD::SetIcVersionForSata", m_nSlot,
             vendor.GetString());
}

BOOL QrxSSD::GetSectorSize(int* sectorSize) {
  constexpr size_t kTextBytes = 500;
  char text[kTextBytes] = {};
  (void)DeviceReadCapacity10(text);
  // The last byte is forced to NUL, so the text is terminated whatever the library wrote. The
  // parser is also given the buffer size.
  text[kTextBytes - 1] = '\0';
  if (sectorSize != nullptr)
    *sectorSize = static_cast<int>(DriveFields::SectorSizeFromCapacityText(text, kTextBytes));
  return TRUE;
}

void QrxSSD::HexStringToUint64(CString text, UINT64* value) {
  DriveFields::HexStringToUint64(text, value);
}

void QrxSSD::WordsToBytes(const WORD* words, int count, char* out) {
  CGeneral::WordsToBytes(words, count, reinterpret_cast<BYTE*>(out));
}

void QrxSSD::GetSataSpeed() {
  const WORD word77 = static_cast<WORD>(m_identify[154] | m_identify[155] << 8);
  // Bits 3:1 of identify word 77 give the current negotiated SATA speed. Example: 0x0006 gives (6
  // >> 1) & 7 = 3.
  m_nSataSpeed = (word77 >> 1) & 0x7;
  DriveFields::SataSpeedText(word77, m_strLinkSpeed);
}

void QrxSSD::GetPcieSpeed() {
  const DriveFields::PcieLink link = DriveFields::WalkPcieCapabilities(m_pciConfig);
  for (const auto& [pointer, id] : link.visited)
    DebugPrint(L"%s -> Cap point: 0x%02x, data: 0x%02x\n", L"QrxSSD::GetPcieSpeed", pointer, id);
  // When no PCIe capability is found, the previous generation, lanes and link text are left as
  // they were.
  if (!link.found) return;
  m_nPcieGen = link.generation;
  m_nPcieLanes = link.lanes;
  m_strLinkSpeed = link.text;
  DebugPrint(L"%s -> Speed info: 0x%04x, gen: %d, lane: %d\n", L"QrxSSD::GetPcieSpeed", link.status,
             link.generation, link.lanes);
}

void QrxSSD::FormatWwn() { m_strWwn = DriveFields::FormatWwn(m_wwn); }
