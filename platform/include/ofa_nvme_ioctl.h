// The OFA NVMe miniport's pass-through request: IOCTL_SCSI_MINIPORT with the
// signature "NvmeMini" on the controller's storage-port handle.
#pragma once

#include <cstddef>
#include <type_traits>

#include "ntddscsi.h"
#include "win/types.h"

#define NVME_SIG_STR "NvmeMini"
#define NVME_SIG_STR_LEN 8
#define NVME_PASS_THROUGH_SRB_IO_CODE 0xE0002000u  // one NVMe command
#define NVME_RESET_DEVICE 0xE0002004u              // controller reset

// Direction field.
#define NVME_NO_DATA_TX 0
#define NVME_FROM_HOST_TO_DEV 1
#define NVME_FROM_DEV_TO_HOST 2
#define NVME_BI_DIRECTION 3

// Queue field.
#define NVME_ADMIN_QUEUE 0
#define NVME_IO_QUEUE 1

// ReturnCode values the miniport writes into the SRB_IO_CONTROL header.
#define NVME_IOCTL_SUCCESS 0x0
#define NVME_IOCTL_INTERNAL_ERROR 0x1
#define NVME_IOCTL_INVALID_IOCTL_CODE 0x2
#define NVME_IOCTL_INVALID_SIGNATURE 0x3
#define NVME_IOCTL_INSUFFICIENT_IN_BUFFER 0x4
#define NVME_IOCTL_INSUFFICIENT_OUT_BUFFER 0x5
#define NVME_IOCTL_UNSUPPORTED_ADMIN_CMD 0x6
#define NVME_IOCTL_UNSUPPORTED_NVM_CMD 0x7
#define NVME_IOCTL_UNSUPPORTED_OPERATION 0x8
#define NVME_IOCTL_INVALID_ADMIN_VENDOR_SPECIFIC_OPCODE 0x9
#define NVME_IOCTL_INVALID_NVM_VENDOR_SPECIFIC_OPCODE 0xA
#define NVME_IOCTL_ADMIN_VENDOR_SPECIFIC_NOT_SUPPORTED 0xB
#define NVME_IOCTL_NVM_VENDOR_SPECIFIC_NOT_SUPPORTED 0xC
#define NVME_IOCTL_INVALID_DIRECTION_SPECIFIED 0xD
#define NVME_IOCTL_INVALID_META_BUFFER_LENGTH 0xE
#define NVME_IOCTL_PRP_TRANSLATION_ERROR 0xF
#define NVME_IOCTL_INVALID_PATH_TARGET_ID 0x10

typedef struct _NVME_PASS_THROUGH_IOCTL {
  SRB_IO_CONTROL SrbIoCtrl;
  ULONG VendorSpecific[6];
  ULONG NVMeCmd[16];  // the 64-byte NVMe command (nvme.h NVME_COMMAND)
  ULONG CplEntry[4];  // the 16-byte completion entry (NVME_COMPLETION_ENTRY)
  ULONG Direction;
  ULONG QueueId;
  ULONG DataBufferLen;
  ULONG MetaDataLen;
  ULONG ReturnBufferLen;
  UCHAR DataBuffer[1];  // data follows the fixed part
} NVME_PASS_THROUGH_IOCTL, *PNVME_PASS_THROUGH_IOCTL;

// Where the data area starts.
#define NVME_PASS_THROUGH_DATA_OFFSET offsetof(NVME_PASS_THROUGH_IOCTL, DataBuffer)

static_assert(std::is_standard_layout_v<NVME_PASS_THROUGH_IOCTL>);
static_assert(sizeof(SRB_IO_CONTROL) == 28);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, SrbIoCtrl) == 0);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, VendorSpecific) == 28);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd) == 52);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry) == 116);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, Direction) == 132);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, QueueId) == 136);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, DataBufferLen) == 140);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, MetaDataLen) == 144);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, ReturnBufferLen) == 148);
static_assert(offsetof(NVME_PASS_THROUGH_IOCTL, DataBuffer) == 152);
static_assert(sizeof(NVME_PASS_THROUGH_IOCTL) == 156);  // the reset request's size
