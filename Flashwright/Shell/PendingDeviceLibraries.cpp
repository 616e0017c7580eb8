// Transitional: the device library does not export its scans yet, so until
// it is linked these answer as a library that finds no drive. Remove this
// file when the program links QrxNvmed's scan exports.
#include "DeviceLibraryImports.h"

namespace {
int g_usbMode = 0;
}

extern "C" {

int NvmeSetUsbMode(int on) {
  g_usbMode = on;
  return 1;
}

int NvmeScanIrstDisk(DEVINST*, int* count, int, int) {
  if (count != nullptr) *count = 0;
  return 0;
}

int NvmeScanController(DEVINST*, int* count, int, int) {
  if (count != nullptr) *count = 0;
  return 0;
}

int NvmeScanDisk(DEVINST*, int* count) {
  if (count != nullptr) *count = 0;
  return 0;
}

}  // extern "C"
