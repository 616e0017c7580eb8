// Fault entries as machine.json writes them:
//   {"kind": "fail_nth", "code": "0x2DD3C0", "nth": 2, "error": 31,
//    "nvme_opcode": "0x06", "scsi_opcode": "0x28", "device": "nvme1"}
//   {"kind": "drop", "device": "nvme1"}
//   {"kind": "open_fail", "path": "\\\\.\\PhysicalDrive1", "error": 5, "spent": false}
#include "../machine/json_util.h"
#include "sim/faults.h"

namespace sim {

using nlohmann::json;

json FaultRule::ToJson() const {
  json entry;
  switch (kind) {
    case Kind::FailNth:
      entry["kind"] = "fail_nth";
      entry["code"] = json_util::Hex(code, 8);
      entry["nth"] = nth;
      entry["error"] = error;
      if (nvmeOpcode) entry["nvme_opcode"] = json_util::Hex(static_cast<ULONGLONG>(*nvmeOpcode), 2);
      if (scsiOpcode) entry["scsi_opcode"] = json_util::Hex(static_cast<ULONGLONG>(*scsiOpcode), 2);
      if (!device.empty()) entry["device"] = device;
      break;
    case Kind::Drop:
      entry["kind"] = "drop";
      entry["device"] = device;
      break;
    case Kind::OpenFail:
      entry["kind"] = "open_fail";
      entry["path"] = path;
      entry["error"] = error;
      entry["spent"] = spent;
      break;
  }
  return entry;
}

std::optional<FaultRule> FaultRule::FromJson(const json& entry, std::string* error) {
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  FaultRule rule;
  const std::string kind = json_util::Text(entry, "kind");
  if (kind == "fail_nth") {
    rule.kind = Kind::FailNth;
    rule.code = static_cast<DWORD>(json_util::Number(entry, "code"));
    rule.nth = static_cast<DWORD>(json_util::Number(entry, "nth", 1));
    rule.error = static_cast<DWORD>(json_util::Number(entry, "error"));
    if (entry.contains("nvme_opcode"))
      rule.nvmeOpcode = static_cast<int>(json_util::Number(entry, "nvme_opcode"));
    if (entry.contains("scsi_opcode"))
      rule.scsiOpcode = static_cast<int>(json_util::Number(entry, "scsi_opcode"));
    rule.device = json_util::Text(entry, "device");
    if (rule.nth == 0 || rule.error == 0) {
      reason = "fail_nth needs nth >= 1 and a nonzero error";
      return std::nullopt;
    }
  } else if (kind == "drop") {
    rule.kind = Kind::Drop;
    rule.device = json_util::Text(entry, "device");
    if (rule.device.empty()) {
      reason = "drop needs a device key";
      return std::nullopt;
    }
  } else if (kind == "open_fail") {
    rule.kind = Kind::OpenFail;
    rule.path = json_util::Text(entry, "path");
    rule.error = static_cast<DWORD>(json_util::Number(entry, "error"));
    rule.spent = json_util::Flag(entry, "spent", false);
    if (rule.path.empty() || rule.error == 0) {
      reason = "open_fail needs a path and a nonzero error";
      return std::nullopt;
    }
  } else {
    reason = "unknown fault kind \"" + kind + "\" (fail_nth, drop or open_fail)";
    return std::nullopt;
  }
  return rule;
}

}  // namespace sim
