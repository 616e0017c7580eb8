// Disk control codes and records: drive layout, cache settings and the SMART
// (ATA pass-through) requests of the disk class driver.
#pragma once

#include <cstddef>

#include "devioctl.h"
#include "guiddef.h"
#include "win/types.h"

// ---- Disk control codes ---------------------------------------------------
#define IOCTL_DISK_BASE FILE_DEVICE_DISK
// CTL_CODE packs device type << 16, access << 14, function << 2 and method. With FILE_DEVICE_DISK
// (7), function 0x14, METHOD_BUFFERED (0) and FILE_ANY_ACCESS (0), this gives 0x70000 | 0x50 =
// 0x70050.
#define IOCTL_DISK_GET_DRIVE_LAYOUT_EX \
  CTL_CODE(IOCTL_DISK_BASE, 0x0014, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_DISK_GET_CACHE_INFORMATION \
  CTL_CODE(IOCTL_DISK_BASE, 0x0035, METHOD_BUFFERED, FILE_READ_ACCESS)
#define IOCTL_DISK_SET_CACHE_INFORMATION \
  CTL_CODE(IOCTL_DISK_BASE, 0x0036, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_DISK_DELETE_DRIVE_LAYOUT \
  CTL_CODE(IOCTL_DISK_BASE, 0x0040, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_DISK_UPDATE_PROPERTIES \
  CTL_CODE(IOCTL_DISK_BASE, 0x0050, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define SMART_GET_VERSION CTL_CODE(IOCTL_DISK_BASE, 0x0020, METHOD_BUFFERED, FILE_READ_ACCESS)
#define SMART_SEND_DRIVE_COMMAND \
  CTL_CODE(IOCTL_DISK_BASE, 0x0021, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define SMART_RCV_DRIVE_DATA \
  CTL_CODE(IOCTL_DISK_BASE, 0x0022, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)

// Each code is pinned to its number, so a change to CTL_CODE or an access flag stops the build.
// Read access adds 1 << 14 = 0x4000: 0x70000 + 0x4000 + (0x35 << 2 = 0xD4) = 0x740D4. Read and
// write add 3 << 14 = 0xC000.
static_assert(IOCTL_DISK_GET_DRIVE_LAYOUT_EX == 0x70050);
static_assert(IOCTL_DISK_GET_CACHE_INFORMATION == 0x740D4);
static_assert(IOCTL_DISK_SET_CACHE_INFORMATION == 0x7C0D8);
static_assert(IOCTL_DISK_DELETE_DRIVE_LAYOUT == 0x7C100);
static_assert(IOCTL_DISK_UPDATE_PROPERTIES == 0x70140);
static_assert(SMART_GET_VERSION == 0x74080);
static_assert(SMART_SEND_DRIVE_COMMAND == 0x7C084);
static_assert(SMART_RCV_DRIVE_DATA == 0x7C088);

// ---- IOCTL_DISK_GET_DRIVE_LAYOUT_EX ---------------------------------------
typedef enum _PARTITION_STYLE {
  // DRIVE_LAYOUT_INFORMATION_EX stores its style as a DWORD holding one of these values; the style
  // tells which member of the Mbr/Gpt union is filled.
  PARTITION_STYLE_MBR = 0,
  PARTITION_STYLE_GPT = 1,
  PARTITION_STYLE_RAW = 2,
} PARTITION_STYLE;

// Two BOOLEANs follow the type byte, then one padding byte, so the DWORD aligns at 4 and the GUID
// at 8; 8 + 16 = 24 bytes.
typedef struct _PARTITION_INFORMATION_MBR {
  BYTE PartitionType;
  BOOLEAN BootIndicator;
  BOOLEAN RecognizedPartition;
  DWORD HiddenSectors;
  GUID PartitionId;
} PARTITION_INFORMATION_MBR, *PPARTITION_INFORMATION_MBR;
static_assert(sizeof(PARTITION_INFORMATION_MBR) == 24);
static_assert(offsetof(PARTITION_INFORMATION_MBR, HiddenSectors) == 4);
static_assert(offsetof(PARTITION_INFORMATION_MBR, PartitionId) == 8);

// Name holds WCHARs of this build (sizeof(WCHAR) bytes each).
typedef struct _PARTITION_INFORMATION_GPT {
  GUID PartitionType;
  GUID PartitionId;
  DWORD64 Attributes;
  WCHAR Name[36];
} PARTITION_INFORMATION_GPT, *PPARTITION_INFORMATION_GPT;
// The two GUIDs fill bytes 0 to 31 and Attributes 32 to 39. With a 2-byte WCHAR the record is 40 +
// 72 = 112 bytes; with a 4-byte WCHAR it is 184.
static_assert(offsetof(PARTITION_INFORMATION_GPT, PartitionId) == 16);
static_assert(offsetof(PARTITION_INFORMATION_GPT, Attributes) == 32);
static_assert(offsetof(PARTITION_INFORMATION_GPT, Name) == 40);
static_assert(sizeof(PARTITION_INFORMATION_GPT) == 40 + 36 * sizeof(WCHAR));

// The 4-byte enum is followed by 4 padding bytes so the LARGE_INTEGERs align at 8. The two
// BOOLEANs at 28 and 29 are padded to 32, where the union starts; the union is as large as its Gpt
// member.
typedef struct _PARTITION_INFORMATION_EX {
  PARTITION_STYLE PartitionStyle;
  LARGE_INTEGER StartingOffset;
  LARGE_INTEGER PartitionLength;
  DWORD PartitionNumber;
  BOOLEAN RewritePartition;
  BOOLEAN IsServicePartition;
  union {
    PARTITION_INFORMATION_MBR Mbr;
    PARTITION_INFORMATION_GPT Gpt;
  };
} PARTITION_INFORMATION_EX, *PPARTITION_INFORMATION_EX;
static_assert(offsetof(PARTITION_INFORMATION_EX, StartingOffset) == 8);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionLength) == 16);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionNumber) == 24);
static_assert(offsetof(PARTITION_INFORMATION_EX, RewritePartition) == 28);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr) == 32);
static_assert(sizeof(PARTITION_INFORMATION_EX) == 32 + sizeof(PARTITION_INFORMATION_GPT));

// MBR disk identity; filled only when the layout's style is PARTITION_STYLE_MBR.
typedef struct _DRIVE_LAYOUT_INFORMATION_MBR {
  DWORD Signature;
  DWORD CheckSum;
} DRIVE_LAYOUT_INFORMATION_MBR, *PDRIVE_LAYOUT_INFORMATION_MBR;
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_MBR) == 8);

// The GUID takes 16 bytes and the two LARGE_INTEGERs 16 to 31. MaxPartitionCount sits at 32, and 4
// padding bytes round the record to 40 for 8-byte alignment.
typedef struct _DRIVE_LAYOUT_INFORMATION_GPT {
  GUID DiskId;
  LARGE_INTEGER StartingUsableOffset;
  LARGE_INTEGER UsableLength;
  DWORD MaxPartitionCount;
} DRIVE_LAYOUT_INFORMATION_GPT, *PDRIVE_LAYOUT_INFORMATION_GPT;
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_GPT) == 40);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_GPT, StartingUsableOffset) == 16);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_GPT, MaxPartitionCount) == 32);

// Variable length: PartitionEntry declares one entry, but PartitionCount entries follow in the
// caller's buffer. With 4 partitions and 144-byte entries the buffer needs 48 + 4 * 144 = 624
// bytes. sizeof already counts one entry.
typedef struct _DRIVE_LAYOUT_INFORMATION_EX {
  DWORD PartitionStyle;
  DWORD PartitionCount;
  // The union takes the 40 bytes of its Gpt member even for an MBR disk, so PartitionEntry always
  // starts at 48.
  union {
    DRIVE_LAYOUT_INFORMATION_MBR Mbr;
    DRIVE_LAYOUT_INFORMATION_GPT Gpt;
  };
  PARTITION_INFORMATION_EX PartitionEntry[1];
} DRIVE_LAYOUT_INFORMATION_EX, *PDRIVE_LAYOUT_INFORMATION_EX;
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionCount) == 4);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, Mbr) == 8);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == 48);
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_EX) == 48 + sizeof(PARTITION_INFORMATION_EX));

// ---- The disk cache pair ----------------------------------------------------
typedef enum _DISK_CACHE_RETENTION_PRIORITY {
  // Implicit values 0, 1 and 2; each is stored in a 4-byte enum field of the cache record.
  EqualPriority,
  KeepPrefetchedData,
  KeepReadData,
} DISK_CACHE_RETENTION_PRIORITY;

// The record that IOCTL_DISK_GET_CACHE_INFORMATION returns and IOCTL_DISK_SET_CACHE_INFORMATION
// takes. Three BOOLEANs are padded to 4 for the enums at 4 and 8, the WORD sits at 12 and the
// BOOLEAN at 14. The 6-byte union at 16 ends at 22, and the record is rounded to 24.
typedef struct _DISK_CACHE_INFORMATION {
  BOOLEAN ParametersSavable;
  BOOLEAN ReadCacheEnabled;
  BOOLEAN WriteCacheEnabled;
  DISK_CACHE_RETENTION_PRIORITY ReadRetentionPriority;
  DISK_CACHE_RETENTION_PRIORITY WriteRetentionPriority;
  WORD DisablePrefetchTransferLength;
  // Selects the union member: ScalarPrefetch when TRUE, BlockPrefetch when FALSE.
  BOOLEAN PrefetchScalar;
  union {
    struct {
      WORD Minimum;
      WORD Maximum;
      WORD MaximumBlocks;
    } ScalarPrefetch;
    struct {
      WORD Minimum;
      WORD Maximum;
    } BlockPrefetch;
  };
} DISK_CACHE_INFORMATION, *PDISK_CACHE_INFORMATION;
static_assert(sizeof(DISK_CACHE_INFORMATION) == 24);
static_assert(offsetof(DISK_CACHE_INFORMATION, WriteCacheEnabled) == 2);
static_assert(offsetof(DISK_CACHE_INFORMATION, ReadRetentionPriority) == 4);
static_assert(offsetof(DISK_CACHE_INFORMATION, WriteRetentionPriority) == 8);
static_assert(offsetof(DISK_CACHE_INFORMATION, DisablePrefetchTransferLength) == 12);
static_assert(offsetof(DISK_CACHE_INFORMATION, PrefetchScalar) == 14);
static_assert(offsetof(DISK_CACHE_INFORMATION, ScalarPrefetch) == 16);

// ---- SMART (ATA commands through the disk driver), byte-packed ------------
#pragma pack(push, 1)
typedef struct _IDEREGS {
  // With pack(1) these records have no padding, so each field sits right after the previous one.
  BYTE bFeaturesReg;
  BYTE bSectorCountReg;
  BYTE bSectorNumberReg;
  BYTE bCylLowReg;
  BYTE bCylHighReg;
  BYTE bDriveHeadReg;
  BYTE bCommandReg;
  BYTE bReserved;
} IDEREGS, *PIDEREGS, *LPIDEREGS;

// bBuffer starts at 32 after bDriveNumber (12), 3 reserved bytes and four DWORDs; cBufferSize
// counts the bytes placed in bBuffer.
typedef struct _SENDCMDINPARAMS {
  DWORD cBufferSize;
  IDEREGS irDriveRegs;
  BYTE bDriveNumber;
  BYTE bReserved[3];
  DWORD dwReserved[4];
  BYTE bBuffer[1];
} SENDCMDINPARAMS, *PSENDCMDINPARAMS, *LPSENDCMDINPARAMS;

typedef struct _DRIVERSTATUS {
  BYTE bDriverError;
  BYTE bIDEError;
  BYTE bReserved[2];
  DWORD dwReserved[2];
} DRIVERSTATUS, *PDRIVERSTATUS, *LPDRIVERSTATUS;

// The output buffer is sizeof - 1 + data bytes: 17 - 1 + READ_ATTRIBUTE_BUFFER_SIZE = 528 for a
// SMART attribute read, with the data from offset 16.
typedef struct _SENDCMDOUTPARAMS {
  DWORD cBufferSize;
  DRIVERSTATUS DriverStatus;
  BYTE bBuffer[1];
} SENDCMDOUTPARAMS, *PSENDCMDOUTPARAMS, *LPSENDCMDOUTPARAMS;

// The record SMART_GET_VERSION fills: four bytes, a DWORD and four reserved DWORDs, 24 bytes.
typedef struct _GETVERSIONINPARAMS {
  BYTE bVersion;
  BYTE bRevision;
  BYTE bReserved;
  BYTE bIDEDeviceMap;
  DWORD fCapabilities;
  DWORD dwReserved[4];
} GETVERSIONINPARAMS, *PGETVERSIONINPARAMS, *LPGETVERSIONINPARAMS;
#pragma pack(pop)
// These sizes hold only under pack(1). With natural alignment SENDCMDINPARAMS would round from 33
// to 36 and move bBuffer in SENDCMDOUTPARAMS.
static_assert(sizeof(IDEREGS) == 8);
static_assert(offsetof(IDEREGS, bDriveHeadReg) == 5 && offsetof(IDEREGS, bCommandReg) == 6);
static_assert(sizeof(SENDCMDINPARAMS) == 33);
static_assert(offsetof(SENDCMDINPARAMS, irDriveRegs) == 4);
static_assert(offsetof(SENDCMDINPARAMS, bDriveNumber) == 12);
static_assert(offsetof(SENDCMDINPARAMS, bBuffer) == 32);
static_assert(sizeof(DRIVERSTATUS) == 12);
static_assert(sizeof(SENDCMDOUTPARAMS) == 17);
static_assert(offsetof(SENDCMDOUTPARAMS, DriverStatus) == 4);
static_assert(offsetof(SENDCMDOUTPARAMS, bBuffer) == 16);
static_assert(sizeof(GETVERSIONINPARAMS) == 24);

// Command-register values for IDEREGS.bCommandReg. A SMART_CMD request also sets bFeaturesReg to
// READ_ATTRIBUTES or READ_THRESHOLDS, and bCylLowReg and bCylHighReg to SMART_CYL_LOW and
// SMART_CYL_HI.
#define ID_CMD 0xEC
#define ATAPI_ID_CMD 0xA1
#define SMART_CMD 0xB0
#define SMART_CYL_LOW 0x4F
#define SMART_CYL_HI 0xC2
#define READ_ATTRIBUTES 0xD0
#define READ_THRESHOLDS 0xD1
// Each of these replies carries 512 data bytes in bBuffer.
#define IDENTIFY_BUFFER_SIZE 512
#define READ_ATTRIBUTE_BUFFER_SIZE 512
