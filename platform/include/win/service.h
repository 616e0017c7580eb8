// The service control manager: install, start, stop, query and delete
// services. Kernel-driver services are loaded by the platform's driver host
// when they start (platform/driver_host.h) and unloaded when they stop.
#pragma once

#include "platform/api.h"
#include "win/types.h"

// Access rights are bits ORed into desiredAccess; SC_MANAGER_ALL_ACCESS (0xF003F) already holds
// all three rights listed here, since 0x3F covers 0x1, 0x2 and 0x4, plus the upper bits 0xF0000.
#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_CREATE_SERVICE 0x0002
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_ALL_ACCESS 0xF003F

// SERVICE_ALL_ACCESS (0xF01FF) contains every service right below, including
// SERVICE_DELETE_ACCESS, because 0xF0000 includes 0x10000 and 0x1FF includes 0x1 through 0x20.
#define SERVICE_QUERY_CONFIG 0x0001
#define SERVICE_CHANGE_CONFIG 0x0002
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_ALL_ACCESS 0xF01FF
#define SERVICE_DELETE_ACCESS 0x00010000  // DELETE

// Service types are separate bits (0x1, 0x2, 0x10), so a type can be tested with a mask.
#define SERVICE_KERNEL_DRIVER 0x00000001
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002
#define SERVICE_WIN32_OWN_PROCESS 0x00000010

// Start types are plain values 0 to 4, not bits: compare them with ==, since SERVICE_BOOT_START is
// 0 and a mask test for it would never match.
#define SERVICE_BOOT_START 0x00000000
#define SERVICE_SYSTEM_START 0x00000001
#define SERVICE_AUTO_START 0x00000002
#define SERVICE_DEMAND_START 0x00000003
#define SERVICE_DISABLED 0x00000004

#define SERVICE_ERROR_IGNORE 0x00000000
#define SERVICE_ERROR_NORMAL 0x00000001

// All ones; given to ChangeServiceConfigW as serviceType, startType or errorControl, it leaves
// that setting as it is.
#define SERVICE_NO_CHANGE 0xFFFFFFFF

// Values of dwCurrentState, compared whole rather than masked.
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004

// Control codes go in ControlService's control argument; SERVICE_ACCEPT_STOP is a bit of
// dwControlsAccepted, a different field, even though both equal 1.
#define SERVICE_CONTROL_STOP 0x00000001
#define SERVICE_CONTROL_INTERROGATE 0x00000004

#define SERVICE_ACCEPT_STOP 0x00000001

// Seven DWORDs, filled by QueryServiceStatus and by ControlService.
struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
typedef SERVICE_STATUS* LPSERVICE_STATUS;

// bufferSize and bytesNeeded of QueryServiceConfigW count bytes, covering this record and the text
// its LPWSTR members point to.
struct QUERY_SERVICE_CONFIGW {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPWSTR lpBinaryPathName;
  LPWSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPWSTR lpDependencies;
  LPWSTR lpServiceStartName;
  LPWSTR lpDisplayName;
};
typedef QUERY_SERVICE_CONFIGW* LPQUERY_SERVICE_CONFIGW;

PLATFORM_API SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName,
                                      DWORD desiredAccess);
PLATFORM_API SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName,
                                      DWORD desiredAccess, DWORD serviceType, DWORD startType,
                                      DWORD errorControl, LPCWSTR binaryPathName,
                                      LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                                      LPCWSTR serviceStartName, LPCWSTR password);
PLATFORM_API SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
PLATFORM_API BOOL StartServiceW(SC_HANDLE service, DWORD numArgs, LPCWSTR* args);
PLATFORM_API BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
PLATFORM_API BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
PLATFORM_API BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config,
                                      DWORD bufferSize, LPDWORD bytesNeeded);
PLATFORM_API BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                                       DWORD errorControl, LPCWSTR binaryPathName,
                                       LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                                       LPCWSTR serviceStartName, LPCWSTR password,
                                       LPCWSTR displayName);
PLATFORM_API BOOL DeleteService(SC_HANDLE service);
PLATFORM_API BOOL CloseServiceHandle(SC_HANDLE handle);

// Each W function gets an unsuffixed alias; ControlService, QueryServiceStatus, DeleteService and
// CloseServiceHandle take no text and need none.
#define OpenSCManager OpenSCManagerW
#define CreateService CreateServiceW
#define OpenService OpenServiceW
#define StartService StartServiceW
#define QueryServiceConfig QueryServiceConfigW
#define ChangeServiceConfig ChangeServiceConfigW
