// USB hub and host controller control codes and their records (byte-packed,
// as the hub driver lays them out). Name fields hold WCHARs of this build.
#pragma once

#include <cstddef>

#include "devioctl.h"
#include "usb_descriptors.h"
#include "usbiodef.h"
#include "win/types.h"

// CTL_CODE puts the device type in the high word and the function number shifted left by two;
// METHOD_BUFFERED and FILE_ANY_ACCESS add nothing, so function 258 gives 0x408 and the code
// 0x220408.
#define IOCTL_USB_GET_NODE_INFORMATION \
  CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_INFORMATION, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_USB_GET_NODE_CONNECTION_INFORMATION \
  CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_INFORMATION, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION                                 \
  CTL_CODE(FILE_DEVICE_USB, USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, METHOD_BUFFERED, \
           FILE_ANY_ACCESS)
#define IOCTL_USB_GET_NODE_CONNECTION_NAME \
  CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_NAME, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME                                 \
  CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, METHOD_BUFFERED, \
           FILE_ANY_ACCESS)
#define IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX                                 \
  CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_INFORMATION_EX, METHOD_BUFFERED, \
           FILE_ANY_ACCESS)
// Sent to a host controller; shares its value with IOCTL_USB_GET_NODE_INFORMATION.
#define IOCTL_USB_GET_ROOT_HUB_NAME \
  CTL_CODE(FILE_DEVICE_USB, HCD_GET_ROOT_HUB_NAME, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_GET_HCD_DRIVERKEY_NAME \
  CTL_CODE(FILE_DEVICE_USB, HCD_GET_DRIVERKEY_NAME, METHOD_BUFFERED, FILE_ANY_ACCESS)

// Each expected value traces CTL_CODE as above; for example 274 shifted left by two is 0x448.
static_assert(IOCTL_USB_GET_NODE_INFORMATION == 0x220408);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION == 0x22040C);
static_assert(IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION == 0x220410);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_NAME == 0x220414);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME == 0x220420);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX == 0x220448);
// The two codes are told apart by the device the handle opens, not by value.
static_assert(IOCTL_USB_GET_ROOT_HUB_NAME == 0x220408);
static_assert(IOCTL_GET_HCD_DRIVERKEY_NAME == 0x220424);

// Selects which member of USB_NODE_INFORMATION::u holds data.
typedef enum _USB_HUB_NODE { UsbHub, UsbMIParent } USB_HUB_NODE;

typedef enum _USB_CONNECTION_STATUS {
  NoDeviceConnected,
  DeviceConnected,
  DeviceFailedEnumeration,
  DeviceGeneralFailure,
  DeviceCausedOvercurrent,
  DeviceNotEnoughPower,
  DeviceNotEnoughBandwidth,
  DeviceHubNestedTooDeeply,
  DeviceInLegacyHub,
  DeviceEnumerating,
  DeviceReset,
} USB_CONNECTION_STATUS,
    *PUSB_CONNECTION_STATUS;

#pragma pack(push, 1)
typedef struct _USB_HUB_INFORMATION {
  USB_HUB_DESCRIPTOR HubDescriptor;
  BOOLEAN HubIsBusPowered;
} USB_HUB_INFORMATION, *PUSB_HUB_INFORMATION;

typedef struct _USB_MI_PARENT_INFORMATION {
  ULONG NumberOfInterfaces;
} USB_MI_PARENT_INFORMATION, *PUSB_MI_PARENT_INFORMATION;

typedef struct _USB_NODE_INFORMATION {
  USB_HUB_NODE NodeType;
  union {
    USB_HUB_INFORMATION HubInformation;
    USB_MI_PARENT_INFORMATION MiParentInformation;
  } u;
} USB_NODE_INFORMATION, *PUSB_NODE_INFORMATION;

typedef struct _USB_PIPE_INFO {
  USB_ENDPOINT_DESCRIPTOR EndpointDescriptor;
  ULONG ScheduleOffset;
} USB_PIPE_INFO, *PUSB_PIPE_INFO;

// PipeList has NumberOfOpenPipes entries after the fixed part.
typedef struct _USB_NODE_CONNECTION_INFORMATION {
  ULONG ConnectionIndex;  // 1-based port, set by the caller
  USB_DEVICE_DESCRIPTOR DeviceDescriptor;
  UCHAR CurrentConfigurationValue;
  // The plain record reports speed only as LowSpeed; the EX record gives the full USB_DEVICE_SPEED
  // at the same offset 23.
  BOOLEAN LowSpeed;
  BOOLEAN DeviceIsHub;
  // Packing puts this USHORT at offset 25 and the following ULONG at 27, both unaligned, as the
  // asserts below pin down.
  USHORT DeviceAddress;
  ULONG NumberOfOpenPipes;
  USB_CONNECTION_STATUS ConnectionStatus;
  // A zero-length array adds no size, so a caller allocates the fixed 35 bytes plus
  // NumberOfOpenPipes * 11.
  USB_PIPE_INFO PipeList[0];
} USB_NODE_CONNECTION_INFORMATION, *PUSB_NODE_CONNECTION_INFORMATION;

typedef struct _USB_NODE_CONNECTION_INFORMATION_EX {
  ULONG ConnectionIndex;
  USB_DEVICE_DESCRIPTOR DeviceDescriptor;
  UCHAR CurrentConfigurationValue;
  UCHAR Speed;  // USB_DEVICE_SPEED
  BOOLEAN DeviceIsHub;
  USHORT DeviceAddress;
  ULONG NumberOfOpenPipes;
  USB_CONNECTION_STATUS ConnectionStatus;
  USB_PIPE_INFO PipeList[0];
} USB_NODE_CONNECTION_INFORMATION_EX, *PUSB_NODE_CONNECTION_INFORMATION_EX;

// Data follows the fixed part (wLength bytes).
typedef struct _USB_DESCRIPTOR_REQUEST {
  ULONG ConnectionIndex;
  struct {
    UCHAR bmRequest;
    UCHAR bRequest;
    // Example: string descriptor 2 is (3 << 8) | 2 = 0x0302; for string descriptors wIndex carries
    // the language id.
    USHORT wValue;  // descriptor type << 8 | index
    USHORT wIndex;
    USHORT wLength;
  } SetupPacket;
  // The buffer is 12 + wLength bytes; the descriptor arrives here, after the 12-byte fixed part.
  UCHAR Data[0];
} USB_DESCRIPTOR_REQUEST, *PUSB_DESCRIPTOR_REQUEST;

// The three name records: ActualLength is the byte size of the whole record
// that holds the full name and its terminating zero.
typedef struct _USB_NODE_CONNECTION_NAME {
  ULONG ConnectionIndex;
  // Example with four-byte WCHARs: a three-letter name needs 8 + 4 * 4 = 24 bytes. A first call
  // with the bare record, 12 bytes here, returns this size to allocate for a second call.
  ULONG ActualLength;
  WCHAR NodeName[1];
} USB_NODE_CONNECTION_NAME, *PUSB_NODE_CONNECTION_NAME;

typedef struct _USB_NODE_CONNECTION_DRIVERKEY_NAME {
  ULONG ConnectionIndex;
  ULONG ActualLength;
  WCHAR DriverKeyName[1];
} USB_NODE_CONNECTION_DRIVERKEY_NAME, *PUSB_NODE_CONNECTION_DRIVERKEY_NAME;

typedef struct _USB_ROOT_HUB_NAME {
  ULONG ActualLength;
  // Same rule with a 4-byte header: a name of n characters needs 4 + (n + 1) * 4 bytes.
  WCHAR RootHubName[1];
} USB_ROOT_HUB_NAME, *PUSB_ROOT_HUB_NAME;
#pragma pack(pop)

static_assert(sizeof(USB_HUB_INFORMATION) == 72);
// The enum NodeType takes 4 bytes, and the union, sized by its 72-byte hub member, follows at 4.
static_assert(sizeof(USB_NODE_INFORMATION) == 76);
static_assert(offsetof(USB_NODE_INFORMATION, u) == 4);
// bNumberOfPorts is the third byte of the hub descriptor: 4 + 2 = 6.
static_assert(offsetof(USB_NODE_INFORMATION, u.HubInformation.HubDescriptor.bNumberOfPorts) == 6);
// A 7-byte endpoint descriptor plus the 4-byte ScheduleOffset.
static_assert(sizeof(USB_PIPE_INFO) == 11);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceDescriptor) == 4);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, CurrentConfigurationValue) == 22);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, LowSpeed) == 23);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceIsHub) == 24);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceAddress) == 25);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, NumberOfOpenPipes) == 27);
// 4 bytes of index, 18 of device descriptor, 3 UCHAR/BOOLEAN bytes, 2 of address and 4 of pipe
// count reach 31; the 4-byte status ends the fixed part at 35.
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION, ConnectionStatus) == 31);
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION) == 35);
// A buffer for up to 30 open pipes: 35 + 30 * 11 = 365 bytes.
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION) + 30 * sizeof(USB_PIPE_INFO) == 365);
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) == 35);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, Speed) == 23);
static_assert(sizeof(USB_DESCRIPTOR_REQUEST) == 12);
static_assert(offsetof(USB_DESCRIPTOR_REQUEST, SetupPacket.wLength) == 10);
static_assert(offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName) == 8);
static_assert(sizeof(USB_NODE_CONNECTION_DRIVERKEY_NAME) == 8 + sizeof(WCHAR));
static_assert(offsetof(USB_NODE_CONNECTION_NAME, NodeName) == 8);
static_assert(offsetof(USB_ROOT_HUB_NAME, RootHubName) == 4);
