/* The proxy driver's requests: the I/O control codes and the input record,
 * shared by the driver (plain C, either pointer width) and its one user-mode
 * client, the device library's discovery/ProxyDriverClient. The header lives
 * with the driver; the client takes it through the driver's folder (the
 * target qrxppx_ioctl). */
#ifndef FLASHWRIGHT_QRXPPX_IOCTL_H
#define FLASHWRIGHT_QRXPPX_IOCTL_H

#include <stddef.h>
#include <stdint.h>

#define QRXPPX_DEVICE_TYPE 0x22u /* FILE_DEVICE_UNKNOWN */
#define QRXPPX_CODE(function) ((QRXPPX_DEVICE_TYPE << 16) | ((function) << 2))

#define IOCTL_GETPCIECONSPACE QRXPPX_CODE(0x800u)
#define IOCTL_GETPCIECONSPACE_XP QRXPPX_CODE(0x801u)
#define IOCTL_SETPCIECONSPACE QRXPPX_CODE(0x802u)
#define IOCTL_SETPCIECONSPACE_XP QRXPPX_CODE(0x803u)
#define IOCTL_GETHWDATA QRXPPX_CODE(0x804u)
#define IOCTL_SETHWDATA_ONEBYTE QRXPPX_CODE(0x805u)

/* The input of every request. Reads send the first 24 bytes (up to `data`),
 * writes all 32. */
typedef struct ProxyIoRequest {
  uint64_t bar; /* ECAM base (all ones: unknown) or, for memory, the address */
  int32_t busNum;
  int32_t devNum;
  int32_t funNum;
  int32_t addOffset;
  uint8_t data;
  uint8_t reserved25[7];
} ProxyIoRequest;

#define QRXPPX_READ_INPUT_SIZE 24u
#define QRXPPX_WRITE_INPUT_SIZE 32u
#define QRXPPX_NO_ECAM_BASE UINT64_MAX

/* The configuration space of one function through ECAM, and through the HAL. */
#define QRXPPX_ECAM_SPACE_SIZE 4096
#define QRXPPX_HAL_SPACE_SIZE 256

#ifdef __cplusplus
#define QRXPPX_STATIC_ASSERT static_assert
#else
#define QRXPPX_STATIC_ASSERT _Static_assert
#endif
QRXPPX_STATIC_ASSERT(sizeof(ProxyIoRequest) == 32, "ProxyIoRequest is 32 bytes");
QRXPPX_STATIC_ASSERT(offsetof(ProxyIoRequest, busNum) == 8, "busNum at 8");
QRXPPX_STATIC_ASSERT(offsetof(ProxyIoRequest, devNum) == 12, "devNum at 12");
QRXPPX_STATIC_ASSERT(offsetof(ProxyIoRequest, funNum) == 16, "funNum at 16");
QRXPPX_STATIC_ASSERT(offsetof(ProxyIoRequest, addOffset) == 20, "addOffset at 20");
QRXPPX_STATIC_ASSERT(offsetof(ProxyIoRequest, data) == QRXPPX_READ_INPUT_SIZE, "data at 24");
QRXPPX_STATIC_ASSERT(IOCTL_GETPCIECONSPACE == 0x222000u, "IOCTL_GETPCIECONSPACE");
QRXPPX_STATIC_ASSERT(IOCTL_GETPCIECONSPACE_XP == 0x222004u, "IOCTL_GETPCIECONSPACE_XP");
QRXPPX_STATIC_ASSERT(IOCTL_SETPCIECONSPACE == 0x222008u, "IOCTL_SETPCIECONSPACE");
QRXPPX_STATIC_ASSERT(IOCTL_SETPCIECONSPACE_XP == 0x22200Cu, "IOCTL_SETPCIECONSPACE_XP");
QRXPPX_STATIC_ASSERT(IOCTL_GETHWDATA == 0x222010u, "IOCTL_GETHWDATA");
QRXPPX_STATIC_ASSERT(IOCTL_SETHWDATA_ONEBYTE == 0x222014u, "IOCTL_SETHWDATA_ONEBYTE");

#endif /* FLASHWRIGHT_QRXPPX_IOCTL_H */
