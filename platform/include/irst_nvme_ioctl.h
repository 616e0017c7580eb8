// The Intel RST driver's NVMe requests on its SCSI adapter (\\.\ScsiN:):
// IOCTL_SCSI_MINIPORT with the signature "IntelNvm" (one NVMe command to the
// drive at a path id) and "IntelFw " (firmware information, download and
// activation through a FIRMWARE_REQUEST_BLOCK).
#pragma once

#include <cstddef>
#include <type_traits>

#include "ntddscsi.h"
#include "win/types.h"

#define IRST_NVME_SIGNATURE "IntelNvm"
#define IRST_FIRMWARE_SIGNATURE "IntelFw "
#define IRST_SIGNATURE_LENGTH 8
#define IOCTL_IRST_NVME_PASS_THROUGH 0xF0002808u
#define IOCTL_IRST_FIRMWARE 0xF0000040u
#define IRST_NVME_PASS_THROUGH_VERSION 1
#define IRST_NVME_DATA_OFFSET 164

// Where the request addresses its drive.
typedef struct _IRST_NVME_ADDRESS {
  UCHAR Version;
  UCHAR PathId;
  UCHAR TargetId;
  UCHAR Lun;
} IRST_NVME_ADDRESS;

typedef struct _IRST_NVME_PASS_THROUGH {
  SRB_IO_CONTROL Header;
  IRST_NVME_ADDRESS Address;
  ULONG Command[16];       // the 64-byte NVMe command (nvme.h NVME_COMMAND)
  ULONG Completion[4];     // the 16-byte completion entry
  ULONG Reserved0;         // offset 112
  ULONG DataBufferOffset;  // from the start of the request: 164
  ULONG DataBufferLength;
  ULONG Reserved1[10];  // offsets 124-163
} IRST_NVME_PASS_THROUGH, *PIRST_NVME_PASS_THROUGH;

// The firmware request: header, address, the request block, function data.
typedef struct _IRST_FIRMWARE_REQUEST {
  SRB_IO_CONTROL Header;
  IRST_NVME_ADDRESS Address;
  FIRMWARE_REQUEST_BLOCK Request;
} IRST_FIRMWARE_REQUEST, *PIRST_FIRMWARE_REQUEST;

static_assert(std::is_standard_layout_v<IRST_NVME_PASS_THROUGH>);
static_assert(sizeof(IRST_NVME_ADDRESS) == 4);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Header) == 0);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Address) == 28);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Address.Version) == 28);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Address.PathId) == 29);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Address.TargetId) == 30);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Address.Lun) == 31);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Command) == 32);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Completion) == 96);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Reserved0) == 112);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, DataBufferOffset) == 116);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, DataBufferLength) == 120);
static_assert(offsetof(IRST_NVME_PASS_THROUGH, Reserved1) == 124);
static_assert(sizeof(IRST_NVME_PASS_THROUGH) == IRST_NVME_DATA_OFFSET);

static_assert(std::is_standard_layout_v<IRST_FIRMWARE_REQUEST>);
static_assert(offsetof(IRST_FIRMWARE_REQUEST, Address) == 28);
static_assert(offsetof(IRST_FIRMWARE_REQUEST, Request) == 32);
static_assert(sizeof(IRST_FIRMWARE_REQUEST) == 56);  // function data follows at 56
