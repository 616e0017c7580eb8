// What the worker's scans import from the NVMe device library (QrxNvmed)
// and from the SATA library (QrxAtad): plain C functions bound by name.
// Scan lists take no capacity; the caller's hold 128 entries.
#pragma once

#include <cfgmgr32.h>
#include <windows.h>

extern "C" {
// NVMe device library.
int NvmeSetUsbMode(int on);
int NvmeScanIrstDisk(DEVINST* list, int* count, int skipSystemDisk, int fourth);
int NvmeScanController(DEVINST* list, int* count, int skipSystemDisk, int makerOnly);
int NvmeScanDisk(DEVINST* list, int* count);
// SATA library.
int QaScanDiskByIdentify(DEVINST* list, int* noDiskFlags, int* count, const char* identifyFilter,
                         int skipSystemDisk, int flag);
int QaGetAhciController(DEVINST device, DEVINST* controller);
}
