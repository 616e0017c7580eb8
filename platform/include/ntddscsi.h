// SCSI port control codes and records: pass-through (buffered and direct),
// the SCSI address, miniport requests (SRB_IO_CONTROL) and the miniport
// firmware requests. Pointer-sized fields take their 64-bit layout.
#pragma once

#include <cstddef>

#include "devioctl.h"
#include "win/types.h"

// ---- Control codes ----------------------------------------------------------
#define IOCTL_SCSI_BASE FILE_DEVICE_CONTROLLER
// IOCTL_SCSI_BASE is FILE_DEVICE_CONTROLLER (4): 0x40000 | (3 << 14 = 0xC000) | (0x401 << 2 =
// 0x1004) = 0x4D004.
#define IOCTL_SCSI_PASS_THROUGH \
  CTL_CODE(IOCTL_SCSI_BASE, 0x0401, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_SCSI_MINIPORT \
  CTL_CODE(IOCTL_SCSI_BASE, 0x0402, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_SCSI_GET_INQUIRY_DATA \
  CTL_CODE(IOCTL_SCSI_BASE, 0x0403, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_SCSI_GET_CAPABILITIES \
  CTL_CODE(IOCTL_SCSI_BASE, 0x0404, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_SCSI_PASS_THROUGH_DIRECT \
  CTL_CODE(IOCTL_SCSI_BASE, 0x0405, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_SCSI_GET_ADDRESS CTL_CODE(IOCTL_SCSI_BASE, 0x0406, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_SCSI_RESCAN_BUS CTL_CODE(IOCTL_SCSI_BASE, 0x0407, METHOD_BUFFERED, FILE_ANY_ACCESS)

// The pinned values stop the build on any change. With FILE_ANY_ACCESS the access bits are 0:
// 0x40000 | (0x406 << 2 = 0x1018) = 0x41018.
static_assert(IOCTL_SCSI_PASS_THROUGH == 0x4D004);
static_assert(IOCTL_SCSI_MINIPORT == 0x4D008);
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x4D014);
static_assert(IOCTL_SCSI_GET_ADDRESS == 0x41018);

// Control codes carried inside SRB_IO_CONTROL (not DeviceIoControl codes).
#define IOCTL_SCSI_MINIPORT_FIRMWARE ((FILE_DEVICE_SCSI << 16) + 0x0780)
// Built by hand rather than with CTL_CODE: FILE_DEVICE_SCSI (0x1B) << 16 is 0x1B0000, plus 0x0780
// gives 0x1B0780. It goes in SRB_IO_CONTROL.ControlCode, not in a DeviceIoControl call.
static_assert(IOCTL_SCSI_MINIPORT_FIRMWARE == 0x1B0780);

// ---- Pass-through -------------------------------------------------------------
#define SCSI_IOCTL_DATA_OUT 0
// Values for the DataIn field: 1 moves data from the device, 0 to the device, and 2 leaves the
// direction unspecified.
#define SCSI_IOCTL_DATA_IN 1
#define SCSI_IOCTL_DATA_UNSPECIFIED 2

// Buffered pass-through: the record, the sense bytes and the data share one buffer. For example,
// 32 sense bytes right after the 56-byte header give SenseInfoOffset 56 and a data offset of 88.
typedef struct _SCSI_PASS_THROUGH {
  WORD Length;  // sizeof(SCSI_PASS_THROUGH)
  BYTE ScsiStatus;
  BYTE PathId;
  BYTE TargetId;
  BYTE Lun;
  // Number of Cdb bytes in use, at most the 16 the array holds.
  BYTE CdbLength;
  BYTE SenseInfoLength;
  BYTE DataIn;
  DWORD DataTransferLength;
  DWORD TimeOutValue;
  // Eight bytes wide here, so 4 padding bytes follow TimeOutValue (16 to 19) and this field starts
  // at 24.
  ULONG_PTR DataBufferOffset;  // from the start of this record
  DWORD SenseInfoOffset;       // from the start of this record
  BYTE Cdb[16];
} SCSI_PASS_THROUGH, *PSCSI_PASS_THROUGH;
static_assert(offsetof(SCSI_PASS_THROUGH, ScsiStatus) == 2);
static_assert(offsetof(SCSI_PASS_THROUGH, PathId) == 3);
static_assert(offsetof(SCSI_PASS_THROUGH, Lun) == 5);
static_assert(offsetof(SCSI_PASS_THROUGH, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH, DataBufferOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH, SenseInfoOffset) == 32);
static_assert(offsetof(SCSI_PASS_THROUGH, Cdb) == 36);
// Cdb runs from 36 to 51, and the record is padded from 52 to 56 because the pointer-sized field
// gives it 8-byte alignment.
static_assert(sizeof(SCSI_PASS_THROUGH) == 56);

// Same layout and size as SCSI_PASS_THROUGH, except that bytes 24 to 31 hold a pointer instead of
// an offset, so the data need not follow the record.
typedef struct _SCSI_PASS_THROUGH_DIRECT {
  WORD Length;  // sizeof(SCSI_PASS_THROUGH_DIRECT)
  BYTE ScsiStatus;
  BYTE PathId;
  BYTE TargetId;
  BYTE Lun;
  BYTE CdbLength;
  BYTE SenseInfoLength;
  BYTE DataIn;
  DWORD DataTransferLength;
  DWORD TimeOutValue;
  PVOID DataBuffer;       // the caller's data, read or written in place
  DWORD SenseInfoOffset;  // from the start of this record
  BYTE Cdb[16];
} SCSI_PASS_THROUGH_DIRECT, *PSCSI_PASS_THROUGH_DIRECT;
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36);
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);

// ---- IOCTL_SCSI_GET_ADDRESS -------------------------------------------------
typedef struct _SCSI_ADDRESS {
  DWORD Length;  // sizeof(SCSI_ADDRESS)
  BYTE PortNumber;
  BYTE PathId;
  BYTE TargetId;
  BYTE Lun;
} SCSI_ADDRESS, *PSCSI_ADDRESS;
static_assert(sizeof(SCSI_ADDRESS) == 8);
static_assert(offsetof(SCSI_ADDRESS, PortNumber) == 4);
static_assert(offsetof(SCSI_ADDRESS, PathId) == 5);
static_assert(offsetof(SCSI_ADDRESS, TargetId) == 6);
static_assert(offsetof(SCSI_ADDRESS, Lun) == 7);

// ---- IOCTL_SCSI_MINIPORT ------------------------------------------------------
typedef struct _SRB_IO_CONTROL {
  // An IOCTL_SCSI_MINIPORT buffer is this 28-byte header followed by Length bytes. A firmware
  // request puts its 24-byte FIRMWARE_REQUEST_BLOCK at 28, so data placed right after it starts 52
  // bytes from the header.
  DWORD HeaderLength;  // sizeof(SRB_IO_CONTROL)
  // "FIRMWARE" is exactly eight characters, so it fills the field with no terminating zero.
  BYTE Signature[8];   // names the miniport's request set ("FIRMWARE", ...)
  DWORD Timeout;
  DWORD ControlCode;
  // Set by the miniport; firmware requests report one of the FIRMWARE_STATUS values here.
  DWORD ReturnCode;
  DWORD Length;  // bytes after the header
} SRB_IO_CONTROL, *PSRB_IO_CONTROL;
static_assert(sizeof(SRB_IO_CONTROL) == 28);
static_assert(offsetof(SRB_IO_CONTROL, Signature) == 4);
static_assert(offsetof(SRB_IO_CONTROL, Timeout) == 12);
static_assert(offsetof(SRB_IO_CONTROL, ControlCode) == 16);
static_assert(offsetof(SRB_IO_CONTROL, ReturnCode) == 20);
static_assert(offsetof(SRB_IO_CONTROL, Length) == 24);

// ---- Miniport firmware requests (signature "FIRMWARE") ------------------------
#define FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION 0x1
// Values for FIRMWARE_REQUEST_BLOCK.Function. GET_INFO returns a STORAGE_FIRMWARE_INFO record,
// DOWNLOAD takes STORAGE_FIRMWARE_DOWNLOAD and ACTIVATE takes STORAGE_FIRMWARE_ACTIVATE, in their
// version 1 or V2 forms.
#define FIRMWARE_FUNCTION_GET_INFO 0x01
#define FIRMWARE_FUNCTION_DOWNLOAD 0x02
#define FIRMWARE_FUNCTION_ACTIVATE 0x03
// Single bits that can be combined in Flags; LAST_SEGMENT marks the final piece of a download.
#define FIRMWARE_REQUEST_FLAG_CONTROLLER 0x00000001
#define FIRMWARE_REQUEST_FLAG_LAST_SEGMENT 0x00000002
#define FIRMWARE_REQUEST_FLAG_SWITCH_TO_EXISTING_FIRMWARE 0x80000000

#define FIRMWARE_STATUS_SUCCESS 0x0
#define FIRMWARE_STATUS_ERROR 0x1
#define FIRMWARE_STATUS_ILLEGAL_REQUEST 0x2
#define FIRMWARE_STATUS_INVALID_PARAMETER 0x3
#define FIRMWARE_STATUS_INPUT_BUFFER_TOO_BIG 0x4
#define FIRMWARE_STATUS_OUTPUT_BUFFER_TOO_SMALL 0x5
#define FIRMWARE_STATUS_INVALID_SLOT 0x6
#define FIRMWARE_STATUS_INVALID_IMAGE 0x7
#define FIRMWARE_STATUS_CONTROLLER_ERROR 0x10
#define FIRMWARE_STATUS_POWER_CYCLE_REQUIRED 0x20
#define FIRMWARE_STATUS_DEVICE_ERROR 0x40

// Six DWORDs with no padding; DataBufferOffset and DataBufferLength locate the function's record
// within the same buffer.
typedef struct _FIRMWARE_REQUEST_BLOCK {
  DWORD Version;  // FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION
  DWORD Size;     // sizeof(FIRMWARE_REQUEST_BLOCK)
  DWORD Function;
  DWORD Flags;
  DWORD DataBufferOffset;  // from the start of the SRB_IO_CONTROL header
  DWORD DataBufferLength;
} FIRMWARE_REQUEST_BLOCK, *PFIRMWARE_REQUEST_BLOCK;
static_assert(sizeof(FIRMWARE_REQUEST_BLOCK) == 24);
static_assert(offsetof(FIRMWARE_REQUEST_BLOCK, Function) == 8);
static_assert(offsetof(FIRMWARE_REQUEST_BLOCK, Flags) == 12);
static_assert(offsetof(FIRMWARE_REQUEST_BLOCK, DataBufferOffset) == 16);
static_assert(offsetof(FIRMWARE_REQUEST_BLOCK, DataBufferLength) == 20);

// Each record's Version carries the number of its form: version 1 for the plain records, V2 for
// the _V2 records.
#define STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION 0x1
#define STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION_V2 0x2
#define STORAGE_FIRMWARE_INFO_INVALID_SLOT 0xFF
#define STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION 0x1
#define STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION_V2 0x2
#define STORAGE_FIRMWARE_ACTIVATE_STRUCTURE_VERSION 0x1
#define STORAGE_FIRMWARE_SLOT_INFO_V2_REVISION_LENGTH 16

// The ULONGLONG in the Revision union gives it 8-byte alignment; the 6 reserved bytes bring it to
// exactly offset 8.
typedef struct _STORAGE_FIRMWARE_SLOT_INFO {
  BYTE SlotNumber;
  BOOLEAN ReadOnly;
  BYTE Reserved[6];
  union {
    BYTE Info[8];
    ULONGLONG AsUlonglong;
  } Revision;
} STORAGE_FIRMWARE_SLOT_INFO, *PSTORAGE_FIRMWARE_SLOT_INFO;
static_assert(sizeof(STORAGE_FIRMWARE_SLOT_INFO) == 16);
static_assert(offsetof(STORAGE_FIRMWARE_SLOT_INFO, Revision) == 8);

// Variable length: SlotCount slots of 16 bytes follow from offset 16, so 4 slots need 16 + 64 = 80
// bytes. sizeof (32) counts one slot.
typedef struct _STORAGE_FIRMWARE_INFO {
  DWORD Version;
  DWORD Size;
  BOOLEAN UpgradeSupport;
  BYTE SlotCount;
  BYTE ActiveSlot;
  BYTE PendingActivateSlot;
  DWORD Reserved;
  STORAGE_FIRMWARE_SLOT_INFO Slot[1];
} STORAGE_FIRMWARE_INFO, *PSTORAGE_FIRMWARE_INFO;
static_assert(offsetof(STORAGE_FIRMWARE_INFO, UpgradeSupport) == 8);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, SlotCount) == 9);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, ActiveSlot) == 10);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, PendingActivateSlot) == 11);
static_assert(offsetof(STORAGE_FIRMWARE_INFO, Slot) == 16);
static_assert(sizeof(STORAGE_FIRMWARE_INFO) == 32);

// Only single bytes, so there is no padding: 8 bytes of header and a 16-byte revision make 24.
typedef struct _STORAGE_FIRMWARE_SLOT_INFO_V2 {
  BYTE SlotNumber;
  BOOLEAN ReadOnly;
  BYTE Reserved[6];
  BYTE Revision[STORAGE_FIRMWARE_SLOT_INFO_V2_REVISION_LENGTH];
} STORAGE_FIRMWARE_SLOT_INFO_V2, *PSTORAGE_FIRMWARE_SLOT_INFO_V2;
static_assert(sizeof(STORAGE_FIRMWARE_SLOT_INFO_V2) == 24);
static_assert(offsetof(STORAGE_FIRMWARE_SLOT_INFO_V2, Revision) == 8);

// Slots of 24 bytes start at 24, so 7 slots need 24 + 168 = 192 bytes. ImagePayloadAlignment and
// ImagePayloadMaxSize bound the pieces sent with DOWNLOAD.
typedef struct _STORAGE_FIRMWARE_INFO_V2 {
  DWORD Version;
  DWORD Size;
  BOOLEAN UpgradeSupport;
  BYTE SlotCount;
  BYTE ActiveSlot;
  BYTE PendingActivateSlot;
  BOOLEAN FirmwareShared;
  BYTE Reserved[3];
  DWORD ImagePayloadAlignment;
  DWORD ImagePayloadMaxSize;
  STORAGE_FIRMWARE_SLOT_INFO_V2 Slot[1];
} STORAGE_FIRMWARE_INFO_V2, *PSTORAGE_FIRMWARE_INFO_V2;
static_assert(offsetof(STORAGE_FIRMWARE_INFO_V2, FirmwareShared) == 12);
static_assert(offsetof(STORAGE_FIRMWARE_INFO_V2, ImagePayloadAlignment) == 16);
static_assert(offsetof(STORAGE_FIRMWARE_INFO_V2, ImagePayloadMaxSize) == 20);
static_assert(offsetof(STORAGE_FIRMWARE_INFO_V2, Slot) == 24);
static_assert(sizeof(STORAGE_FIRMWARE_INFO_V2) == 48);

// One piece of the image per request, with the piece's bytes from offset 24. A 4096-byte piece
// needs 24 + 4096 = 4120 bytes, while sizeof (32) is rounded up by the ULONGLONG alignment.
typedef struct _STORAGE_FIRMWARE_DOWNLOAD {
  DWORD Version;
  DWORD Size;
  ULONGLONG Offset;      // byte offset of this piece in the image
  ULONGLONG BufferSize;  // bytes in ImageBuffer
  BYTE ImageBuffer[1];
} STORAGE_FIRMWARE_DOWNLOAD, *PSTORAGE_FIRMWARE_DOWNLOAD;
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD, Offset) == 8);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD, BufferSize) == 16);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD, ImageBuffer) == 24);
static_assert(sizeof(STORAGE_FIRMWARE_DOWNLOAD) == 32);

// Adds the target Slot and the whole image's ImageSize after BufferSize, moving the piece's bytes
// to offset 32.
typedef struct _STORAGE_FIRMWARE_DOWNLOAD_V2 {
  DWORD Version;
  DWORD Size;
  ULONGLONG Offset;
  ULONGLONG BufferSize;
  BYTE Slot;
  BYTE Reserved[3];
  DWORD ImageSize;
  BYTE ImageBuffer[1];
} STORAGE_FIRMWARE_DOWNLOAD_V2, *PSTORAGE_FIRMWARE_DOWNLOAD_V2;
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, Slot) == 24);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, ImageSize) == 28);
static_assert(offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, ImageBuffer) == 32);
static_assert(sizeof(STORAGE_FIRMWARE_DOWNLOAD_V2) == 40);

// Twelve bytes: the version and size, then the slot number to activate, taken from the slot
// numbers that GET_INFO reports.
typedef struct _STORAGE_FIRMWARE_ACTIVATE {
  DWORD Version;
  DWORD Size;
  BYTE SlotToActivate;
  BYTE Reserved0[3];
} STORAGE_FIRMWARE_ACTIVATE, *PSTORAGE_FIRMWARE_ACTIVATE;
static_assert(sizeof(STORAGE_FIRMWARE_ACTIVATE) == 12);
static_assert(offsetof(STORAGE_FIRMWARE_ACTIVATE, SlotToActivate) == 8);
