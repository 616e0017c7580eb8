// The NVMe submission entry and completion entry as the host side sees them
// in the Windows pass-through records (the OFA miniport, Intel RST and the
// inbox driver's protocol command all carry these 64 and 16 bytes). The
// simulated controllers use their own standard definitions, so the two are
// written independently and checked against each other by the route tests.
#pragma once

#include <cstddef>
#include <type_traits>

#include "win/types.h"

// Command dword 0: opcode, fused-operation bits, PRP/SGL selection, command id.
typedef union {
  struct {
    ULONG OPC : 8;
    ULONG FUSE : 2;
    ULONG Reserved0 : 5;
    ULONG PSDT : 1;
    ULONG CID : 16;
  };
  ULONG AsUlong;
} NVME_COMMAND_DWORD0;

typedef struct {
  ULONG CDW10;
  ULONG CDW11;
  ULONG CDW12;
  ULONG CDW13;
  ULONG CDW14;
  ULONG CDW15;
} NVME_COMMAND_GENERAL;

// The 64-byte submission queue entry.
typedef struct {
  NVME_COMMAND_DWORD0 CDW0;
  ULONG NSID;
  ULONG Reserved0[2];  // bytes 8-15
  ULONGLONG MPTR;
  ULONGLONG PRP1;
  ULONGLONG PRP2;
  union {
    NVME_COMMAND_GENERAL GENERAL;
    ULONG AsUlong[6];
  } u;
} NVME_COMMAND, *PNVME_COMMAND;

// Status field of completion dword 3 (bits 31:16 of the dword).
typedef union {
  struct {
    USHORT P : 1;    // phase tag
    USHORT SC : 8;   // status code
    USHORT SCT : 3;  // status code type
    USHORT Reserved : 2;
    USHORT M : 1;    // more
    USHORT DNR : 1;  // do not retry
  };
  USHORT AsUshort;
} NVME_COMMAND_STATUS;

// The 16-byte completion queue entry.
typedef struct {
  ULONG DW0;
  ULONG DW1;
  union {
    struct {
      USHORT SQHD;
      USHORT SQID;
    };
    ULONG AsUlong;
  } DW2;
  union {
    struct {
      USHORT CID;
      NVME_COMMAND_STATUS Status;
    };
    ULONG AsUlong;
  } DW3;
} NVME_COMPLETION_ENTRY, *PNVME_COMPLETION_ENTRY;

// Admin opcodes the host sends.
#define NVME_ADMIN_COMMAND_GET_LOG_PAGE 0x02
#define NVME_ADMIN_COMMAND_IDENTIFY 0x06
#define NVME_ADMIN_COMMAND_SET_FEATURES 0x09
#define NVME_ADMIN_COMMAND_GET_FEATURES 0x0A
#define NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE 0x10
#define NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD 0x11
#define NVME_ADMIN_COMMAND_DEVICE_SELF_TEST 0x14
#define NVME_ADMIN_COMMAND_FORMAT_NVM 0x80
#define NVME_ADMIN_COMMAND_SANITIZE 0x84

// NVM (I/O queue) opcodes the host sends.
#define NVME_NVM_COMMAND_FLUSH 0x00
#define NVME_NVM_COMMAND_WRITE 0x01
#define NVME_NVM_COMMAND_READ 0x02
#define NVME_NVM_COMMAND_WRITE_UNCORRECTABLE 0x04
#define NVME_NVM_COMMAND_COMPARE 0x05
#define NVME_NVM_COMMAND_DATASET_MANAGEMENT 0x09

// Status code types and the codes the host tests.
#define NVME_STATUS_TYPE_GENERIC_COMMAND 0
#define NVME_STATUS_TYPE_COMMAND_SPECIFIC 1
#define NVME_STATUS_TYPE_MEDIA_ERROR 2
#define NVME_STATUS_SUCCESS_COMPLETION 0x00
#define NVME_STATUS_INVALID_COMMAND_OPCODE 0x01
#define NVME_STATUS_INVALID_FIELD_IN_COMMAND 0x02
#define NVME_STATUS_INVALID_FIRMWARE_SLOT 0x06
#define NVME_STATUS_INVALID_FIRMWARE_IMAGE 0x07
#define NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_CONVENTIONAL_RESET 0x0B
#define NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_NVM_SUBSYSTEM_RESET 0x10

// Every offset the routes read or write, in one list.
static_assert(std::is_standard_layout_v<NVME_COMMAND>);
static_assert(sizeof(NVME_COMMAND_DWORD0) == 4);
static_assert(sizeof(NVME_COMMAND) == 64);
static_assert(offsetof(NVME_COMMAND, CDW0) == 0);
static_assert(offsetof(NVME_COMMAND, NSID) == 4);
static_assert(offsetof(NVME_COMMAND, Reserved0) == 8);
static_assert(offsetof(NVME_COMMAND, MPTR) == 16);
static_assert(offsetof(NVME_COMMAND, PRP1) == 24);
static_assert(offsetof(NVME_COMMAND, PRP2) == 32);
static_assert(offsetof(NVME_COMMAND, u.GENERAL.CDW10) == 40);
static_assert(offsetof(NVME_COMMAND, u.GENERAL.CDW11) == 44);
static_assert(offsetof(NVME_COMMAND, u.GENERAL.CDW12) == 48);
static_assert(offsetof(NVME_COMMAND, u.GENERAL.CDW13) == 52);
static_assert(offsetof(NVME_COMMAND, u.GENERAL.CDW14) == 56);
static_assert(offsetof(NVME_COMMAND, u.GENERAL.CDW15) == 60);
static_assert(std::is_standard_layout_v<NVME_COMPLETION_ENTRY>);
static_assert(sizeof(NVME_COMMAND_STATUS) == 2);
static_assert(sizeof(NVME_COMPLETION_ENTRY) == 16);
static_assert(offsetof(NVME_COMPLETION_ENTRY, DW0) == 0);
static_assert(offsetof(NVME_COMPLETION_ENTRY, DW1) == 4);
static_assert(offsetof(NVME_COMPLETION_ENTRY, DW2) == 8);
static_assert(offsetof(NVME_COMPLETION_ENTRY, DW3) == 12);
