// The library's process-wide objects: the device table of sixteen slots,
// then the probe object (built at load in this order, destroyed in the
// reverse order at unload), and the two route flags.
#include "device/NvmeSSD.h"

namespace {

NvmeSSD g_deviceTable[kDeviceSlots];
NvmeSSD g_probeDevice;
int g_usbMode = 0;
int g_irstMode = 0;

}  // namespace

NvmeSSD* DeviceSlot(int slot) {
  return slot >= 0 && slot < kDeviceSlots ? &g_deviceTable[slot] : nullptr;
}

NvmeSSD& ProbeDevice() { return g_probeDevice; }

int GetUsbMode() { return g_usbMode; }
void SetUsbMode(int mode) { g_usbMode = mode; }
int GetIrstMode() { return g_irstMode; }
void SetIrstMode(int mode) { g_irstMode = mode; }
