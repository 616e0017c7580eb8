// Everything the library holds from load to unload, defined in one place so
// that the order is fixed: built at load in the order written here and
// destroyed at unload in the reverse order. Loading builds these objects
// only: it scans nothing, opens nothing and installs no driver.
#include "exports/LibraryObjects.h"

#include "convert/Conversions.h"
#include "device/NvmeSSD.h"

namespace {

// The conversions' lists and the erase parameters they fill.
CArray<ConfigItem, const ConfigItem&> g_configItems;
std::vector<ParameterItem> g_parameterItems;
EraseParameters g_eraseParameters;
// The device table: slots 0..15, none open.
NvmeSSD g_deviceTable[kDeviceSlots];
// Scratch object of the opens by disk number and of the maker-filtered scan.
NvmeSSD g_probeDevice;
const CString g_proxyDriverName(L"QrxPpx");
CQrxNvmeApp g_application;
// What the opens open: nonzero UsbMode opens bridged disks and routes every
// operation over USB; IrstMode is set by the RST scan when it keeps a disk.
int g_usbMode = 0;
int g_irstMode = 0;

}  // namespace

BEGIN_MESSAGE_MAP(CQrxNvmeApp, CWinApp)
END_MESSAGE_MAP()

BOOL CQrxNvmeApp::InitInstance() {
  CWinApp::InitInstance();
  return TRUE;
}

CArray<ConfigItem, const ConfigItem&>& ConfigItems() { return g_configItems; }
std::vector<ParameterItem>& ParameterItems() { return g_parameterItems; }
EraseParameters& EraseParameterValues() { return g_eraseParameters; }

NvmeSSD* DeviceSlot(int slot) {
  return slot >= 0 && slot < kDeviceSlots ? &g_deviceTable[slot] : nullptr;
}

NvmeSSD& ProbeDevice() { return g_probeDevice; }

const CString& ProxyDriverName() { return g_proxyDriverName; }

int GetUsbMode() { return g_usbMode; }
void SetUsbMode(int mode) { g_usbMode = mode; }
int GetIrstMode() { return g_irstMode; }
void SetIrstMode(int mode) { g_irstMode = mode; }
