// What the program imports from the NVMe device library (QrxNvmed, its
// first export family) and from the SATA library (QrxAtad, whose own header
// declares its exports): plain C functions bound by name, nonzero success,
// the device slot last. Scan lists take no capacity; the callers' hold 128
// entries.
#pragma once

#include <cfgmgr32.h>
#include <windows.h>

#include "QrxAtad.h"

extern "C" {
// Scans and the route.
int NvmeSetUsbMode(int on);
int NvmeScanIrstDisk(DEVINST* list, int* count, int skipSystemDisk, int fourth);
int NvmeScanController(DEVINST* list, int* count, int skipSystemDisk, int makerOnly);
int NvmeScanDisk(DEVINST* list, int* count);

// A drive by its slot.
int NvmeOpenByInst(int slot, DEVINST devInst);
int NvmeClose(int slot);
int NvmeCapacity(ULONGLONG* capacityBytes, int slot);
int NvmeCleanSmart(int slot);
int NvmeEraseNor(BYTE param, int slot);
int NvmeEraseNorSector(DWORD sector, int slot);
int NvmeFormat(int slot);
int NvmeFunctionTest(int slot);
int NvmeFwActivate(BYTE slotNumber, BYTE action, int slot);
int NvmeFwDownload2(DWORD offsetDwords, DWORD lengthDwords, const void* image, int slot);
int NvmeGetBsInfo(BYTE channel, BYTE ce, BYTE die, DWORD sectorCount, DWORD byteLength, BYTE extra,
                  void* buffer, int slot);
int NvmeGetDevName(char* name, int slot);
int NvmeGetDiskNum(int* diskNumber, int slot);
int NvmeGetFwMode(char* text, int slot);
int NvmeGetLog(DWORD logId, DWORD length, void* buffer, int slot);
int NvmeGetMaxTxLen(DWORD* maxTransferBytes, int slot);
int NvmeGetPath2(BYTE partitionIndex, int* driveIndex, int slot);
int NvmeIdentify(void* buffer, DWORD length, int slot);
int NvmeSychronizeCache10(int slot);
int NvmeLlfAll(int slot);
int NvmeLlfCalibrate(BYTE p0, BYTE p1, int slot);
int NvmeLlfEraseNand(BYTE p0, int slot);
int NvmeLlfExecute(BYTE p0, BYTE p1, DWORD cdw12, int slot);
int NvmeLlfFwUpdate(int slot);
int NvmeLlfInit(BYTE p0, BYTE p1, int slot);
int NvmeLlfOdbt(BYTE p0, int slot);
int NvmeLlfReadId(BYTE p0, BYTE p1, int slot);
int NvmeLlfResp(DWORD length, void* buffer, int slot);
int NvmeLlfSsdInfo(WORD param, DWORD length, void* buffer, int slot);
int NvmeLockNor(BYTE p0, int slot);
int NvmeRead10(DWORD lba, DWORD count, DWORD byteLength, void* buffer, int slot);
int NvmeReadBlk(DWORD address, DWORD count, DWORD byteLength, void* buffer, int slot);
int NvmeReadCapacity10(char* text, int slot);
int NvmeReadReg(DWORD address, DWORD length, void* buffer, int slot);
int NvmeReady(int slot);
int NvmeReboot(BYTE p0, int slot);
int NvmeManualDlSpi(DWORD cdw12, DWORD cdw14, DWORD param, int slot);
int NvmeSES0(int slot);
int NvmeSelfTest(BYTE p0, BYTE p1, int slot);
int NvmeSetFwMode(BYTE mode, int slot);
int NvmeStatus(DWORD offset, DWORD length, void* buffer, int slot);
int NvmeStatusLun(DWORD nsIndex, DWORD offset, DWORD length, void* buffer, int slot);
int NvmeWrite10(DWORD lba, DWORD count, DWORD byteLength, const void* buffer, int slot);
int NvmeWriteBlk(DWORD address, DWORD count, DWORD byteLength, const void* buffer, int slot);
int NvmeWriteReg(DWORD address, DWORD length, const void* buffer, int slot);
}
