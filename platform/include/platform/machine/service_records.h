// The service control manager's database as the machine keeps it: one record
// per installed service, shared by every process of the machine.
#pragma once

#include "platform/api.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace platform::machine {

struct ServiceRecord {
  std::wstring name;
  std::wstring displayName;
  DWORD type = 0;          // SERVICE_KERNEL_DRIVER, ...
  DWORD startType = 0;     // SERVICE_DEMAND_START, ...
  DWORD errorControl = 0;  // SERVICE_ERROR_IGNORE, ...
  std::wstring binaryPath;
  std::wstring loadOrderGroup;
  DWORD state = 1;               // SERVICE_STOPPED, SERVICE_RUNNING, SERVICE_STOP_PENDING
  ULONGLONG stopDueMs = 0;       // STOP_PENDING until the machine's clock passes this
  bool markedForDelete = false;  // removed once stopped
};

class PLATFORM_API ServiceRecords {
 public:
  virtual ~ServiceRecords() = default;

  // The record of a service (names compare case-insensitively).
  [[nodiscard]] virtual std::optional<ServiceRecord> Find(std::wstring_view name) = 0;
  [[nodiscard]] virtual std::vector<ServiceRecord> All() = 0;
  // Changes one record under the database's lock: `edit` gets the record or
  // nullopt, and leaves nullopt to remove it; the change is written when it
  // returns true. False when the database cannot be written.
  [[nodiscard]] virtual bool Update(
      std::wstring_view name, const std::function<bool(std::optional<ServiceRecord>&)>& edit) = 0;
  // How long (machine milliseconds) a driver takes to stop after the stop
  // control, as the machine sets it.
  [[nodiscard]] virtual ULONGLONG StopDelayMs() = 0;
};

}  // namespace platform::machine
