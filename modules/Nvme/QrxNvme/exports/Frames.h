// The frame functions behind the library's exports: one per operation,
// shared by both export families (ExportFrame.h explains the frame). Each
// takes the error-text sink first (nullptr for the first family) and the
// device slot last; the arguments between are the export's.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>

namespace frame {

// ---- standard NVMe operations and the slot's queries (FramesAdmin.cpp) ----
int AddDsmRange(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot);
// Answers 0 without reaching the device when count is 0. Otherwise lba, fua and path go to the
// slot's device object unchanged, and the WORD count caps one call at 65535 sectors.
int Compare(CString* errorText, DWORD lba, WORD count, BYTE fua, const char* path, int slot);
// Refuses a zero length as AddDsmRange does, but hands the range straight to the device object
// instead of adding it to the ranges the object holds.
int DataSetManagement(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot);
// Takes no arguments and adds no checks: it only opens the slot and calls the device object
// through OnOpenDevice.
int DoDsm(CString* errorText, int slot);
int Format(CString* errorText, int slot);
// firmwareSlot must lie in 0 to 7 and action in 0 to 3, tested in that order, so a call with
// firmwareSlot 9 and action 5 reports only the slot refusal.
int FwActivate(CString* errorText, BYTE firmwareSlot, BYTE action, int slot);
// offset and length pass through with no check in the frame; path is handed on as given.
int FwDownload(CString* errorText, DWORD offset, DWORD length, const char* path, int slot);
// Same as FwDownload except that the image is already in memory; nothing here checks that image
// holds length bytes.
int FwDownload2(CString* errorText, DWORD offset, DWORD length, const void* image, int slot);
int FwInfo(CString* errorText, int slot);
// data, length and dw0 go to the device object as given, and the frame tests none of them.
int GetFeature(CString* errorText, BYTE featureId, DWORD length, void* data, DWORD* dw0, int slot);
int GetLog(CString* errorText, DWORD logId, DWORD length, void* buffer, int slot);
// The first DWORD never reaches the device; the three BYTE flags are passed on in order.
int Sanitize(CString* errorText, DWORD unused, BYTE action, BYTE allowUnrestrictedExit,
             BYTE noDeallocate, int slot);
int SetFeature(CString* errorText, BYTE featureId, DWORD value, int slot);
int StandardSelfTest(CString* errorText, BYTE code, int slot);
// Zero length is refused with the length refusal rather than the sector-count one; offset is not
// checked.
int Status(CString* errorText, DWORD offset, DWORD length, void* buffer, int slot);
// Shares Status's zero-length refusal, with nsIndex passed ahead of the offset.
int StatusLun(CString* errorText, DWORD nsIndex, DWORD offset, DWORD length, void* buffer,
              int slot);
int WriteUncorrectable(CString* errorText, DWORD lba, WORD count, int slot);
// The only operation in this group whose failure text carries the last error code, through
// ResultWithLastError.
int GetMaxTxLen(CString* errorText, DWORD* maxTransferBytes, int slot);
// GetDevName, GetDevPath, GetDiskNum and GetPath run through OnDiskDevice with the open refusal
// and a failure text of their own. No buffer size is passed, so name must hold whatever the device
// object writes.
int GetDevName(CString* errorText, char* name, int slot);
int GetDevPath(CString* errorText, char* path, int slot);
// GetPath2 relies on the same device call to find the disk before it looks up a partition.
int GetDiskNum(CString* errorText, int* diskNumber, int slot);
int GetPath(CString* errorText, char* text, int slot);
// partitionIndex counts from 0 and the lookup counts from 1, so index 0 asks for partition 1.
// driveIndex is written only when the lookup succeeds and the pointer is not null.
int GetPath2(CString* errorText, BYTE partitionIndex, int* driveIndex, int slot);
// Opens through DiskOpen like the queries above. A null buffer is refused with the generic failure
// text, and length is not checked.
int Identify(CString* errorText, void* buffer, DWORD length, int slot);

// ---- the maker's vendor commands (FramesVendor.cpp) ----
int CleanSmart(CString* errorText, int slot);
int EmmcRead(CString* errorText, DWORD a, DWORD b, DWORD length, int slot);
int EmmcWrite(CString* errorText, DWORD a, DWORD b, DWORD length, int slot);
// EneRead and EneWrite take the same address fields; only the write takes a const buffer.
int EneRead(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length, void* buffer,
            int slot);
int EneWrite(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length,
             const void* buffer, int slot);
int EraseNor(CString* errorText, BYTE param, int slot);
int EraseNorSector(CString* errorText, DWORD sector, int slot);
int FunctionTest(CString* errorText, int slot);
int GetBsInfo(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD sectorCount,
              DWORD byteLength, BYTE extra, void* buffer, int slot);
int GetConfig(CString* errorText, BYTE id, DWORD count, DWORD byteLength, void* buffer, int slot);
int GetFwMode(CString* errorText, char* text, int slot);
int GetOriginalRdt(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD sectorCount,
                   DWORD byteLength, BYTE extra, void* buffer, int slot);
// out carries no length, so its size is set by the device object alone.
int GetPba(CString* errorText, DWORD value, void* out, int slot);
int I2CRead(CString* errorText, DWORD address, DWORD length, void* buffer, int slot);
int I2CWrite(CString* errorText, DWORD address, DWORD length, const void* buffer, int slot);
int LockNor(CString* errorText, BYTE param, int slot);
int ManualDlSpi(CString* errorText, DWORD cdw12, DWORD cdw14, DWORD param, int slot);
int MdioRead(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count, void* buffer,
             int slot);
int MdioWrite(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count, const void* buffer,
              int slot);
int QnmRead(CString* errorText, WORD address, DWORD length, void* buffer, int slot);
int QnmReset(CString* errorText, int slot);
int QnmWrite(CString* errorText, WORD address, DWORD length, const void* buffer, int slot);
int ReadBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength, void* buffer,
            int slot);
int ReadBranch(CString* errorText, DWORD length, void* buffer, int slot);
// start is a full 64-bit value here, unlike the DWORD LBAs of Compare and WriteUncorrectable.
int ReadL2pBitMap(CString* errorText, ULONGLONG start, DWORD nlb, DWORD length, void* buffer,
                  int slot);
int ReadLba(CString* errorText, ULONGLONG lba, DWORD count, DWORD byteLength, void* buffer,
            int slot);
int ReadReg(CString* errorText, DWORD address, DWORD length, void* buffer, int slot);
int Reboot(CString* errorText, BYTE param, int slot);
int SES0(CString* errorText, int slot);
int SES1(CString* errorText, int slot);
int SelfTest(CString* errorText, BYTE p0, BYTE p1, int slot);
int SetFwMode(CString* errorText, BYTE mode, int slot);
int SetSblkItem(CString* errorText, DWORD item, DWORD length, const void* buffer, int slot);
int SetSblkOffsetItem(CString* errorText, DWORD item, DWORD length, const void* buffer, int slot);
int SmartLog(CString* errorText, DWORD length, void* buffer, int slot);
int SystemPrint(CString* errorText, int slot);
int WPDisable(CString* errorText, int slot);
int WPEnable(CString* errorText, int slot);
// Reports through text, which has no size argument; WPEnable and WPDisable take nothing but the
// slot.
int WPStatus(CString* errorText, char* text, int slot);
int WriteBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength, const void* buffer,
             int slot);
int WriteReg(CString* errorText, DWORD address, DWORD length, const void* buffer, int slot);

// ---- low-level format and raw NAND (FramesLlfNand.cpp) ----
int LlfAll(CString* errorText, int slot);
int LlfCalibrate(CString* errorText, BYTE p0, BYTE p1, int slot);
int LlfEraseNand(CString* errorText, BYTE p0, int slot);
int LlfExecute(CString* errorText, BYTE p0, BYTE p1, DWORD cdw12, int slot);
int LlfFwUpdate(CString* errorText, int slot);
int LlfGetDbt(CString* errorText, WORD count, DWORD byteLength, void* buffer, int slot);
int LlfInit(CString* errorText, BYTE p0, BYTE p1, int slot);
int LlfOdbt(CString* errorText, BYTE p0, int slot);
int LlfReadId(CString* errorText, BYTE p0, BYTE p1, int slot);
int LlfResp(CString* errorText, DWORD length, void* buffer, int slot);
int LlfSsdInfo(CString* errorText, WORD param, DWORD length, void* buffer, int slot);
int LlfWriteBlk(CString* errorText, DWORD address, BYTE p0, int slot);
int NandConfig(CString* errorText, WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4, int slot);
int NandErase(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, int slot);
int NandGetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die, BYTE feature, void* out,
                   int slot);
int NandRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
             WORD count, DWORD p8, DWORD spare, void* buffer, int slot);
int NandReadId(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
               int slot);
int NandReadPara(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
                 int slot);
int NandReadRetry(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                  BYTE p7, DWORD p8, DWORD spare, void* buffer, int slot);
int NandReset(CString* errorText, int slot);
int NandSetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value,
                   int slot);
int NandSoftRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                 WORD count, DWORD p8, DWORD spare, void* buffer, int slot);
int NandTest(CString* errorText, int slot);
int NandWrite(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
              WORD count, DWORD p8, DWORD spare, const void* buffer, int slot);
int NandWritePowerCut(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                      WORD count, DWORD p7, BYTE p8, DWORD spare, const void* buffer, int slot);

// ---- SCSI operations on the disk, and the NOR window (FramesScsi.cpp) ----
int Capacity(CString* errorText, ULONGLONG* capacityBytes, int slot);
int GetWriteCache(CString* errorText, int* enabled, int slot);
// evpd is an int flag beside the one-byte page code, and the answer is written as text with no
// size limit given.
int Inquiry(CString* errorText, int evpd, BYTE pageCode, char* text, int slot);
int IoFlush(CString* errorText, int slot);
int LogSense(CString* errorText, BYTE pageCode, BYTE subpageCode, char* text, int slot);
int ModeSelect10(CString* errorText, int slot);
int ModeSelect6(CString* errorText, int slot);
int ModeSense10(CString* errorText, int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
                int slot);
int ModeSense6(CString* errorText, int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
               int slot);
int Read10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength, void* buffer, int slot);
// The LBA arrives as two DWORDs, as in DataSetManagement and Unmap.
int Read16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
           void* buffer, int slot);
int ReadCapacity10(CString* errorText, char* text, int slot);
int ReadCapacity16(CString* errorText, char* text, int slot);
int ReadNor(CString* errorText, DWORD address, DWORD count, DWORD unused, void* buffer, int slot);
int Ready(CString* errorText, int slot);
// lunCount is a BYTE, so the count handed back fits 0 to 255.
int ReportLuns(CString* errorText, BYTE* lunCount, int slot);
int Reset(CString* errorText, int slot);
int SetWriteCache(CString* errorText, int enable, int slot);
int StartStopUnit(CString* errorText, BYTE powerCondition, BYTE powerConditionModifier, int start,
                  int slot);
int SychronizeCache10(CString* errorText, int slot);
int TestUnitReady(CString* errorText, int slot);
int Unmap(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, int slot);
int Write10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength, const void* buffer,
            int slot);
int Write16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
            const void* buffer, int slot);
int WriteBuffer(CString* errorText, BYTE mode, DWORD bufferOffset, DWORD length, const void* data,
                int slot);
int WriteNor(CString* errorText, DWORD address, DWORD count, DWORD unused, const void* buffer,
             int slot);

// ---- USB bridge link and power (FramesUsb.cpp) ----
int UsbCheckAndPutBridgePatch(CString* errorText, int patchSelect, int unused, int slot);
int UsbIsAsDisk(CString* errorText, int slot);
int UsbIsQxDisk(CString* errorText, int slot);
int UsbPowerOff(CString* errorText, int unused1, int unused2, int slot);
int UsbPowerOn(CString* errorText, int patchSelect, int versionCheck, int slot);
int UsbReconnect(CString* errorText, int slot);
int UsbRelink(CString* errorText, int patchSelect, int versionCheck, int slot);
int UsbReset(CString* errorText, DWORD address, int mode, int slot);
int UsbStatus(CString* errorText, int unused, int versionCheck, int* status, int* link, int slot);
int UsbVendor(CString* errorText, int* kind, int slot);

// ---- the library's own calls: slots, modes, rescan, conversions
// (FramesLibrary.cpp) ----
int Close(CString* errorText, int slot);
// Needs only the slot's object, not an open device. It sets the close-enable flag to 1 and answers
// 0 only when the slot lookup yields null.
int CloseEnable(CString* errorText, int slot);
// Forwards to the global SetUsbMode and answers 1 whatever that call did.
int SetUsbMode(int on);
// Without an error text the rescan outcome is the return value. With one, the return is always 1
// and the text says success or failure.
int Rescan(CString* errorText);
// Returns the conversion's result; the text gets the success text or the converter's own failure
// text.
int ConfigToBin(CString* errorText, const char* iniFile, const char* binFile);
// A nonzero result returns at once. On failure the converter's text goes to errorText, or to the
// device log when errorText is null.
int ParseParameter(CString* errorText, const char* mapFile, const char* paramFile,
                   const char* outFile);
// Answers 0 while first or second is still zero. Null out pointers are skipped, so a caller may
// ask for any subset.
int GetEraseParameter(DWORD* first, DWORD* second, WORD* third);

// ---- scans and opens (FramesOpen.cpp) ----
// The scans write at most kScanListEntries devices into the caller's list.
inline constexpr int kScanListEntries = 128;
// list must have room for kScanListEntries entries whatever the two flags are.
int ScanController(DEVINST* list, int* count, int skipSystemDisk, int makerOnly);
int ScanIrstDisk(DEVINST* list, int* count, int skipSystemDisk);
// Unlike the two scans above, it takes no skipSystemDisk flag.
int ScanDisk(DEVINST* list, int* count);
// These opens take the slot and a DEVINST from a scan and no error text, so they report only
// through the return value.
int OpenByInst(int slot, DEVINST devInst);
int OpenIrstDisk(int slot, DEVINST devInst);
int OpenUsbDisk(int slot, DEVINST devInst);
// Open and OpenDisk take an index instead of a DEVINST and report through errorText.
int Open(CString* errorText, int index);
int OpenDisk(CString* errorText, int index);
// Takes neither a slot nor an error text, so the slot it fills is chosen inside and failure shows
// only in the return value.
int OpenByNum(int diskNumber);
int OpenUsbDiskByNum(int diskNumber);
// The second family's opens by disk number: every controller (or USB disk)
// is a candidate and the match is opened into slot 0.
int OpenAnyByNum(CString* errorText, int diskNumber);
int OpenDiskByNum(CString* errorText, int diskNumber);

}  // namespace frame
