// Faults the machine applies to device requests and opens: from machine.json
// ("faults": [...]) and from tests. Request faults are checked by
// sim::Dispatch; open faults by the device namespace before it opens a path.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/endpoint.h"

namespace sim {

struct FaultRule {
  enum class Kind { FailNth, Drop, OpenFail } kind = Kind::FailNth;
  // FailNth: the nth (1-based) matching request fails with `error`.
  DWORD code = 0;                     // control code to match (0 = any code)
  std::optional<int> nvmeOpcode;      // matched on the decoded "nvme_opcode"
  std::optional<int> scsiOpcode;      // matched on the decoded "cdb" first byte
  std::string device;                 // endpoint trace name to match (empty = any)
  DWORD nth = 1;
  DWORD error = 0;
  // Drop: the device key (and every device under it) is gone.
  // OpenFail: the path (case-insensitive) fails to open once with `error`.
  std::string path;
  // Internal state.
  DWORD seen = 0;
  bool spent = false;

  [[nodiscard]] nlohmann::json ToJson() const;
  // nullopt (and the reason in *error) for an entry that does not describe a fault.
  [[nodiscard]] static std::optional<FaultRule> FromJson(const nlohmann::json& entry,
                                                         std::string* error);
};

class Faults {
 public:
  Faults() = default;
  // Rules loaded from machine.json; an open fault that fires is written back
  // as spent, so "once" holds across processes.
  void Load(const nlohmann::json& entries, std::filesystem::path machineJson);

  void Add(FaultRule rule);
  void FailNth(DWORD code, DWORD nth, DWORD error);
  void Drop(const std::string& deviceKey);
  void FailOpenOnce(const std::wstring& path, DWORD error);
  void Clear();
  [[nodiscard]] std::vector<FaultRule> Rules() const;

  // The error a request must fail with, or nullopt. Rules on the control
  // code alone apply before the device sees the request (BeforeRequest);
  // rules on an NVMe or SCSI opcode need the endpoint's decoded form, so they
  // apply to its result (AfterRequest). Each call counts the request against
  // the rules of its phase.
  [[nodiscard]] std::optional<DWORD> BeforeRequest(const std::string& device,
                                                   const IoRequest& request);
  [[nodiscard]] std::optional<DWORD> AfterRequest(const std::string& device,
                                                  const IoRequest& request,
                                                  const std::string& decoded);
  // The error an open of `path` must fail with (once), or nullopt.
  [[nodiscard]] std::optional<DWORD> OnOpen(std::wstring_view path);
  // Whether a device key is dropped.
  [[nodiscard]] bool IsDropped(std::string_view deviceKey) const;
  [[nodiscard]] std::vector<std::string> DroppedKeys() const;

 private:
  std::optional<DWORD> Count(const std::string& device, const IoRequest& request,
                             const std::string& decoded, bool opcodePhase);
  void PersistSpent(std::size_t index);

  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
  std::vector<bool> fromFile_;
  std::filesystem::path machineJson_;
};

}  // namespace sim
