// The library's exports: plain C functions, each a one-line forward to the
// frame of its operation (Frames.h).
//
// First family (Nvme...): the device slot 0..15 last, the result 1 (or the
// operation's nonzero value) for success and 0 for failure, no error text.
// Second family (Nvme_...): the same operations with the caller's error
// text first, replaced when the call is refused or fails. Both families
// refuse a slot outside 0..15. Scan lists take no capacity: the library
// writes at most 128 entries.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>

#include "common/QrxExport.h"

// ---- first family ----
QRX_EXPORT int NvmeAddDsmRange(DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot);
// NvmeCompare takes a file path as const char* and a WORD count, which limits the count to 65535.
QRX_EXPORT int NvmeCompare(DWORD lba, WORD count, BYTE fua, const char* path, int slot);
QRX_EXPORT int NvmeDataSetManagement(DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot);
QRX_EXPORT int NvmeDoDsm(int slot);
QRX_EXPORT int NvmeFormat(int slot);
// slotNumber is a BYTE argument of the operation itself. It is distinct from the trailing int slot
// that picks device table entry 0..15.
QRX_EXPORT int NvmeFwActivate(BYTE slotNumber, BYTE action, int slot);
// NvmeFwDownload takes a path, while NvmeFwDownload2 takes the image as a caller pointer, with
// offset and length named in DWORDs.
QRX_EXPORT int NvmeFwDownload(DWORD offset, DWORD length, const char* path, int slot);
QRX_EXPORT int NvmeFwDownload2(DWORD offsetDwords, DWORD lengthDwords, const void* image, int slot);
QRX_EXPORT int NvmeFwInfo(int slot);
// dw0 is a second output beside the data buffer, passed as its own pointer.
QRX_EXPORT int NvmeGetFeature(BYTE featureId, DWORD length, void* data, DWORD* dw0, int slot);
QRX_EXPORT int NvmeGetLog(DWORD logId, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeSanitize(DWORD unused, BYTE action, BYTE allowUnrestrictedExit,
                            BYTE noDeallocate, int slot);
QRX_EXPORT int NvmeSetFeature(BYTE featureId, DWORD value, int slot);
QRX_EXPORT int NvmeStatus(DWORD offset, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeStatusLun(DWORD nsIndex, DWORD offset, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeWriteUncorrectable(DWORD lba, WORD count, int slot);
QRX_EXPORT int NvmeGetMaxTxLen(DWORD* maxTransferBytes, int slot);
QRX_EXPORT int NvmeGetDevName(char* name, int slot);
QRX_EXPORT int NvmeGetDevPath(char* path, int slot);
// This disk number is the value the by-number opens compare against. FindByDiskNumber calls
// GetDiskNum on each probed candidate and keeps the first that succeeds with an equal number.
QRX_EXPORT int NvmeGetDiskNum(int* diskNumber, int slot);
QRX_EXPORT int NvmeGetPath(char* text, int slot);
QRX_EXPORT int NvmeGetPath2(BYTE partitionIndex, int* driveIndex, int slot);
QRX_EXPORT int NvmeIdentify(void* buffer, DWORD length, int slot);
QRX_EXPORT int NvmeCleanSmart(int slot);
// The frame refuses length 0 with kLengthRefusal after the open check; a and b are forwarded
// unchecked. NvmeEmmcWrite behaves the same way.
QRX_EXPORT int NvmeEmmcRead(DWORD a, DWORD b, DWORD length, int slot);
QRX_EXPORT int NvmeEmmcWrite(DWORD a, DWORD b, DWORD length, int slot);
// The ENE frames check only the open slot. device, extra, reg, length and the buffer reach the
// device as given.
QRX_EXPORT int NvmeEneRead(BYTE device, BYTE extra, WORD reg, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeEneWrite(BYTE device, BYTE extra, WORD reg, DWORD length, const void* buffer,
                            int slot);
QRX_EXPORT int NvmeEraseNor(BYTE param, int slot);
QRX_EXPORT int NvmeEraseNorSector(DWORD sector, int slot);
QRX_EXPORT int NvmeFunctionTest(int slot);
QRX_EXPORT int NvmeGetBsInfo(BYTE channel, BYTE ce, BYTE die, DWORD sectorCount, DWORD byteLength,
                             BYTE extra, void* buffer, int slot);
QRX_EXPORT int NvmeGetFwMode(char* text, int slot);
QRX_EXPORT int NvmeGetOriginalRdt(BYTE channel, BYTE ce, BYTE die, DWORD sectorCount,
                                  DWORD byteLength, BYTE extra, void* buffer, int slot);
QRX_EXPORT int NvmeGetPba(DWORD value, void* out, int slot);
QRX_EXPORT int NvmeI2CRead(DWORD address, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeI2CWrite(DWORD address, DWORD length, const void* buffer, int slot);
QRX_EXPORT int NvmeLockNor(BYTE param, int slot);
// The frame tests param against zero, not cdw12 or cdw14, and refuses 0 with kLengthRefusal.
QRX_EXPORT int NvmeManualDlSpi(DWORD cdw12, DWORD cdw14, DWORD param, int slot);
// After the open check, the frame refuses flag above 1, then page above 31, then addr above 31, in
// that order; count is not checked. NvmeMdioWrite uses the same rules.
QRX_EXPORT int NvmeMdioRead(BYTE flag, BYTE page, BYTE addr, DWORD count, void* buffer, int slot);
QRX_EXPORT int NvmeMdioWrite(BYTE flag, BYTE page, BYTE addr, DWORD count, const void* buffer,
                             int slot);
QRX_EXPORT int NvmeQnmRead(WORD address, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeQnmReset(int slot);
QRX_EXPORT int NvmeQnmWrite(WORD address, DWORD length, const void* buffer, int slot);
// count 0 is refused; address and byteLength are not checked. NvmeWriteBlk uses the same rule.
QRX_EXPORT int NvmeReadBlk(DWORD address, DWORD count, DWORD byteLength, void* buffer, int slot);
QRX_EXPORT int NvmeReadBranch(DWORD length, void* buffer, int slot);
// nlb must be nonzero and length must be at least 4096. A length of 4095 is refused even with a
// valid nlb.
QRX_EXPORT int NvmeReadL2pBitMap(ULONGLONG start, DWORD nlb, DWORD length, void* buffer, int slot);
// This is the read in this group that takes a 64-bit LBA as one ULONGLONG; count 0 is refused.
QRX_EXPORT int NvmeReadLba(ULONGLONG lba, DWORD count, DWORD byteLength, void* buffer, int slot);
// length 0 is refused; address is forwarded unchecked. NvmeWriteReg applies the same rule.
QRX_EXPORT int NvmeReadReg(DWORD address, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeReboot(BYTE param, int slot);
QRX_EXPORT int NvmeSES0(int slot);
QRX_EXPORT int NvmeSES1(int slot);
QRX_EXPORT int NvmeSelfTest(BYTE p0, BYTE p1, int slot);
QRX_EXPORT int NvmeSetFwMode(BYTE mode, int slot);
QRX_EXPORT int NvmeSetSblkItem(DWORD item, DWORD length, const void* buffer, int slot);
QRX_EXPORT int NvmeSetSblkOffsetItem(DWORD item, DWORD length, const void* buffer, int slot);
QRX_EXPORT int NvmeSmartLog(DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeSystemPrint(int slot);
QRX_EXPORT int NvmeWPDisable(int slot);
QRX_EXPORT int NvmeWPEnable(int slot);
QRX_EXPORT int NvmeWPStatus(char* text, int slot);
QRX_EXPORT int NvmeWriteBlk(DWORD address, DWORD count, DWORD byteLength, const void* buffer,
                            int slot);
QRX_EXPORT int NvmeWriteReg(DWORD address, DWORD length, const void* buffer, int slot);
QRX_EXPORT int NvmeLlfAll(int slot);
QRX_EXPORT int NvmeLlfCalibrate(BYTE p0, BYTE p1, int slot);
QRX_EXPORT int NvmeLlfEraseNand(BYTE p0, int slot);
QRX_EXPORT int NvmeLlfExecute(BYTE p0, BYTE p1, DWORD cdw12, int slot);
QRX_EXPORT int NvmeLlfFwUpdate(int slot);
QRX_EXPORT int NvmeLlfGetDbt(WORD count, DWORD byteLength, void* buffer, int slot);
QRX_EXPORT int NvmeLlfInit(BYTE p0, BYTE p1, int slot);
QRX_EXPORT int NvmeLlfOdbt(BYTE p0, int slot);
QRX_EXPORT int NvmeLlfReadId(BYTE p0, BYTE p1, int slot);
QRX_EXPORT int NvmeLlfResp(DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeLlfSsdInfo(WORD param, DWORD length, void* buffer, int slot);
QRX_EXPORT int NvmeLlfWriteBlk(DWORD address, BYTE p0, int slot);
QRX_EXPORT int NvmeNandConfig(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4, int slot);
QRX_EXPORT int NvmeNandErase(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, int slot);
QRX_EXPORT int NvmeNandGetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, void* out,
                                  int slot);
// NvmeNandRead, NvmeNandSoftRead and NvmeNandWrite share one argument order: a BYTE p6 comes
// before the WORD count. NvmeNandReadRetry and NvmeNandWritePowerCut put count before p7 and
// differ from each other in the types of p7 and p8.
QRX_EXPORT int NvmeNandRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                            DWORD p8, DWORD spare, void* buffer, int slot);
QRX_EXPORT int NvmeNandReadId(BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
                              int slot);
QRX_EXPORT int NvmeNandReadPara(BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
                                int slot);
QRX_EXPORT int NvmeNandReadRetry(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                 BYTE p7, DWORD p8, DWORD spare, void* buffer, int slot);
QRX_EXPORT int NvmeNandReset(int slot);
QRX_EXPORT int NvmeNandSetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value,
                                  int slot);
QRX_EXPORT int NvmeNandSoftRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                WORD count, DWORD p8, DWORD spare, void* buffer, int slot);
QRX_EXPORT int NvmeNandTest(int slot);
QRX_EXPORT int NvmeNandWrite(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                             DWORD p8, DWORD spare, const void* buffer, int slot);
QRX_EXPORT int NvmeNandWritePowerCut(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                     DWORD p7, BYTE p8, DWORD spare, const void* buffer, int slot);
// In this SCSI group, GetWriteCache, Reset and SetWriteCache need only the open slot. ReadNor and
// WriteNor skip the open check entirely. Every other operation needs the slot's disk open.
QRX_EXPORT int NvmeCapacity(ULONGLONG* capacityBytes, int slot);
QRX_EXPORT int NvmeGetWriteCache(int* enabled, int slot);
QRX_EXPORT int NvmeInquiry(int evpd, BYTE pageCode, char* text, int slot);
QRX_EXPORT int NvmeIoFlush(int slot);
QRX_EXPORT int NvmeLogSense(BYTE pageCode, BYTE subpageCode, char* text, int slot);
QRX_EXPORT int NvmeModeSelect10(int slot);
QRX_EXPORT int NvmeModeSelect6(int slot);
QRX_EXPORT int NvmeModeSense10(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
                               int slot);
QRX_EXPORT int NvmeModeSense6(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
                              int slot);
// The four block reads and writes refuse count 0 after the disk check. byteLength and the split
// LBA halves are not checked by the frame.
QRX_EXPORT int NvmeRead10(DWORD lba, DWORD count, DWORD byteLength, void* buffer, int slot);
QRX_EXPORT int NvmeRead16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
                          void* buffer, int slot);
QRX_EXPORT int NvmeReadCapacity10(char* text, int slot);
QRX_EXPORT int NvmeReadCapacity16(char* text, int slot);
// The frame only looks up the slot and refuses one outside 0..15. Whether the device is open is
// left to ReadNor itself; NvmeWriteNor works the same way.
QRX_EXPORT int NvmeReadNor(DWORD address, DWORD count, DWORD unused, void* buffer, int slot);
QRX_EXPORT int NvmeReady(int slot);
QRX_EXPORT int NvmeReportLuns(BYTE* lunCount, int slot);
QRX_EXPORT int NvmeReset(int slot);
// The frame needs only the open slot, not its disk; enable is forwarded unchanged.
QRX_EXPORT int NvmeSetWriteCache(int enable, int slot);
QRX_EXPORT int NvmeStartStopUnit(BYTE powerCondition, BYTE powerConditionModifier, int start,
                                 int slot);
QRX_EXPORT int NvmeSychronizeCache10(int slot);
QRX_EXPORT int NvmeTestUnitReady(int slot);
QRX_EXPORT int NvmeUnmap(DWORD lbaLow, DWORD lbaHigh, DWORD count, int slot);
QRX_EXPORT int NvmeWrite10(DWORD lba, DWORD count, DWORD byteLength, const void* buffer, int slot);
QRX_EXPORT int NvmeWrite16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
                           const void* buffer, int slot);
QRX_EXPORT int NvmeWriteBuffer(BYTE mode, DWORD bufferOffset, DWORD length, const void* data,
                               int slot);
QRX_EXPORT int NvmeWriteNor(DWORD address, DWORD count, DWORD unused, const void* buffer, int slot);
// The USB bridge operations need only an open slot, and every argument, including those named
// unused, is forwarded unchanged.
QRX_EXPORT int NvmeUsbCheckAndPutBridgePatch(int patchSelect, int unused, int slot);
// NvmeUsbIsAsDisk and NvmeUsbIsQxDisk run a static test on the DEVINST of the slot's disk instead
// of calling into the slot object.
QRX_EXPORT int NvmeUsbIsAsDisk(int slot);
QRX_EXPORT int NvmeUsbIsQxDisk(int slot);
QRX_EXPORT int NvmeUsbPowerOff(int unused1, int unused2, int slot);
QRX_EXPORT int NvmeUsbPowerOn(int patchSelect, int versionCheck, int slot);
QRX_EXPORT int NvmeUsbReconnect(int slot);
QRX_EXPORT int NvmeUsbRelink(int patchSelect, int versionCheck, int slot);
QRX_EXPORT int NvmeUsbReset(DWORD address, int mode, int slot);
QRX_EXPORT int NvmeUsbStatus(int unused, int versionCheck, int* status, int* link, int slot);
QRX_EXPORT int NvmeUsbVendor(int* kind, int slot);
QRX_EXPORT int NvmeClose(int slot);
QRX_EXPORT int NvmeCloseEnable(int slot);
// While the USB mode is nonzero, NvmeOpenByInst takes the USB path ahead of the IRST one.
// NvmeScanDisk and NvmeOpenUsbDisk succeed only in that mode.
QRX_EXPORT int NvmeSetUsbMode(int on);
QRX_EXPORT int NvmeRescan();
QRX_EXPORT int NvmeConfigToBin(const char* iniFile, const char* binFile);
QRX_EXPORT int NvmeParseParameter(const char* mapFile, const char* paramFile, const char* outFile);
QRX_EXPORT int NvmeGetEraseParameter(DWORD* first, DWORD* second, WORD* third);
// A null list or count returns 0 and leaves count untouched; a failed scan returns 0 with count
// set to 0. With makerOnly nonzero, only the first 16 candidates are probed in the probe object,
// so on a host with 20 controllers the last 4 are never kept.
QRX_EXPORT int NvmeScanController(DEVINST* list, int* count, int skipSystemDisk, int makerOnly);
// The IRST scan has the same null and failure handling as NvmeScanController but no maker filter;
// at most 128 entries are copied.
QRX_EXPORT int NvmeScanIrstDisk(DEVINST* list, int* count, int skipSystemDisk);
// Returns 0 whenever the USB mode is off, before list or count are looked at. The USB scan always
// runs with the flag value 1.
QRX_EXPORT int NvmeScanDisk(DEVINST* list, int* count);
QRX_EXPORT int NvmeScanDiskInternal(DEVINST* list, int* count);
// The open is chosen by mode: USB first, then IRST, otherwise as a controller. A slot outside
// 0..15 gives 0 in every branch.
QRX_EXPORT int NvmeOpenByInst(int slot, DEVINST devInst);
// Returns 0 unless the IRST mode is on, whatever devInst is. NvmeOpenUsbDisk below likewise
// requires the USB mode.
QRX_EXPORT int NvmeOpenIrstDisk(int slot, DEVINST devInst);
QRX_EXPORT int NvmeOpenUsbDisk(int slot, DEVINST devInst);
// index -1 opens the first controller into slot 0. Any other index rescans controllers with the
// system disk included and opens scan position index into slot index: index 2 goes to slot 2, and
// an index past the end of the scan gives 0.
QRX_EXPORT int NvmeOpen(int index);
// index -1 opens slot 0's disk. Otherwise USB disks are scanned first and, only if that scan
// fails, IRST disks are scanned. Position index of the chosen list is opened into slot index.
QRX_EXPORT int NvmeOpenDisk(int index);
// Scans with the system disk skipped, keeps the maker controllers, probes each for its disk
// number, and opens the first match into the slot equal to that number. Disk 3 lands in slot 3;
// disk 20 finds no slot and gives 0.
QRX_EXPORT int NvmeOpenByNum(int diskNumber);
// Unlike NvmeOpenByNum, there is no maker filter. USB candidates are probed with OpenUsbDisk, and
// the match goes through NvmeOpenByInst into the slot equal to its disk number.
QRX_EXPORT int NvmeOpenUsbDiskByNum(int diskNumber);

// ---- second family ----
QRX_EXPORT int Nvme_AddDsmRange(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length,
                                int slot);
QRX_EXPORT int Nvme_Compare(CString* errorText, DWORD lba, WORD count, BYTE fua, const char* path,
                            int slot);
QRX_EXPORT int Nvme_DataSetManagement(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length,
                                      int slot);
QRX_EXPORT int Nvme_DoDsm(CString* errorText, int slot);
QRX_EXPORT int Nvme_Format(CString* errorText, int slot);
QRX_EXPORT int Nvme_FwActivate(CString* errorText, BYTE slotNumber, BYTE action, int slot);
QRX_EXPORT int Nvme_FwDownload(CString* errorText, DWORD offset, DWORD length, const char* path,
                               int slot);
QRX_EXPORT int Nvme_FwDownload2(CString* errorText, DWORD offsetDwords, DWORD lengthDwords,
                                const void* image, int slot);
QRX_EXPORT int Nvme_FwInfo(CString* errorText, int slot);
QRX_EXPORT int Nvme_GetFeature(CString* errorText, BYTE featureId, DWORD length, void* data,
                               DWORD* dw0, int slot);
QRX_EXPORT int Nvme_GetLog(CString* errorText, DWORD logId, DWORD length, void* buffer, int slot);
QRX_EXPORT int Nvme_Sanitize(CString* errorText, DWORD unused, BYTE action,
                             BYTE allowUnrestrictedExit, BYTE noDeallocate, int slot);
QRX_EXPORT int Nvme_SetFeature(CString* errorText, BYTE featureId, DWORD value, int slot);
QRX_EXPORT int Nvme_StandardSelfTest(CString* errorText, BYTE code, int slot);
QRX_EXPORT int Nvme_Status(CString* errorText, DWORD offset, DWORD length, void* buffer, int slot);
QRX_EXPORT int Nvme_StatusLun(CString* errorText, DWORD nsIndex, DWORD offset, DWORD length,
                              void* buffer, int slot);
QRX_EXPORT int Nvme_WriteUncorrectable(CString* errorText, DWORD lba, WORD count, int slot);
QRX_EXPORT int Nvme_GetMaxTxLen(CString* errorText, DWORD* maxTransferBytes, int slot);
QRX_EXPORT int Nvme_GetDevName(CString* errorText, char* name, int slot);
QRX_EXPORT int Nvme_GetDevPath(CString* errorText, char* path, int slot);
QRX_EXPORT int Nvme_GetDiskNum(CString* errorText, int* diskNumber, int slot);
QRX_EXPORT int Nvme_GetPath(CString* errorText, char* text, int slot);
QRX_EXPORT int Nvme_GetPath2(CString* errorText, BYTE partitionIndex, int* driveIndex, int slot);
QRX_EXPORT int Nvme_CleanSmart(CString* errorText, int slot);
// Reports kLengthRefusal for a length of 0, after any open refusal for the slot.
QRX_EXPORT int Nvme_EmmcRead(CString* errorText, DWORD a, DWORD b, DWORD length, int slot);
QRX_EXPORT int Nvme_EmmcWrite(CString* errorText, DWORD a, DWORD b, DWORD length, int slot);
QRX_EXPORT int Nvme_EneRead(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length,
                            void* buffer, int slot);
QRX_EXPORT int Nvme_EneWrite(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length,
                             const void* buffer, int slot);
QRX_EXPORT int Nvme_EraseNor(CString* errorText, BYTE param, int slot);
QRX_EXPORT int Nvme_EraseNorSector(CString* errorText, DWORD sector, int slot);
QRX_EXPORT int Nvme_FunctionTest(CString* errorText, int slot);
QRX_EXPORT int Nvme_GetBsInfo(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                              DWORD sectorCount, DWORD byteLength, BYTE extra, void* buffer,
                              int slot);
QRX_EXPORT int Nvme_GetConfig(CString* errorText, BYTE id, DWORD count, DWORD byteLength,
                              void* buffer, int slot);
QRX_EXPORT int Nvme_GetFwMode(CString* errorText, char* text, int slot);
QRX_EXPORT int Nvme_GetOriginalRdt(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                                   DWORD sectorCount, DWORD byteLength, BYTE extra, void* buffer,
                                   int slot);
QRX_EXPORT int Nvme_GetPba(CString* errorText, DWORD value, void* out, int slot);
QRX_EXPORT int Nvme_I2CRead(CString* errorText, DWORD address, DWORD length, void* buffer,
                            int slot);
QRX_EXPORT int Nvme_I2CWrite(CString* errorText, DWORD address, DWORD length, const void* buffer,
                             int slot);
QRX_EXPORT int Nvme_LockNor(CString* errorText, BYTE param, int slot);
QRX_EXPORT int Nvme_ManualDlSpi(CString* errorText, DWORD cdw12, DWORD cdw14, DWORD param,
                                int slot);
// When flag, page or addr is out of range, the text names that parameter, such as the flag text
// for flag 2. Only the first failing parameter is named.
QRX_EXPORT int Nvme_MdioRead(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count,
                             void* buffer, int slot);
QRX_EXPORT int Nvme_MdioWrite(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count,
                              const void* buffer, int slot);
QRX_EXPORT int Nvme_QnmRead(CString* errorText, WORD address, DWORD length, void* buffer, int slot);
QRX_EXPORT int Nvme_QnmReset(CString* errorText, int slot);
QRX_EXPORT int Nvme_QnmWrite(CString* errorText, WORD address, DWORD length, const void* buffer,
                             int slot);
// count 0 reports kLengthRefusal here, not the kSectorCountRefusal of Nvme_Read10.
QRX_EXPORT int Nvme_ReadBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength,
                            void* buffer, int slot);
QRX_EXPORT int Nvme_ReadBranch(CString* errorText, DWORD length, void* buffer, int slot);
// nlb 0 reports the nlb text and a length below 4096 reports the length text. nlb is tested first,
// so nlb 0 with length 100 reports only the nlb text.
QRX_EXPORT int Nvme_ReadL2pBitMap(CString* errorText, ULONGLONG start, DWORD nlb, DWORD length,
                                  void* buffer, int slot);
QRX_EXPORT int Nvme_ReadLba(CString* errorText, ULONGLONG lba, DWORD count, DWORD byteLength,
                            void* buffer, int slot);
QRX_EXPORT int Nvme_ReadReg(CString* errorText, DWORD address, DWORD length, void* buffer,
                            int slot);
QRX_EXPORT int Nvme_Reboot(CString* errorText, BYTE param, int slot);
QRX_EXPORT int Nvme_SES0(CString* errorText, int slot);
QRX_EXPORT int Nvme_SES1(CString* errorText, int slot);
QRX_EXPORT int Nvme_SelfTest(CString* errorText, BYTE p0, BYTE p1, int slot);
QRX_EXPORT int Nvme_SetFwMode(CString* errorText, BYTE mode, int slot);
QRX_EXPORT int Nvme_SetSblkItem(CString* errorText, DWORD item, DWORD length, const void* buffer,
                                int slot);
QRX_EXPORT int Nvme_SetSblkOffsetItem(CString* errorText, DWORD item, DWORD length,
                                      const void* buffer, int slot);
QRX_EXPORT int Nvme_SmartLog(CString* errorText, DWORD length, void* buffer, int slot);
QRX_EXPORT int Nvme_SystemPrint(CString* errorText, int slot);
QRX_EXPORT int Nvme_WPDisable(CString* errorText, int slot);
QRX_EXPORT int Nvme_WPEnable(CString* errorText, int slot);
QRX_EXPORT int Nvme_WPStatus(CString* errorText, char* text, int slot);
QRX_EXPORT int Nvme_WriteBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength,
                             const void* buffer, int slot);
QRX_EXPORT int Nvme_WriteReg(CString* errorText, DWORD address, DWORD length, const void* buffer,
                             int slot);
QRX_EXPORT int Nvme_Llf_All(CString* errorText, int slot);
QRX_EXPORT int Nvme_Llf_Calibrate(CString* errorText, BYTE p0, BYTE p1, int slot);
QRX_EXPORT int Nvme_Llf_EraseNand(CString* errorText, BYTE p0, int slot);
QRX_EXPORT int Nvme_Llf_Execute(CString* errorText, BYTE p0, BYTE p1, DWORD cdw12, int slot);
QRX_EXPORT int Nvme_Llf_FwUpdate(CString* errorText, int slot);
QRX_EXPORT int Nvme_Llf_GetDbt(CString* errorText, WORD count, DWORD byteLength, void* buffer,
                               int slot);
QRX_EXPORT int Nvme_Llf_Init(CString* errorText, BYTE p0, BYTE p1, int slot);
QRX_EXPORT int Nvme_Llf_Odbt(CString* errorText, BYTE p0, int slot);
QRX_EXPORT int Nvme_Llf_ReadId(CString* errorText, BYTE p0, BYTE p1, int slot);
QRX_EXPORT int Nvme_Llf_Resp(CString* errorText, DWORD length, void* buffer, int slot);
QRX_EXPORT int Nvme_Llf_SsdInfo(CString* errorText, WORD param, DWORD length, void* buffer,
                                int slot);
QRX_EXPORT int Nvme_Llf_WriteBlk(CString* errorText, DWORD address, BYTE p0, int slot);
QRX_EXPORT int Nvme_NandConfig(CString* errorText, WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4,
                               int slot);
QRX_EXPORT int Nvme_NandErase(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                              int slot);
QRX_EXPORT int Nvme_NandGetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                                   BYTE feature, void* out, int slot);
QRX_EXPORT int Nvme_NandRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                             BYTE p6, WORD count, DWORD p8, DWORD spare, void* buffer, int slot);
QRX_EXPORT int Nvme_NandReadId(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length,
                               void* buffer, int slot);
QRX_EXPORT int Nvme_NandReadPara(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length,
                                 void* buffer, int slot);
QRX_EXPORT int Nvme_NandReadRetry(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4,
                                  WORD p5, WORD count, BYTE p7, DWORD p8, DWORD spare, void* buffer,
                                  int slot);
QRX_EXPORT int Nvme_NandReset(CString* errorText, int slot);
QRX_EXPORT int Nvme_NandSetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                                   BYTE feature, DWORD value, int slot);
QRX_EXPORT int Nvme_NandSoftRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4,
                                 WORD p5, BYTE p6, WORD count, DWORD p8, DWORD spare, void* buffer,
                                 int slot);
QRX_EXPORT int Nvme_NandTest(CString* errorText, int slot);
QRX_EXPORT int Nvme_NandWrite(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                              BYTE p6, WORD count, DWORD p8, DWORD spare, const void* buffer,
                              int slot);
QRX_EXPORT int Nvme_NandWritePowerCut(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4,
                                      WORD p5, WORD count, DWORD p7, BYTE p8, DWORD spare,
                                      const void* buffer, int slot);
// On refusal, Capacity, ReadCapacity10, ReadCapacity16, Ready, SychronizeCache10, TestUnitReady,
// Unmap and WriteBuffer report kOpenRefusal. Inquiry, IoFlush, LogSense, the mode pages,
// ReportLuns, StartStopUnit and the block reads and writes report kDiskOpenRefusal.
QRX_EXPORT int Nvme_Capacity(CString* errorText, ULONGLONG* capacityBytes, int slot);
QRX_EXPORT int Nvme_Inquiry(CString* errorText, int evpd, BYTE pageCode, char* text, int slot);
QRX_EXPORT int Nvme_IoFlush(CString* errorText, int slot);
QRX_EXPORT int Nvme_LogSense(CString* errorText, BYTE pageCode, BYTE subpageCode, char* text,
                             int slot);
QRX_EXPORT int Nvme_ModeSelect10(CString* errorText, int slot);
QRX_EXPORT int Nvme_ModeSelect6(CString* errorText, int slot);
QRX_EXPORT int Nvme_ModeSense10(CString* errorText, int dbd, BYTE pageControlAndCode,
                                BYTE subpageCode, char* text, int slot);
QRX_EXPORT int Nvme_ModeSense6(CString* errorText, int dbd, BYTE pageControlAndCode,
                               BYTE subpageCode, char* text, int slot);
// With the disk open, count 0 reports kSectorCountRefusal; Nvme_Write10 and the 16-byte forms do
// the same.
QRX_EXPORT int Nvme_Read10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength,
                           void* buffer, int slot);
QRX_EXPORT int Nvme_Read16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua,
                           DWORD unused, void* buffer, int slot);
QRX_EXPORT int Nvme_ReadCapacity10(CString* errorText, char* text, int slot);
QRX_EXPORT int Nvme_ReadCapacity16(CString* errorText, char* text, int slot);
// Only a slot outside 0..15 is refused here; the error text takes part just in that lookup, and
// NvmeSSD::ReadNor runs without an open check.
QRX_EXPORT int Nvme_ReadNor(CString* errorText, DWORD address, DWORD count, DWORD unused,
                            void* buffer, int slot);
QRX_EXPORT int Nvme_Ready(CString* errorText, int slot);
QRX_EXPORT int Nvme_ReportLuns(CString* errorText, BYTE* lunCount, int slot);
QRX_EXPORT int Nvme_Reset(CString* errorText, int slot);
// The failure text is the format with a %u placeholder labelled getlasterror.
QRX_EXPORT int Nvme_SetWriteCache(CString* errorText, int enable, int slot);
QRX_EXPORT int Nvme_StartStopUnit(CString* errorText, BYTE powerCondition,
                                  BYTE powerConditionModifier, int start, int slot);
QRX_EXPORT int Nvme_SychronizeCache10(CString* errorText, int slot);
QRX_EXPORT int Nvme_TestUnitReady(CString* errorText, int slot);
QRX_EXPORT int Nvme_Unmap(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, int slot);
QRX_EXPORT int Nvme_Write10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength,
                            const void* buffer, int slot);
QRX_EXPORT int Nvme_Write16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua,
                            DWORD unused, const void* buffer, int slot);
QRX_EXPORT int Nvme_WriteBuffer(CString* errorText, BYTE mode, DWORD bufferOffset, DWORD length,
                                const void* data, int slot);
QRX_EXPORT int Nvme_WriteNor(CString* errorText, DWORD address, DWORD count, DWORD unused,
                             const void* buffer, int slot);
QRX_EXPORT int Nvme_UsbCheckAndPutBridgePatch(CString* errorText, int patchSelect, int unused,
                                              int slot);
QRX_EXPORT int Nvme_UsbPowerOff(CString* errorText, int unused1, int unused2, int slot);
QRX_EXPORT int Nvme_UsbPowerOn(CString* errorText, int patchSelect, int versionCheck, int slot);
QRX_EXPORT int Nvme_UsbReconnect(CString* errorText, int slot);
QRX_EXPORT int Nvme_UsbRelink(CString* errorText, int patchSelect, int versionCheck, int slot);
QRX_EXPORT int Nvme_UsbReset(CString* errorText, DWORD address, int mode, int slot);
QRX_EXPORT int Nvme_UsbStatus(CString* errorText, int unused, int versionCheck, int* status,
                              int* link, int slot);
QRX_EXPORT int Nvme_UsbVendor(CString* errorText, int* kind, int slot);
QRX_EXPORT int Nvme_Close(CString* errorText, int slot);
// This is the one second-family entry here that takes no error text: it has the same shape as
// NvmeSetUsbMode.
QRX_EXPORT int Nvme_SetUsbMode(int on);
QRX_EXPORT int Nvme_Rescan(CString* errorText);
QRX_EXPORT int Nvme_ConfigToBin(CString* errorText, const char* iniFile, const char* binFile);
QRX_EXPORT int Nvme_ParseParameter(CString* errorText, const char* mapFile, const char* paramFile,
                                   const char* outFile);
// Both branches report kOpenFailure on failure. The controller scan's result is ignored, so a
// failed scan leaves an empty list and any index other than -1 gives 0.
QRX_EXPORT int Nvme_Open(CString* errorText, int index);
// Reports kOpenFailure on failure. The fallback IRST scan's result is ignored, so a failed scan
// leaves an empty list and the open gives 0.
QRX_EXPORT int Nvme_OpenDisk(CString* errorText, int index);
QRX_EXPORT int Nvme_OpenByNum(CString* errorText, int diskNumber);
// Unlike NvmeOpenUsbDiskByNum, the matched USB disk is opened into slot 0 whatever its number.
// Failure reports kOpenByNumberFailure, and a failed USB scan leaves no candidate.
QRX_EXPORT int Nvme_OpenDiskByNum(CString* errorText, int diskNumber);
