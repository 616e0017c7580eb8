/* The kernel surface a driver module of ours is built against: device
 * objects and symbolic links, I/O requests with buffered I/O, mapping of
 * physical memory, HAL bus-data access and the debugger print. The platform's
 * driver host defines every routine declared here and resolves them when it
 * loads a module; a module imports nothing else. Plain C, so that a module can
 * be built freestanding for either pointer width. */
#ifndef FLASHWRIGHT_DDK_NTDDK_H
#define FLASHWRIGHT_DDK_NTDDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define DDK_API __attribute__((visibility("default")))
#else
#define DDK_API
#endif

typedef unsigned char UCHAR;
typedef unsigned char BOOLEAN;
typedef char CCHAR;
typedef char CHAR;
typedef unsigned short USHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef wchar_t WCHAR;
typedef void VOID;
typedef void* PVOID;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef const char* PCSTR;
typedef LONG NTSTATUS;
typedef ULONG DEVICE_TYPE;

#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022L)
#define STATUS_OBJECT_NAME_COLLISION ((NTSTATUS)0xC0000035L)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009AL)
#define STATUS_INVALID_VARIANT ((NTSTATUS)0xC0000232L)
#define NT_SUCCESS(status) (((NTSTATUS)(status)) >= 0)

#define FILE_DEVICE_UNKNOWN 0x00000022
#define METHOD_BUFFERED 0
#define FILE_ANY_ACCESS 0
#define CTL_CODE(type, function, method, access) \
  (((type) << 16) | ((access) << 14) | ((function) << 2) | (method))

#define DO_BUFFERED_IO 0x00000004
#define DO_EXCLUSIVE 0x00000008
#define DO_DEVICE_INITIALIZING 0x00000080

#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_READ 0x03
#define IRP_MJ_WRITE 0x04
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_MAXIMUM_FUNCTION 0x1b

#define IO_NO_INCREMENT 0

typedef struct _UNICODE_STRING {
  USHORT Length; /* bytes, without a terminator */
  USHORT MaximumLength;
  PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;

typedef union _PHYSICAL_ADDRESS {
  struct {
    ULONG LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} PHYSICAL_ADDRESS;

typedef enum _MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1 } MEMORY_CACHING_TYPE;

typedef enum _BUS_DATA_TYPE { PCIConfiguration = 4 } BUS_DATA_TYPE;

/* The HAL's slot of a PCI function: device in bits 0-4, function in bits 5-7. */
typedef struct _PCI_SLOT_NUMBER {
  union {
    struct {
      ULONG DeviceNumber : 5;
      ULONG FunctionNumber : 3;
      ULONG Reserved : 24;
    } bits;
    ULONG AsULONG;
  } u;
} PCI_SLOT_NUMBER;

typedef struct _IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
} IO_STATUS_BLOCK;

struct _DRIVER_OBJECT;
struct _DEVICE_OBJECT;
struct _IRP;

typedef NTSTATUS DRIVER_DISPATCH(struct _DEVICE_OBJECT* DeviceObject, struct _IRP* Irp);
typedef VOID DRIVER_UNLOAD(struct _DRIVER_OBJECT* DriverObject);
typedef NTSTATUS DRIVER_INITIALIZE(struct _DRIVER_OBJECT* DriverObject,
                                   PUNICODE_STRING RegistryPath);

typedef struct _DEVICE_OBJECT {
  struct _DRIVER_OBJECT* DriverObject;
  struct _DEVICE_OBJECT* NextDevice;
  ULONG Flags;
  ULONG Characteristics;
  DEVICE_TYPE DeviceType;
  PVOID DeviceExtension;
} DEVICE_OBJECT, *PDEVICE_OBJECT;

typedef struct _DRIVER_OBJECT {
  PDEVICE_OBJECT DeviceObject; /* the driver's devices, newest first */
  UNICODE_STRING DriverName;
  DRIVER_UNLOAD* DriverUnload;
  DRIVER_DISPATCH* MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
} DRIVER_OBJECT, *PDRIVER_OBJECT;

typedef struct _IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  union {
    struct {
      ULONG Length;
      LONGLONG ByteOffset;
    } Read;
    struct {
      ULONG Length;
      LONGLONG ByteOffset;
    } Write;
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
  } Parameters;
  PDEVICE_OBJECT DeviceObject;
} IO_STACK_LOCATION, *PIO_STACK_LOCATION;

typedef struct _IRP {
  IO_STATUS_BLOCK IoStatus;
  union {
    PVOID SystemBuffer; /* buffered I/O: input in, output out */
  } AssociatedIrp;
  /* Whether the requestor may act as an administrator (an elevated process). */
  BOOLEAN RequestorIsAdministrator;
  PIO_STACK_LOCATION CurrentStackLocation;
} IRP, *PIRP;

static inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP Irp) {
  return Irp->CurrentStackLocation;
}

DDK_API VOID RtlInitUnicodeString(PUNICODE_STRING Destination, PCWSTR Source);

DDK_API NTSTATUS IoCreateDevice(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize,
                                PUNICODE_STRING DeviceName, DEVICE_TYPE DeviceType,
                                ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                                PDEVICE_OBJECT* DeviceObject);
DDK_API VOID IoDeleteDevice(PDEVICE_OBJECT DeviceObject);
DDK_API NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName, PUNICODE_STRING DeviceName);
DDK_API NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName);
DDK_API VOID IoCompleteRequest(PIRP Irp, CCHAR PriorityBoost);

DDK_API PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes,
                           MEMORY_CACHING_TYPE CacheType);
DDK_API VOID MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes);

DDK_API ULONG HalGetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                                    PVOID Buffer, ULONG Offset, ULONG Length);
DDK_API ULONG HalSetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber,
                                    PVOID Buffer, ULONG Offset, ULONG Length);

DDK_API ULONG DbgPrint(PCSTR Format, ...);

#ifdef __cplusplus
}
#endif

#endif /* FLASHWRIGHT_DDK_NTDDK_H */
