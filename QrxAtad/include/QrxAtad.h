// The SATA library QrxAtad: plain C functions for the maker's SATA drives.
// Results are ints: nonzero success, 0 failure. Calls that address a drive
// take the device slot (0..15) last; a slot is bound to a device instance by
// QaOpenByInst (a SATA disk, or an AHCI controller) and addresses that drive
// until QaClose. The Disk* functions keep a table of their own, bound by
// Windows disk number. Counts and lengths that the ATA registers carry in
// 16 bits are refused above 0xFFFF.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>

#define QRXATAD_API extern "C" __attribute__((visibility("default")))

// Slots, scans and the drive's identity.
QRXATAD_API int QaScanDiskByIdentify(DEVINST* devInsts, int* noDiskFlags, int* count,
                                     const char* identifyFilter, int skipSystemDisk,
                                     int filterByIdentify);
QRXATAD_API int QaGetAhciController(DEVINST device, DEVINST* controller);
QRXATAD_API int QaOpenByInst(int slot, DEVINST devInst);
QRXATAD_API int QaClose(int slot);
QRXATAD_API int QaIdentify(int length, void* buffer, int slot);
QRXATAD_API int QaCapacity(UINT64* bytes, int slot);
QRXATAD_API int QaReadCapacity10(char* text, int slot);
QRXATAD_API int QaGetDevName(char* name, int slot);
QRXATAD_API int QaGetDiskNum(int* diskNumber, int slot);
QRXATAD_API int QaGetMaxTxLen(DWORD* maxBytes, int slot);
QRXATAD_API int QaGetPath2(BYTE partitionIndex, int* driveIndex, int slot);
QRXATAD_API int QaReady(int slot);

// Media.
QRXATAD_API int QaRead10(DWORD lba, WORD count, void* buffer, int slot);
QRXATAD_API int QaWrite10(DWORD lba, WORD count, const void* buffer, int slot);
QRXATAD_API int QaSychronizeCache10(int slot);
QRXATAD_API int QaSecurityErase(int slot);

// Controller memory, registers and the SPI NOR flash.
QRXATAD_API int QaReadReg(DWORD address, WORD length, void* buffer, int slot);
QRXATAD_API int QaWriteReg(DWORD address, WORD length, const void* buffer, int slot);
QRXATAD_API int QaReadBlk(DWORD address, WORD count, void* buffer, int slot);
QRXATAD_API int QaWriteBlk(DWORD address, WORD count, const void* buffer, int slot);
QRXATAD_API int QaEraseNor(BYTE mode, int slot);
QRXATAD_API int QaEraseNorSector(DWORD sector, int slot);
QRXATAD_API int QaLockNor(BYTE lock, int slot);
QRXATAD_API int QaSPIPagePro(DWORD address, DWORD source, DWORD dwords, int slot);

// Firmware and the drive's modes.
QRXATAD_API int QaFwDownload(int mode, DWORD offsetBlocks, DWORD lengthBlocks, const BYTE* data,
                             int slot);
QRXATAD_API int QaFwActivate(int slot);
QRXATAD_API int QaGetFWMode(char* text, int slot);
QRXATAD_API int QaSetFWMode(BYTE mode, int slot);
QRXATAD_API int QaReboot(BYTE mode, int slot);
QRXATAD_API int QaCleanSmart(int slot);
QRXATAD_API int QaSelfTest(BYTE p0, BYTE p1, int slot);
QRXATAD_API int QaFunctionTest(int slot);
QRXATAD_API int QaSetSblkItem(DWORD item, DWORD length, const BYTE* buffer, int slot);
QRXATAD_API int QaGetBsInfo(BYTE channel, BYTE ce, DWORD sectorCount, void* buffer, int slot);

// LLF steps.
QRXATAD_API int QaLLFInit(BYTE p0, BYTE p1, int slot);
QRXATAD_API int QaLLFReadId(BYTE p0, BYTE p1, int slot);
QRXATAD_API int QaLLFEraseNand(BYTE p0, int slot);
QRXATAD_API int QaLLFODBT(BYTE p0, int slot);
QRXATAD_API int QaLLFCalibrate(BYTE p0, BYTE p1, int slot);
QRXATAD_API int QaLLFExecute(BYTE p0, BYTE p1, DWORD p2, int slot);
QRXATAD_API int QaLLFAll(int slot);
QRXATAD_API int QaLLFFWUpdate(int slot);
QRXATAD_API int QaLLFResponse(WORD length, void* buffer, int slot);
QRXATAD_API int QaLLFSSDInfo(WORD param, WORD length, void* buffer, int slot);

// Disks by Windows disk number.
QRXATAD_API int DiskOpen(int diskNumber, int slot);
QRXATAD_API int DiskGetDiskPath(CString& path, int slot);
QRXATAD_API int DiskIdentify(int length, void* buffer, int slot);
QRXATAD_API int DiskClose(int slot);
// Sends the system to hibernation (a nonzero `force` skips the applications'
// consent); `wakeEvents` is kept as Windows' own argument.
QRXATAD_API int DiskHibernate(int force, int wakeEvents);
