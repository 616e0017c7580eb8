// GetAdaptersAddresses: the machine's network adapters as a linked list of
// IP_ADAPTER_ADDRESSES records in the caller's buffer (64-bit layout).
#pragma once

#include "platform/api.h"

#include <cstddef>

#include "guiddef.h"
#include "win/types.h"
#include "winerror.h"

// Values for the family argument of GetAdaptersAddresses. Per its declared contract, a family it
// does not know gives ERROR_INVALID_PARAMETER.
#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23

// Bit flags that are combined with OR into the flags argument.
#define GAA_FLAG_SKIP_UNICAST 0x0001
#define GAA_FLAG_SKIP_ANYCAST 0x0002
#define GAA_FLAG_SKIP_MULTICAST 0x0004
#define GAA_FLAG_SKIP_DNS_SERVER 0x0008
#define GAA_FLAG_INCLUDE_PREFIX 0x0010
#define GAA_FLAG_SKIP_FRIENDLY_NAME 0x0020
#define GAA_FLAG_INCLUDE_ALL_INTERFACES 0x0100

#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MAX_DHCPV6_DUID_LENGTH 130

#define IF_TYPE_ETHERNET_CSMACD 6
#define IF_TYPE_SOFTWARE_LOOPBACK 24
#define IF_TYPE_IEEE80211 71

typedef enum { IfOperStatusUp = 1, IfOperStatusDown = 2 } IF_OPER_STATUS;

// A pointer to a socket address together with its length in bytes.
typedef struct _SOCKET_ADDRESS {
  void* lpSockaddr;
  INT iSockaddrLength;
} SOCKET_ADDRESS;

// A union with only the 64-bit value, so it is 8 bytes wide and 8-byte aligned.
typedef union _NET_LUID_LH {
  ULONG64 Value;
} NET_LUID_LH, IF_LUID;

// The address lists this platform never fills stay opaque.
struct _IP_ADAPTER_UNICAST_ADDRESS_LH;
struct _IP_ADAPTER_ANYCAST_ADDRESS_XP;
struct _IP_ADAPTER_MULTICAST_ADDRESS_XP;
struct _IP_ADAPTER_DNS_SERVER_ADDRESS_XP;
struct _IP_ADAPTER_PREFIX_XP;
struct _IP_ADAPTER_WINS_SERVER_ADDRESS_LH;
struct _IP_ADAPTER_GATEWAY_ADDRESS_LH;
struct _IP_ADAPTER_DNS_SUFFIX;

// One adapter record. The leading union puts Length and IfIndex in an 8-byte slot aligned like a
// ULONGLONG, and Next links records within the caller's buffer until a null pointer ends the list.
typedef struct _IP_ADAPTER_ADDRESSES_LH {
  union {
    ULONGLONG Alignment;
    struct {
      ULONG Length;
      DWORD IfIndex;
    } s;
  } u;
  struct _IP_ADAPTER_ADDRESSES_LH* Next;
  PCHAR AdapterName;
  struct _IP_ADAPTER_UNICAST_ADDRESS_LH* FirstUnicastAddress;
  struct _IP_ADAPTER_ANYCAST_ADDRESS_XP* FirstAnycastAddress;
  struct _IP_ADAPTER_MULTICAST_ADDRESS_XP* FirstMulticastAddress;
  struct _IP_ADAPTER_DNS_SERVER_ADDRESS_XP* FirstDnsServerAddress;
  PWCHAR DnsSuffix;
  PWCHAR Description;
  PWCHAR FriendlyName;
  // Has room for MAX_ADAPTER_ADDRESS_LENGTH bytes; PhysicalAddressLength, which follows, tells how
  // many of them are used.
  BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
  ULONG PhysicalAddressLength;
  ULONG Flags;
  ULONG Mtu;
  DWORD IfType;
  IF_OPER_STATUS OperStatus;
  DWORD Ipv6IfIndex;
  ULONG ZoneIndices[16];
  struct _IP_ADAPTER_PREFIX_XP* FirstPrefix;
  ULONG64 TransmitLinkSpeed;
  ULONG64 ReceiveLinkSpeed;
  struct _IP_ADAPTER_WINS_SERVER_ADDRESS_LH* FirstWinsServerAddress;
  struct _IP_ADAPTER_GATEWAY_ADDRESS_LH* FirstGatewayAddress;
  ULONG Ipv4Metric;
  ULONG Ipv6Metric;
  IF_LUID Luid;
  SOCKET_ADDRESS Dhcpv4Server;
  DWORD CompartmentId;
  GUID NetworkGuid;
  DWORD ConnectionType;
  DWORD TunnelType;
  SOCKET_ADDRESS Dhcpv6Server;
  BYTE Dhcpv6ClientDuid[MAX_DHCPV6_DUID_LENGTH];
  ULONG Dhcpv6ClientDuidLength;
  ULONG Dhcpv6Iaid;
  struct _IP_ADAPTER_DNS_SUFFIX* FirstDnsSuffix;
} IP_ADAPTER_ADDRESSES_LH, *PIP_ADAPTER_ADDRESSES_LH;

typedef IP_ADAPTER_ADDRESSES_LH IP_ADAPTER_ADDRESSES;
typedef IP_ADAPTER_ADDRESSES_LH* PIP_ADAPTER_ADDRESSES;

// These offsets hold only with 8-byte pointers: the 8-byte union puts Next at 8 and AdapterName at
// 16, and the four list pointers fill 24-55. DnsSuffix, Description and FriendlyName then sit at
// 56, 64 and 72, the 8-byte PhysicalAddress at 80, its length at 88, and Flags and Mtu at 92 and
// 96, which puts IfType at 100.
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Next) == 8);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, AdapterName) == 16);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Description) == 64);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, FriendlyName) == 72);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, PhysicalAddress) == 80);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, PhysicalAddressLength) == 88);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, IfType) == 100);
static_assert(offsetof(IP_ADAPTER_ADDRESSES, Dhcpv6Server) == 280);
// Each record takes 448 bytes of the caller's buffer. After ERROR_BUFFER_OVERFLOW, *size holds the
// total number of bytes needed.
static_assert(sizeof(IP_ADAPTER_ADDRESSES) == 448);

// Returns ERROR_SUCCESS, ERROR_BUFFER_OVERFLOW with the needed byte count in
// *size, ERROR_INVALID_PARAMETER (no size, or an unknown family) or
// ERROR_NO_DATA when the machine has no adapter.
PLATFORM_API ULONG GetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved,
                                        PIP_ADAPTER_ADDRESSES addresses, PULONG size);
