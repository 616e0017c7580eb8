// The provider side of event tracing. The registered handles live here; the
// machine's trace takes the library-call events (see evntprov.h).
#include <evntprov.h>
#include <winerror.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/machine/services.h"

namespace {

// Handles start at 1 and only ever count up. A handle freed by EventUnregister is never handed out
// again, so it stays invalid.
struct Providers {
  std::mutex lock;
  std::set<REGHANDLE> handles;
  REGHANDLE next = 1;
};

Providers& Registered() {
  static Providers providers;
  return providers;
}

bool IsRegistered(REGHANDLE handle) {
  Providers& providers = Registered();
  const std::lock_guard<std::mutex> hold(providers.lock);
  return providers.handles.count(handle) != 0;
}

std::string_view FieldText(const EVENT_DATA_DESCRIPTOR& field) {
  std::string_view text(reinterpret_cast<const char*>(field.Ptr), field.Size);
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);  // a counted terminator
  return text;
}

// Library name, function, arguments (UTF-8) and a 32-bit result.
bool IsLibraryCall(ULONG count, const EVENT_DATA_DESCRIPTOR* data) {
  // Only events with exactly four fields, the last of them 4 bytes, count as library calls. Any
  // other event is accepted and dropped.
  return count == 4 && data[3].Size == sizeof(INT);
}

}  // namespace

ULONG EventRegister(LPCGUID ProviderId, PENABLECALLBACK /*EnableCallback*/,
                    PVOID /*CallbackContext*/, PREGHANDLE RegHandle) {
  // The enable callback and its context are ignored, so a provider is never told when tracing is
  // switched on or off.
  if (ProviderId == nullptr || RegHandle == nullptr) return ERROR_INVALID_PARAMETER;
  Providers& providers = Registered();
  const std::lock_guard<std::mutex> hold(providers.lock);
  *RegHandle = providers.next++;
  providers.handles.insert(*RegHandle);
  return ERROR_SUCCESS;
}

ULONG EventUnregister(REGHANDLE RegHandle) {
  Providers& providers = Registered();
  const std::lock_guard<std::mutex> hold(providers.lock);
  return providers.handles.erase(RegHandle) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

ULONG EventWrite(REGHANDLE RegHandle, PCEVENT_DESCRIPTOR EventDescriptor, ULONG UserDataCount,
                 PEVENT_DATA_DESCRIPTOR UserData) {
  // The handle is checked before the arguments, so an unknown handle gives ERROR_INVALID_HANDLE
  // even when the descriptor is null.
  if (!IsRegistered(RegHandle)) return ERROR_INVALID_HANDLE;
  if (EventDescriptor == nullptr || UserDataCount > MAX_EVENT_DATA_DESCRIPTORS ||
      (UserDataCount > 0 && UserData == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  for (ULONG i = 0; i < UserDataCount; ++i) {
    if (UserData[i].Size > 0 && UserData[i].Ptr == 0) return ERROR_INVALID_PARAMETER;
  }
  if (IsLibraryCall(UserDataCount, UserData)) {
    INT result = 0;
    // Ptr is an integer address of unknown alignment, so the result is copied out with memcpy
    // rather than read through a cast.
    std::memcpy(&result, reinterpret_cast<const void*>(UserData[3].Ptr), sizeof result);
    platform::machine::Current().RecordLibraryCall(FieldText(UserData[0]), FieldText(UserData[1]),
                                                   FieldText(UserData[2]), result);
  }
  // Events of any other shape are still reported as written.
  return ERROR_SUCCESS;
}
