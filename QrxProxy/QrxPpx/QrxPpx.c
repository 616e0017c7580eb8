/* QrxPpx: the proxy driver. It has no hardware of its own: one exclusive
 * device answers six I/O control requests that read and write PCI
 * configuration space (through the ECAM window or the HAL) and physical
 * memory on behalf of the device library. */
#include <ntddk.h>
#include "qrxppx_ioctl.h"

/* Gives the symbol default visibility, so DriverEntry stays exported even when the build hides
   symbols by default. */
#define QRXPPX_EXPORT __attribute__((visibility("default")))

/* Lives in the device object's extension. The names are kept so that unload can delete the
   symbolic link the device is reached by. */
typedef struct DEVICE_EXTENSION {
  PDEVICE_OBJECT pDevice;
  UNICODE_STRING ustrDeviceName;
  UNICODE_STRING ustrSymLinkName;
} DEVICE_EXTENSION, *PDEVICE_EXTENSION;

/* These are the limits of a PCI function address: bus 0-255, device 0-31, function 0-7. */
#define MAX_BUS 255
#define MAX_DEVICE 31
#define MAX_FUNCTION 7

static DRIVER_UNLOAD QrxPpxUnload;
static DRIVER_DISPATCH QrxPpxDispatchRoutine;
static DRIVER_DISPATCH QrxPpxRead;
static DRIVER_DISPATCH QrxPpxDeviceIOControl;

/* Copies one byte at a time through volatile pointers, so each access to mapped memory is a single
   byte read or write, done in order and never merged or widened. */
static void CopyBytes(volatile UCHAR* to, const volatile UCHAR* from, ULONG length) {
  for (ULONG i = 0; i < length; ++i) to[i] = from[i];
}

static NTSTATUS CreateDevice(PDRIVER_OBJECT pDriverObject) {
  UNICODE_STRING devName;
  UNICODE_STRING symLinkName;
  PDEVICE_OBJECT pDevObj;
  RtlInitUnicodeString(&devName, L"\\Device\\QrxPpxDevice");
  /* The extension is allocated along with the device, and the exclusive flag allows only one open
     handle at a time. */
  NTSTATUS status = IoCreateDevice(pDriverObject, sizeof(DEVICE_EXTENSION), &devName,
                                   FILE_DEVICE_UNKNOWN, 0, 1, &pDevObj);
  if (!NT_SUCCESS(status)) return status;
  /* With buffered I/O, input and output share one system buffer, which is why the control handler
     copies its request out before answering. */
  pDevObj->Flags |= DO_BUFFERED_IO;
  PDEVICE_EXTENSION pDevExt = (PDEVICE_EXTENSION)pDevObj->DeviceExtension;
  pDevExt->pDevice = pDevObj;
  pDevExt->ustrDeviceName = devName;
  RtlInitUnicodeString(&symLinkName, L"\\??\\QrxPpx");
  pDevExt->ustrSymLinkName = symLinkName;
  status = IoCreateSymbolicLink(&symLinkName, &devName);
  if (!NT_SUCCESS(status)) {
    /* Without the link the device cannot be reached, so it is deleted and the error is returned,
       which fails the load. */
    IoDeleteDevice(pDevObj);
    return status;
  }
  return STATUS_SUCCESS;
}

QRXPPX_EXPORT NTSTATUS DriverEntry(PDRIVER_OBJECT pDriverObject, PUNICODE_STRING pRegistryPath) {
  (void)pRegistryPath;
  DbgPrint("Enter DriverEntry\n");
  pDriverObject->DriverUnload = QrxPpxUnload;
  pDriverObject->MajorFunction[IRP_MJ_CREATE] = QrxPpxDispatchRoutine;
  pDriverObject->MajorFunction[IRP_MJ_CLOSE] = QrxPpxDispatchRoutine;
  /* Writes go to the routine that does nothing, while reads have their own handler. */
  pDriverObject->MajorFunction[IRP_MJ_WRITE] = QrxPpxDispatchRoutine;
  pDriverObject->MajorFunction[IRP_MJ_READ] = QrxPpxRead;
  pDriverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = QrxPpxDeviceIOControl;
  /* The driver's load result is the status of device creation. */
  NTSTATUS status = CreateDevice(pDriverObject);
  DbgPrint("DriverEntry end\n");
  return status;
}

static VOID QrxPpxUnload(PDRIVER_OBJECT pDriverObject) {
  DbgPrint("Enter QrxPpxUnload\n");
  PDEVICE_OBJECT pNextObj = pDriverObject->DeviceObject;
  while (pNextObj != NULL) {
    PDEVICE_EXTENSION pDevExt = (PDEVICE_EXTENSION)pNextObj->DeviceExtension;
    /* The next device is read before the current one is deleted. */
    PDEVICE_OBJECT next = pNextObj->NextDevice;
    IoDeleteSymbolicLink(&pDevExt->ustrSymLinkName);
    IoDeleteDevice(pDevExt->pDevice);
    pNextObj = next;
  }
}

/* Opening, closing and writing succeed and do nothing; the device opens only
 * for a requestor with administrator rights, since it reaches all of
 * physical memory. */
static NTSTATUS QrxPpxDispatchRoutine(PDEVICE_OBJECT pDevObj, PIRP pIrp) {
  (void)pDevObj;
  DbgPrint("Enter QrxPpxDispatchRoutine\n");
  NTSTATUS status = STATUS_SUCCESS;
  if (IoGetCurrentIrpStackLocation(pIrp)->MajorFunction == IRP_MJ_CREATE &&
      !pIrp->RequestorIsAdministrator) {
    status = STATUS_ACCESS_DENIED;
  }
  pIrp->IoStatus.Status = status;
  pIrp->IoStatus.Information = 0;
  IoCompleteRequest(pIrp, IO_NO_INCREMENT);
  DbgPrint("Leave QrxPpxDispatchRoutine\n");
  return status;
}

static NTSTATUS QrxPpxRead(PDEVICE_OBJECT pDevObj, PIRP pIrp) {
  (void)pDevObj;
  DbgPrint("Enter QrxPpxRead\n");
  ULONG ulReadLength = IoGetCurrentIrpStackLocation(pIrp)->Parameters.Read.Length;
  volatile UCHAR* buffer = (volatile UCHAR*)pIrp->AssociatedIrp.SystemBuffer;
  /* Fills the whole requested length with a fixed byte and reports all of it transferred; no
     device data is read. */
  for (ULONG i = 0; i < ulReadLength; ++i) buffer[i] = 0xAA;
  pIrp->IoStatus.Status = STATUS_SUCCESS;
  pIrp->IoStatus.Information = ulReadLength;
  IoCompleteRequest(pIrp, IO_NO_INCREMENT);
  DbgPrint("Leave QrxPpxRead\n");
  return STATUS_SUCCESS;
}

static void TraceFunction(const ProxyIoRequest* inputBuffer) {
  DbgPrint("inputBuffer->busNum: %i\n", inputBuffer->busNum);
  DbgPrint("inputBuffer->devNum: %i\n", inputBuffer->devNum);
  DbgPrint("inputBuffer->funNum: %i\n", inputBuffer->funNum);
  DbgPrint("inputBuffer->addOffset: %i\n", inputBuffer->addOffset);
}

/* Checks each field against the PCI limits and rejects negatives, so bus 256 or device 32 fails. */
static int FunctionInRange(const ProxyIoRequest* r) {
  return r->busNum >= 0 && r->busNum <= MAX_BUS && r->devNum >= 0 && r->devNum <= MAX_DEVICE &&
         r->funNum >= 0 && r->funNum <= MAX_FUNCTION;
}

/* Whether [addOffset, addOffset + length) lies inside a space of `size` bytes. */
static int RangeInSpace(const ProxyIoRequest* r, ULONG length, ULONG size) {
  /* Comparing the offset with size - length only after checking length <= size avoids overflow.
     With size 4096 and length 4, offsets 0 to 4092 pass and 4093 is refused; a zero length never
     passes. */
  return r->addOffset >= 0 && length >= 1 && length <= size && (ULONG)r->addOffset <= size - length;
}

static ULONGLONG EcamAddress(const ProxyIoRequest* r) {
  /* ECAM places the bus at bit 20, the device at bit 15 and the function at bit 12, all added to
     bar. Bus 1, device 2, function 3, offset 0x10 gives bar + 0x100000 + 0x10000 + 0x3000 + 0x10 =
     bar + 0x113010. Each shifted field is widened through a signed 32-bit value; within the
     FunctionInRange limits the largest, 255 << 20, stays positive. */
  return r->bar + (ULONGLONG)(LONGLONG)(LONG)(r->busNum << 20) +
         (ULONGLONG)(LONGLONG)(LONG)(r->devNum << 15) +
         (ULONGLONG)(LONGLONG)(LONG)(r->funNum << 12) + (ULONGLONG)(LONGLONG)r->addOffset;
}

static ULONG SlotOf(const ProxyIoRequest* r) {
  PCI_SLOT_NUMBER slot;
  /* Zeroing the whole union clears the reserved bits before the device and function are set; the
     bus is passed separately. */
  slot.u.AsULONG = 0;
  slot.u.bits.DeviceNumber = (ULONG)r->devNum & 0x1F;
  slot.u.bits.FunctionNumber = (ULONG)r->funNum & 0x7;
  return slot.u.AsULONG;
}

/* Copies `length` bytes of physical memory at `address` into `to`. */
static NTSTATUS ReadMapped(ULONGLONG address, UCHAR* to, ULONG length, ULONG_PTR* information) {
  PHYSICAL_ADDRESS phy;
  phy.QuadPart = (LONGLONG)address;
  /* Maps only length bytes, uncached, for the span of one copy. A failed mapping returns failure
     with information still 0. */
  PVOID mapped = MmMapIoSpace(phy, length, MmNonCached);
  DbgPrint("mappedAddress: 0x%X\n", (ULONG)(ULONG_PTR)mapped);
  if (mapped == NULL) return STATUS_UNSUCCESSFUL;
  CopyBytes(to, (const volatile UCHAR*)mapped, length);
  *information = length;
  /* The unmap must use the same length as the mapping. */
  MmUnmapIoSpace(mapped, length);
  return STATUS_SUCCESS;
}

static NTSTATUS WriteMappedByte(ULONGLONG address, UCHAR data, ULONG_PTR* information) {
  PHYSICAL_ADDRESS phy;
  phy.QuadPart = (LONGLONG)address;
  /* Only the single target byte is mapped. */
  PVOID mapped = MmMapIoSpace(phy, 1, MmNonCached);
  DbgPrint("mappedAddress: 0x%X\n", (ULONG)(ULONG_PTR)mapped);
  if (mapped == NULL) return STATUS_UNSUCCESSFUL;
  *(volatile UCHAR*)mapped = data;
  *information = 1;
  MmUnmapIoSpace(mapped, 1);
  return STATUS_SUCCESS;
}

/* Every request names a function and a range that exist; anything else is
 * refused before memory is mapped or the HAL is called. */
static NTSTATUS Dispatch(ULONG code, const ProxyIoRequest* in, ULONG cbin, ULONG cbout,
                         UCHAR* buffer, ULONG_PTR* information) {
  /* Write codes need the larger write record and read codes need the read record, and each case
     checks cbin against this size. */
  const int isWrite = code == IOCTL_SETPCIECONSPACE || code == IOCTL_SETPCIECONSPACE_XP ||
                      code == IOCTL_SETHWDATA_ONEBYTE;
  const ULONG needed = isWrite ? QRXPPX_WRITE_INPUT_SIZE : QRXPPX_READ_INPUT_SIZE;
  switch (code) {
    case IOCTL_GETPCIECONSPACE: {
      DbgPrint("IOCTL_GETPCIECONSPACE\n");
      if (cbin < needed) return STATUS_INVALID_PARAMETER;
      DbgPrint("inputBuffer->bar: 0x%08X\n", (ULONG)in->bar);
      TraceFunction(in);
      /* The reply length doubles as the read length, so cbout bytes from the offset must fit
         inside the ECAM space. */
      if (!FunctionInRange(in) || !RangeInSpace(in, cbout, QRXPPX_ECAM_SPACE_SIZE))
        return STATUS_INVALID_PARAMETER;
      const ULONGLONG phyAdd = EcamAddress(in);
      DbgPrint("phyAdd:  0x%X\n", (ULONG)phyAdd);
      return ReadMapped(phyAdd, buffer, cbout, information);
    }
    case IOCTL_GETPCIECONSPACE_XP: {
      DbgPrint("IOCTL_GETPCIECONSPACE_XP\n");
      if (cbin < needed) return STATUS_INVALID_PARAMETER;
      TraceFunction(in);
      if (!FunctionInRange(in) || !RangeInSpace(in, cbout, QRXPPX_HAL_SPACE_SIZE))
        return STATUS_INVALID_PARAMETER;
      /* The HAL reports how many bytes it copied. Anything short of cbout fails, while information
         still reports the partial count. */
      const ULONG got = HalGetBusDataByOffset(PCIConfiguration, (ULONG)in->busNum, SlotOf(in),
                                              buffer, (ULONG)in->addOffset, cbout);
      *information = got;
      return got == cbout ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    case IOCTL_SETPCIECONSPACE: {
      DbgPrint("IOCTL_SETPCIECONSPACE\n");
      if (cbin < needed) return STATUS_INVALID_PARAMETER;
      DbgPrint("inputBuffer->bar: 0x%X\n", (ULONG)in->bar);
      TraceFunction(in);
      DbgPrint("inputBuffer->data: 0x%02X\n", in->data);
      if (!FunctionInRange(in) || !RangeInSpace(in, 1, QRXPPX_ECAM_SPACE_SIZE))
        return STATUS_INVALID_PARAMETER;
      const ULONGLONG phyAdd = EcamAddress(in);
      DbgPrint("phyAdd: 0x%X\n", (ULONG)phyAdd);
      return WriteMappedByte(phyAdd, in->data, information);
    }
    case IOCTL_SETPCIECONSPACE_XP: {
      DbgPrint("IOCTL_SETPCIECONSPACE_XP\n");
      if (cbin < needed) return STATUS_INVALID_PARAMETER;
      TraceFunction(in);
      DbgPrint("inputBuffer->data: 0x%02X\n", in->data);
      if (!FunctionInRange(in) || !RangeInSpace(in, 1, QRXPPX_HAL_SPACE_SIZE))
        return STATUS_INVALID_PARAMETER;
      /* The data byte is copied to a local so that a writable buffer can be passed to the HAL. */
      UCHAR data = in->data;
      const ULONG put = HalSetBusDataByOffset(PCIConfiguration, (ULONG)in->busNum, SlotOf(in),
                                              &data, (ULONG)in->addOffset, 1);
      *information = put;
      return put == 1 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    case IOCTL_GETHWDATA: {
      DbgPrint("IOCTL_GETHWDATA\n");
      /* Physical reads take bar as the address itself, with no function or range check; only an
         empty reply is refused. */
      if (cbin < needed || cbout == 0) return STATUS_INVALID_PARAMETER;
      DbgPrint("inputBuffer->bar: 0x%08X\n", (ULONG)in->bar);
      TraceFunction(in);
      DbgPrint("phyAdd:  0x%X\n", (ULONG)in->bar);
      return ReadMapped(in->bar, buffer, cbout, information);
    }
    case IOCTL_SETHWDATA_ONEBYTE: {
      DbgPrint("IOCTL_SETHWDATA_ONEBYTE\n");
      if (cbin < needed) return STATUS_INVALID_PARAMETER;
      DbgPrint("inputBuffer->bar: 0x%X\n", (ULONG)in->bar);
      TraceFunction(in);
      DbgPrint("inputBuffer->data: 0x%02X\n", in->data);
      DbgPrint("phyAdd: 0x%X\n", (ULONG)in->bar);
      /* bar is the physical address of the single byte that is written. */
      return WriteMappedByte(in->bar, in->data, information);
    }
    /* Any other control code fails with STATUS_INVALID_VARIANT. */
    default: return STATUS_INVALID_VARIANT;
  }
}

static NTSTATUS QrxPpxDeviceIOControl(PDEVICE_OBJECT pDevObj, PIRP pIrp) {
  (void)pDevObj;
  DbgPrint("Enter QrxPpxDeviceIOControl\n");
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(pIrp);
  const ULONG cbin = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG cbout = stack->Parameters.DeviceIoControl.OutputBufferLength;
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  DbgPrint("cbin: %u", cbin);
  DbgPrint("cbout :%u", cbout);
  ULONG_PTR info = 0;
  UCHAR* buffer = (UCHAR*)pIrp->AssociatedIrp.SystemBuffer;
  /* The record is copied out first: the reply overwrites the same buffer. */
  ProxyIoRequest request;
  volatile UCHAR* record = (volatile UCHAR*)&request;
  /* Zeroing first means a short input leaves the remaining fields zero, and Dispatch still refuses
     a record shorter than its code needs. */
  for (ULONG i = 0; i < sizeof request; ++i) record[i] = 0;
  CopyBytes(record, buffer, cbin < sizeof request ? cbin : sizeof request);
  const NTSTATUS status = Dispatch(code, &request, cbin, cbout, buffer, &info);
  pIrp->IoStatus.Status = status;
  /* info is set only by a successful mapping or by the HAL, so failures report no bytes except the
     HAL's partial count. */
  pIrp->IoStatus.Information = info;
  IoCompleteRequest(pIrp, IO_NO_INCREMENT);
  DbgPrint("Leave QrxPpxDeviceIOControl\n");
  return status;
}
