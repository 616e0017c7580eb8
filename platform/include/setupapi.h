// SetupAPI: device information sets over the device manager's tree, device
// registry properties, device interfaces, driver lists and the class
// installer's property change (enable/disable).
#pragma once

#include "platform/api.h"

#include <cstddef>

#include "cfgmgr32.h"
#include "guiddef.h"
#include "win/time.h"
#include "win/types.h"
#include "winerror.h"

// SetupAPI's own error codes (customer bit and error severity set).
#define ERROR_INVALID_REG_PROPERTY 0xE0000209UL
// These come back from GetLastError after a SetupDi call returns FALSE; the UL suffix keeps them
// unsigned, so they compare equal to that DWORD.
#define ERROR_NO_SUCH_DEVINST 0xE000020BUL
#define ERROR_NO_CLASSINSTALL_PARAMS 0xE0000215UL
#define ERROR_NO_SUCH_INTERFACE_CLASS 0xE000021EUL
#define ERROR_INVALID_MACHINENAME 0xE0000220UL
#define ERROR_NO_SUCH_DEVICE_INTERFACE 0xE0000225UL
#define ERROR_NOT_DISABLEABLE 0xE0000231UL

// A count of characters, not bytes, for each text field of the driver records; with four-byte
// WCHARs one field takes 1024 bytes.
#define LINE_LEN 256

// ---- SetupDiGetClassDevsW flags ---------------------------------------------
#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
// ClassGuid is ignored and devices of every setup class are listed.
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
// ClassGuid is then read as a device interface class, such as those of usbiodef.h, for
// SetupDiEnumDeviceInterfaces.
#define DIGCF_DEVICEINTERFACE 0x00000010

// ---- Device registry properties -----------------------------------------------
#define SPDRP_DEVICEDESC 0x00000000
// Hardware and compatible ids, filters and location paths come back as REG_MULTI_SZ: each string
// ended by a zero, the list by a second zero.
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_COMPATIBLEIDS 0x00000002
#define SPDRP_SERVICE 0x00000004
#define SPDRP_CLASS 0x00000007
#define SPDRP_CLASSGUID 0x00000008
#define SPDRP_DRIVER 0x00000009
#define SPDRP_CONFIGFLAGS 0x0000000A
#define SPDRP_MFG 0x0000000B
#define SPDRP_FRIENDLYNAME 0x0000000C
#define SPDRP_LOCATION_INFORMATION 0x0000000D
#define SPDRP_PHYSICAL_DEVICE_OBJECT_NAME 0x0000000E
#define SPDRP_CAPABILITIES 0x0000000F
#define SPDRP_UI_NUMBER 0x00000010
#define SPDRP_UPPERFILTERS 0x00000011
#define SPDRP_LOWERFILTERS 0x00000012
#define SPDRP_BUSTYPEGUID 0x00000013
#define SPDRP_LEGACYBUSTYPE 0x00000014
#define SPDRP_BUSNUMBER 0x00000015
#define SPDRP_ENUMERATOR_NAME 0x00000016
#define SPDRP_DEVTYPE 0x00000019
#define SPDRP_EXCLUSIVE 0x0000001A
#define SPDRP_CHARACTERISTICS 0x0000001B
#define SPDRP_ADDRESS 0x0000001C
#define SPDRP_REMOVAL_POLICY 0x0000001F
#define SPDRP_INSTALL_STATE 0x00000022
#define SPDRP_LOCATION_PATHS 0x00000023
#define SPDRP_BASE_CONTAINERID 0x00000024
// One past the highest property code.
#define SPDRP_MAXIMUM_PROPERTY 0x00000025

// ---- Records --------------------------------------------------------------------
typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;  // sizeof(SP_DEVINFO_DATA)
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;
// This is the 64-bit layout: cbSize and the GUID fill 20 bytes, and DevInst ends at 24, where the
// 8-byte Reserved is already aligned, for 32 bytes in all.
static_assert(offsetof(SP_DEVINFO_DATA, ClassGuid) == 4);
static_assert(offsetof(SP_DEVINFO_DATA, DevInst) == 20);
static_assert(sizeof(SP_DEVINFO_DATA) == 32);

#define SPINT_ACTIVE 0x00000001
#define SPINT_DEFAULT 0x00000002
#define SPINT_REMOVED 0x00000004

typedef struct _SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DATA)
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;
// Same arithmetic: 4 + 16 + 4 bytes, then the 8-byte Reserved, 32 in all.
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);

// cbSize must be sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) whatever the
// buffer's size; DevicePath runs to the end of the buffer.
typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  // With four-byte WCHARs, sizeof this record is 8 (cbSize plus one WCHAR), so cbSize is 8 even in
  // a buffer of hundreds of bytes.
  DWORD cbSize;
  WCHAR DevicePath[ANYSIZE_ARRAY];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;
// A buffer of N bytes holds (N - 4) / 4 characters of DevicePath, terminating zero included.
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);

#define SPDIT_NODRIVER 0x00000000
#define SPDIT_CLASSDRIVER 0x00000001
#define SPDIT_COMPATDRIVER 0x00000002

typedef struct _SP_DRVINFO_DATA_V1_W {
  DWORD cbSize;
  DWORD DriverType;
  ULONG_PTR Reserved;
  WCHAR Description[LINE_LEN];
  WCHAR MfgName[LINE_LEN];
  WCHAR ProviderName[LINE_LEN];
} SP_DRVINFO_DATA_V1_W, *PSP_DRVINFO_DATA_V1_W;

typedef struct _SP_DRVINFO_DATA_V2_W {
  DWORD cbSize;  // sizeof(SP_DRVINFO_DATA_V2_W) (or of the V1 record)
  DWORD DriverType;
  ULONG_PTR Reserved;
  WCHAR Description[LINE_LEN];
  WCHAR MfgName[LINE_LEN];
  WCHAR ProviderName[LINE_LEN];
  // The V1 record ends exactly where DriverDate starts, so a V1-sized cbSize gets the three text
  // fields alone.
  FILETIME DriverDate;
  DWORDLONG DriverVersion;  // four 16-bit parts, high first
} SP_DRVINFO_DATA_V2_W, *PSP_DRVINFO_DATA_V2_W;
static_assert(offsetof(SP_DRVINFO_DATA_V2_W, Description) == 16);
// Three fields of 256 four-byte WCHARs take 3072 bytes, so DriverDate sits at 16 + 3072 = 3088,
// the whole size of the V1 record.
static_assert(offsetof(SP_DRVINFO_DATA_V2_W, DriverDate) == 16 + 3 * LINE_LEN * sizeof(WCHAR));
static_assert(sizeof(SP_DRVINFO_DATA_V1_W) == 16 + 3 * LINE_LEN * sizeof(WCHAR));
typedef SP_DRVINFO_DATA_V2_W SP_DRVINFO_DATA_W;
typedef PSP_DRVINFO_DATA_V2_W PSP_DRVINFO_DATA_W;

typedef UINT DI_FUNCTION;
#define DIF_PROPERTYCHANGE 0x00000012

typedef struct _SP_CLASSINSTALL_HEADER {
  DWORD cbSize;  // sizeof(SP_CLASSINSTALL_HEADER)
  DI_FUNCTION InstallFunction;
} SP_CLASSINSTALL_HEADER, *PSP_CLASSINSTALL_HEADER;
// Two DWORDs, no padding; it opens every class install parameter record, so cbSize and
// InstallFunction can be read before the rest.
static_assert(sizeof(SP_CLASSINSTALL_HEADER) == 8);

#define DICS_ENABLE 0x00000001
#define DICS_DISABLE 0x00000002
#define DICS_PROPCHANGE 0x00000003
#define DICS_START 0x00000004
#define DICS_STOP 0x00000005
#define DICS_FLAG_GLOBAL 0x00000001
#define DICS_FLAG_CONFIGSPECIFIC 0x00000002
#define DICS_FLAG_CONFIGGENERAL 0x00000004

// Stored with SetupDiSetClassInstallParamsW (header cbSize sizeof(SP_CLASSINSTALL_HEADER),
// InstallFunction DIF_PROPERTYCHANGE, size argument sizeof this record), then applied by
// SetupDiCallClassInstaller(DIF_PROPERTYCHANGE).
typedef struct _SP_PROPCHANGE_PARAMS {
  SP_CLASSINSTALL_HEADER ClassInstallHeader;
  DWORD StateChange;
  DWORD Scope;
  DWORD HwProfile;
} SP_PROPCHANGE_PARAMS, *PSP_PROPCHANGE_PARAMS;
static_assert(sizeof(SP_PROPCHANGE_PARAMS) == 20);

// Flags a caller reads with SetupDiGetDeviceInstallParamsW after a property change, to learn
// whether a restart or reboot is needed.
#define DI_NEEDRESTART 0x00000080
#define DI_NEEDREBOOT 0x00000100

typedef UINT (*PSP_FILE_CALLBACK_W)(PVOID context, UINT notification, UINT_PTR param1,
                                    UINT_PTR param2);
typedef PVOID HSPFILEQ;

typedef struct _SP_DEVINSTALL_PARAMS_W {
  DWORD cbSize;  // sizeof(SP_DEVINSTALL_PARAMS_W)
  DWORD Flags;
  DWORD FlagsEx;
  HWND hwndParent;
  PSP_FILE_CALLBACK_W InstallMsgHandler;
  PVOID InstallMsgHandlerContext;
  HSPFILEQ FileQueue;
  ULONG_PTR ClassInstallReserved;
  DWORD Reserved;
  WCHAR DriverPath[MAX_PATH];
} SP_DEVINSTALL_PARAMS_W, *PSP_DEVINSTALL_PARAMS_W;
static_assert(offsetof(SP_DEVINSTALL_PARAMS_W, hwndParent) == 16);
// Three DWORDs end at 12, so hwndParent aligns up to 16; five 8-byte fields run to 56, the DWORD
// Reserved to 60, then come MAX_PATH four-byte WCHARs.
static_assert(offsetof(SP_DEVINSTALL_PARAMS_W, DriverPath) == 60);

// ---- Functions ------------------------------------------------------------------
PLATFORM_API HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator,
                                           HWND hwndParent, DWORD Flags);
PLATFORM_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
// Indexes run from 0 until the call returns FALSE with ERROR_NO_MORE_ITEMS; DeviceInfoData->cbSize
// must be set first.
PLATFORM_API BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                                        PSP_DEVINFO_DATA DeviceInfoData);
// Two-step read: a call with no buffer and size 0 fails with ERROR_INSUFFICIENT_BUFFER and sets
// RequiredSize in bytes; a second call with that much space gets the value, with its type in
// PropertyRegDataType.
PLATFORM_API BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet,
                                                    PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                                    PDWORD PropertyRegDataType,
                                                    PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                                    PDWORD RequiredSize);
PLATFORM_API BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData,
                                              const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                              PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// Same two-step pattern for the byte size; DeviceInfoData, when not null, receives the device that
// owns the interface.
PLATFORM_API BOOL SetupDiGetDeviceInterfaceDetailW(
    HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
    DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA DeviceInfoData);
// Must precede SetupDiEnumDriverInfoW for the same DriverType; SetupDiDestroyDriverInfoList frees
// the list.
PLATFORM_API BOOL SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet,
                                             PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType);
PLATFORM_API BOOL SetupDiEnumDriverInfoW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                         DWORD DriverType, DWORD MemberIndex,
                                         PSP_DRVINFO_DATA_W DriverInfoData);
PLATFORM_API BOOL SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet,
                                               PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType);
PLATFORM_API BOOL SetupDiSetClassInstallParamsW(HDEVINFO DeviceInfoSet,
                                                PSP_DEVINFO_DATA DeviceInfoData,
                                                PSP_CLASSINSTALL_HEADER ClassInstallParams,
                                                DWORD ClassInstallParamsSize);
PLATFORM_API BOOL SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                            PSP_DEVINFO_DATA DeviceInfoData);
PLATFORM_API BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO DeviceInfoSet,
                                                 PSP_DEVINFO_DATA DeviceInfoData,
                                                 PSP_DEVINSTALL_PARAMS_W DeviceInstallParams);

// Generic names resolve to the W forms; SP_DRVINFO_DATA is the V2 record.
#define SetupDiGetClassDevs SetupDiGetClassDevsW
#define SetupDiGetDeviceRegistryProperty SetupDiGetDeviceRegistryPropertyW
#define SetupDiGetDeviceInterfaceDetail SetupDiGetDeviceInterfaceDetailW
#define SetupDiEnumDriverInfo SetupDiEnumDriverInfoW
#define SetupDiSetClassInstallParams SetupDiSetClassInstallParamsW
#define SetupDiGetDeviceInstallParams SetupDiGetDeviceInstallParamsW
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_W SP_DEVICE_INTERFACE_DETAIL_DATA;
typedef PSP_DEVICE_INTERFACE_DETAIL_DATA_W PSP_DEVICE_INTERFACE_DETAIL_DATA;
typedef SP_DRVINFO_DATA_V2_W SP_DRVINFO_DATA_V2;
typedef SP_DRVINFO_DATA_W SP_DRVINFO_DATA;
typedef PSP_DRVINFO_DATA_W PSP_DRVINFO_DATA;
typedef SP_DEVINSTALL_PARAMS_W SP_DEVINSTALL_PARAMS;
