// Transitional: the SATA library stand-in is not linked yet, so until it is
// these answer as a library that finds no drive. Remove this file when the
// program links QrxAtad.
#include "DeviceLibraryImports.h"

extern "C" {

int QaScanDiskByIdentify(DEVINST*, int*, int* count, const char*, int, int) {
  if (count != nullptr) *count = 0;
  return 0;
}

int QaGetAhciController(DEVINST, DEVINST*) { return 0; }

}  // extern "C"
