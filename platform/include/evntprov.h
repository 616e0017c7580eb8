// Event Tracing for Windows, the provider side: a provider registers under
// its GUID and writes events whose user data are a list of data descriptors.
// The machine's trace is the one session here: an event with the layout of
// a library call (four fields: the library's name, the function's name and
// its arguments as a JSON array, as UTF-8 texts, then the call's result as a
// 32-bit integer) is recorded there as a call into that library; other
// events have no session that takes them, and are written to nobody.
#pragma once

#include "guiddef.h"
#include "platform/api.h"
#include "win/types.h"

typedef ULONGLONG REGHANDLE;
typedef REGHANDLE* PREGHANDLE;

#define MAX_EVENT_DATA_DESCRIPTORS 128

typedef struct _EVENT_DESCRIPTOR {
  USHORT Id;
  UCHAR Version;
  UCHAR Channel;
  UCHAR Level;
  UCHAR Opcode;
  USHORT Task;
  ULONGLONG Keyword;
} EVENT_DESCRIPTOR;
typedef EVENT_DESCRIPTOR* PEVENT_DESCRIPTOR;
typedef const EVENT_DESCRIPTOR* PCEVENT_DESCRIPTOR;
static_assert(sizeof(EVENT_DESCRIPTOR) == 16);

typedef struct _EVENT_DATA_DESCRIPTOR {
  ULONGLONG Ptr;  // the field's bytes, as an address
  ULONG Size;
  ULONG Reserved;
} EVENT_DATA_DESCRIPTOR;
typedef EVENT_DATA_DESCRIPTOR* PEVENT_DATA_DESCRIPTOR;
static_assert(sizeof(EVENT_DATA_DESCRIPTOR) == 16);

struct _EVENT_FILTER_DESCRIPTOR;
typedef struct _EVENT_FILTER_DESCRIPTOR* PEVENT_FILTER_DESCRIPTOR;
typedef VOID (*PENABLECALLBACK)(LPCGUID SourceId, ULONG IsEnabled, UCHAR Level,
                                ULONGLONG MatchAnyKeyword, ULONGLONG MatchAllKeyword,
                                PEVENT_FILTER_DESCRIPTOR FilterData, PVOID CallbackContext);

inline VOID EventDataDescCreate(PEVENT_DATA_DESCRIPTOR descriptor, const VOID* data, ULONG size) {
  descriptor->Ptr = reinterpret_cast<ULONGLONG>(data);
  descriptor->Size = size;
  descriptor->Reserved = 0;
}

// ERROR_INVALID_PARAMETER without a provider id or a handle to fill; no
// session enables a provider, so the callback is never called.
PLATFORM_API ULONG EventRegister(LPCGUID ProviderId, PENABLECALLBACK EnableCallback,
                                 PVOID CallbackContext, PREGHANDLE RegHandle);
// ERROR_INVALID_HANDLE for a handle that is not registered.
PLATFORM_API ULONG EventUnregister(REGHANDLE RegHandle);
// Checks the handle (ERROR_INVALID_HANDLE), then the descriptor and the user
// data (ERROR_INVALID_PARAMETER: none, more than MAX_EVENT_DATA_DESCRIPTORS,
// a field without bytes).
PLATFORM_API ULONG EventWrite(REGHANDLE RegHandle, PCEVENT_DESCRIPTOR EventDescriptor,
                              ULONG UserDataCount, PEVENT_DATA_DESCRIPTOR UserData);
