// Storage control codes and the records they carry, as the storage class and
// port drivers define them, plus the device interface classes of disks,
// volumes and storage ports. The disk group lives in ntdddisk.h, included at
// the end so that winioctl.h offers both as Windows' header does.
#pragma once

#include <cstddef>

#include "devioctl.h"
#include "guiddef.h"
#include "win/types.h"

// ---- Device interface classes -------------------------------------------
inline constexpr GUID GUID_DEVINTERFACE_DISK = {
    0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
inline constexpr GUID GUID_DEVINTERFACE_VOLUME = {
    0x53f5630d, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
inline constexpr GUID GUID_DEVINTERFACE_STORAGEPORT = {
    0x2accfe60, 0xc130, 0x11d2, {0xb0, 0x82, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
#define DiskClassGuid GUID_DEVINTERFACE_DISK
#define VolumeClassGuid GUID_DEVINTERFACE_VOLUME
#define StoragePortClassGuid GUID_DEVINTERFACE_STORAGEPORT

// ---- Storage control codes ------------------------------------------------
#define IOCTL_STORAGE_BASE FILE_DEVICE_MASS_STORAGE
#define IOCTL_STORAGE_GET_DEVICE_NUMBER \
  CTL_CODE(IOCTL_STORAGE_BASE, 0x0420, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_STORAGE_QUERY_PROPERTY \
  CTL_CODE(IOCTL_STORAGE_BASE, 0x0500, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_STORAGE_PROTOCOL_COMMAND \
  CTL_CODE(IOCTL_STORAGE_BASE, 0x04F0, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)

// CTL_CODE packs (type << 16) | (access << 14) | (function << 2) | method. For GET_DEVICE_NUMBER:
// 0x2D << 16 = 0x2D0000, plus 0x420 << 2 = 0x1080, with method and access 0, gives 0x2D1080. These
// asserts fail the build if the base or the macro in devioctl.h ever packs differently.
static_assert(IOCTL_STORAGE_GET_DEVICE_NUMBER == 0x2D1080);
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x2D1400);
// Read and write access is 1 | 2 = 3 at bit 14, which adds 0xC000. So 0x2D0000 + 0xC000 + (0x4F0
// << 2 = 0x13C0) = 0x2DD3C0.
static_assert(IOCTL_STORAGE_PROTOCOL_COMMAND == 0x2DD3C0);

// ---- IOCTL_STORAGE_GET_DEVICE_NUMBER --------------------------------------
typedef struct _STORAGE_DEVICE_NUMBER {
  DEVICE_TYPE DeviceType;
  DWORD DeviceNumber;
  DWORD PartitionNumber;  // 0 for the whole disk, 1.. for a partition
} STORAGE_DEVICE_NUMBER, *PSTORAGE_DEVICE_NUMBER;
// Three 4-byte fields with no padding between them make 12 bytes.
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12);
static_assert(offsetof(STORAGE_DEVICE_NUMBER, DeviceNumber) == 4);
static_assert(offsetof(STORAGE_DEVICE_NUMBER, PartitionNumber) == 8);

// ---- IOCTL_STORAGE_QUERY_PROPERTY -----------------------------------------
typedef enum _STORAGE_PROPERTY_ID {
  StorageDeviceProperty = 0,
  StorageAdapterProperty = 1,
  StorageDeviceIdProperty = 2,
  StorageDeviceUniqueIdProperty = 3,
  StorageDeviceWriteCacheProperty = 4,
  StorageMiniportProperty = 5,
  StorageAccessAlignmentProperty = 6,
  StorageDeviceSeekPenaltyProperty = 7,
  StorageDeviceTrimProperty = 8,
  // The ids are explicit values that both sides of the control code must agree on, so the jump
  // from 8 to 49 has to stay as written.
  StorageAdapterProtocolSpecificProperty = 49,
  StorageDeviceProtocolSpecificProperty = 50,
  StorageAdapterTemperatureProperty = 51,
  StorageDeviceTemperatureProperty = 52,
} STORAGE_PROPERTY_ID,
    *PSTORAGE_PROPERTY_ID;

typedef enum _STORAGE_QUERY_TYPE {
  PropertyStandardQuery = 0,
  PropertyExistsQuery = 1,
  PropertyMaskQuery = 2,
  PropertyQueryMaxDefined = 3,
} STORAGE_QUERY_TYPE,
    *PSTORAGE_QUERY_TYPE;

// The record sent with IOCTL_STORAGE_QUERY_PROPERTY: which property, what kind of query, then
// parameters that may run on past the one declared byte.
typedef struct _STORAGE_PROPERTY_QUERY {
  STORAGE_PROPERTY_ID PropertyId;
  STORAGE_QUERY_TYPE QueryType;
  BYTE AdditionalParameters[1];
} STORAGE_PROPERTY_QUERY, *PSTORAGE_PROPERTY_QUERY;
// Two 4-byte enums and one byte make 9 bytes. The enums' 4-byte alignment pads this to 12, so
// sizeof counts 3 bytes that are not parameters.
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, QueryType) == 4);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) == 8);

// The device, adapter and protocol data descriptors below all begin with Version and Size. A
// caller can therefore read just this 8-byte header to learn how large a buffer the full answer
// needs.
typedef struct _STORAGE_DESCRIPTOR_HEADER {
  DWORD Version;  // sizeof the full descriptor
  DWORD Size;     // bytes of the full answer, variable parts included
} STORAGE_DESCRIPTOR_HEADER, *PSTORAGE_DESCRIPTOR_HEADER;
static_assert(sizeof(STORAGE_DESCRIPTOR_HEADER) == 8);

typedef enum _STORAGE_BUS_TYPE {
  BusTypeUnknown = 0x00,
  BusTypeScsi = 0x01,
  BusTypeAtapi = 0x02,
  BusTypeAta = 0x03,
  BusType1394 = 0x04,
  BusTypeSsa = 0x05,
  BusTypeFibre = 0x06,
  BusTypeUsb = 0x07,
  BusTypeRAID = 0x08,
  BusTypeiScsi = 0x09,
  BusTypeSas = 0x0A,
  BusTypeSata = 0x0B,
  BusTypeSd = 0x0C,
  BusTypeMmc = 0x0D,
  BusTypeVirtual = 0x0E,
  BusTypeFileBackedVirtual = 0x0F,
  BusTypeSpaces = 0x10,
  BusTypeNvme = 0x11,
  BusTypeSCM = 0x12,
  BusTypeUfs = 0x13,
  BusTypeMax = 0x14,
  BusTypeMaxReserved = 0x7F,
} STORAGE_BUS_TYPE,
    *PSTORAGE_BUS_TYPE;

// This is the fixed part of the device answer. Each of the four texts lies after it, at its offset
// counted from the descriptor's first byte.
typedef struct _STORAGE_DEVICE_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  BYTE DeviceType;  // SCSI peripheral device type
  BYTE DeviceTypeModifier;
  BOOLEAN RemovableMedia;
  BOOLEAN CommandQueueing;
  DWORD VendorIdOffset;  // offsets of NUL-terminated ASCII texts, 0 = none
  DWORD ProductIdOffset;
  DWORD ProductRevisionOffset;
  DWORD SerialNumberOffset;
  STORAGE_BUS_TYPE BusType;
  DWORD RawPropertiesLength;
  BYTE RawDeviceProperties[1];
} STORAGE_DEVICE_DESCRIPTOR, *PSTORAGE_DEVICE_DESCRIPTOR;
// The four one-byte fields fill bytes 8 to 11, which keeps VendorIdOffset 4-aligned at 12.
// RawDeviceProperties at 36 plus its one declared byte pads to 40, so the real length of the raw
// properties comes from RawPropertiesLength, not from the array bound.
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, DeviceType) == 8);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) == 10);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == 16);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset) == 20);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == 24);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength) == 32);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties) == 36);

typedef struct _STORAGE_ADAPTER_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  DWORD MaximumTransferLength;
  DWORD MaximumPhysicalPages;
  DWORD AlignmentMask;
  BOOLEAN AdapterUsesPio;
  BOOLEAN AdapterScansDown;
  BOOLEAN CommandQueueing;
  BOOLEAN AcceleratedTransfer;
  BYTE BusType;
  // A WORD needs 2-byte alignment, so one padding byte follows BusType at 24 and BusMajorVersion
  // starts at 26.
  WORD BusMajorVersion;
  WORD BusMinorVersion;
  BYTE SrbType;
  BYTE AddressType;
} STORAGE_ADAPTER_DESCRIPTOR, *PSTORAGE_ADAPTER_DESCRIPTOR;
// After the two versions at 26 and 28, SrbType lands at 30 and AddressType at 31. The record ends
// exactly at 32 with no tail padding.
static_assert(sizeof(STORAGE_ADAPTER_DESCRIPTOR) == 32);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, MaximumTransferLength) == 8);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, MaximumPhysicalPages) == 12);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, AlignmentMask) == 16);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, BusType) == 24);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, BusMajorVersion) == 26);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, SrbType) == 30);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, AddressType) == 31);

// ---- Protocol-specific queries and commands (NVMe through the inbox driver)
typedef enum _STORAGE_PROTOCOL_TYPE {
  ProtocolTypeUnknown = 0x00,
  ProtocolTypeScsi = 0x01,
  ProtocolTypeAta = 0x02,
  ProtocolTypeNvme = 0x03,
  ProtocolTypeSd = 0x04,
  ProtocolTypeUfs = 0x05,
  ProtocolTypeProprietary = 0x7E,
  ProtocolTypeMaxReserved = 0x7F,
} STORAGE_PROTOCOL_TYPE,
    *PSTORAGE_PROTOCOL_TYPE;

typedef enum _STORAGE_PROTOCOL_NVME_DATA_TYPE {
  NVMeDataTypeUnknown = 0,
  NVMeDataTypeIdentify = 1,
  NVMeDataTypeLogPage = 2,
  NVMeDataTypeFeature = 3,
} STORAGE_PROTOCOL_NVME_DATA_TYPE,
    *PSTORAGE_PROTOCOL_NVME_DATA_TYPE;

// The offset is counted from this record's own start, not from the start of any buffer that
// contains it. Inside the protocol data descriptor this record begins at byte 8, so
// ProtocolDataOffset 40 puts the data at byte 48, right after the 48-byte descriptor.
typedef struct _STORAGE_PROTOCOL_SPECIFIC_DATA {
  STORAGE_PROTOCOL_TYPE ProtocolType;
  // This is a plain DWORD rather than an enum. For NVMe it holds a STORAGE_PROTOCOL_NVME_DATA_TYPE
  // value.
  DWORD DataType;
  DWORD ProtocolDataRequestValue;
  DWORD ProtocolDataRequestSubValue;
  DWORD ProtocolDataOffset;  // from the start of this record
  DWORD ProtocolDataLength;
  DWORD FixedProtocolReturnData;
  DWORD ProtocolDataRequestSubValue2;
  DWORD ProtocolDataRequestSubValue3;
  DWORD ProtocolDataRequestSubValue4;
} STORAGE_PROTOCOL_SPECIFIC_DATA, *PSTORAGE_PROTOCOL_SPECIFIC_DATA;
static_assert(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == 40);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue) == 8);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue) == 12);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset) == 16);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataLength) == 20);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData) == 24);

typedef struct _STORAGE_PROTOCOL_DATA_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  STORAGE_PROTOCOL_SPECIFIC_DATA ProtocolSpecificData;
} STORAGE_PROTOCOL_DATA_DESCRIPTOR, *PSTORAGE_PROTOCOL_DATA_DESCRIPTOR;
// 8 header bytes plus the 40-byte record, with no padding.
static_assert(sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) == 48);
static_assert(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) == 8);

#define STORAGE_PROTOCOL_STRUCTURE_VERSION 0x1
// The top bit, bit 31, of the Flags field.
#define STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST 0x80000000u
// An NVMe command is 64 bytes, so CommandLength holds 0x40 and the command runs 63 bytes past the
// declared Command byte.
#define STORAGE_PROTOCOL_COMMAND_LENGTH_NVME 0x40
#define STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND 0x01
#define STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND 0x02

// Codes for ReturnStatus. They run consecutively from 0 to 7, and NOT_SUPPORTED stands apart at
// 0xFF.
#define STORAGE_PROTOCOL_STATUS_PENDING 0x0
#define STORAGE_PROTOCOL_STATUS_SUCCESS 0x1
#define STORAGE_PROTOCOL_STATUS_ERROR 0x2
#define STORAGE_PROTOCOL_STATUS_INVALID_REQUEST 0x3
#define STORAGE_PROTOCOL_STATUS_NO_DEVICE 0x4
#define STORAGE_PROTOCOL_STATUS_BUSY 0x5
#define STORAGE_PROTOCOL_STATUS_DATA_OVERRUN 0x6
#define STORAGE_PROTOCOL_STATUS_INSUFFICIENT_RESOURCES 0x7
#define STORAGE_PROTOCOL_STATUS_NOT_SUPPORTED 0xFF

// Because every buffer is located by an offset from this record's start, the header, the command,
// the error info and both data buffers share one allocation.
typedef struct _STORAGE_PROTOCOL_COMMAND {
  DWORD Version;  // STORAGE_PROTOCOL_STRUCTURE_VERSION
  DWORD Length;   // sizeof(STORAGE_PROTOCOL_COMMAND)
  STORAGE_PROTOCOL_TYPE ProtocolType;
  DWORD Flags;
  DWORD ReturnStatus;
  DWORD ErrorCode;
  DWORD CommandLength;
  DWORD ErrorInfoLength;
  DWORD DataToDeviceTransferLength;
  DWORD DataFromDeviceTransferLength;
  DWORD TimeOutValue;
  DWORD ErrorInfoOffset;  // offsets from the start of this record
  DWORD DataToDeviceBufferOffset;
  DWORD DataFromDeviceBufferOffset;
  DWORD CommandSpecific;
  DWORD Reserved0;
  DWORD FixedProtocolReturnData;
  DWORD Reserved1[3];
  BYTE Command[1];
} STORAGE_PROTOCOL_COMMAND, *PSTORAGE_PROTOCOL_COMMAND;
// sizeof is 84 because the declared Command byte at 80 pads out to a 4-byte boundary. The real
// command reaches 80 + CommandLength, so a 64-byte NVMe command ends at 144, and a buffer placed
// right after it gets offset 144.
static_assert(sizeof(STORAGE_PROTOCOL_COMMAND) == 84);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ProtocolType) == 8);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, Flags) == 12);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ReturnStatus) == 16);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ErrorCode) == 20);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, CommandLength) == 24);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ErrorInfoLength) == 28);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataToDeviceTransferLength) == 32);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataFromDeviceTransferLength) == 36);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, TimeOutValue) == 40);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, ErrorInfoOffset) == 44);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataToDeviceBufferOffset) == 48);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, DataFromDeviceBufferOffset) == 52);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, CommandSpecific) == 56);
// Reserved0 fills bytes 60 to 63 between CommandSpecific and FixedProtocolReturnData. Reserved1
// fills 68 to 79, up to Command.
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, FixedProtocolReturnData) == 64);
static_assert(offsetof(STORAGE_PROTOCOL_COMMAND, Command) == 80);

#include "ntdddisk.h"
