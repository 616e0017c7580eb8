// Transitional: the device library does not export its scans yet and the
// SATA library stand-in is not built yet, so until they are linked these
// answer as libraries that find no drive. Remove this file when the program
// links QrxNvmed's scan exports and QrxAtad.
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

int QaScanDiskByIdentify(DEVINST*, int*, int* count, const char*, int, int) {
  if (count != nullptr) *count = 0;
  return 0;
}

int QaGetAhciController(DEVINST, DEVINST*) { return 0; }

}  // extern "C"
