// Fault entries as machine.json writes them:
//   {"kind": "fail_nth", "code": "0x2DD3C0", "nth": 2, "error": 31,
//    "nvme_opcode": "0x06", "scsi_opcode": "0x28", "device": "nvme1"}
//   {"kind": "drop", "device": "nvme1"}
//   {"kind": "open_fail", "path": "\\\\.\\PhysicalDrive1", "error": 5, "spent": false}
//   {"kind": "nvme_status", "device": "nvme1", "nvme_opcode": "0x10", "queue": "admin",
//    "sct": 1, "sc": "0x0B", "nth": 0}                  (nth 0: every matching command)
//   {"kind": "firmware_info_more_data", "device": "nvme1", "nth": 1}
//   {"kind": "llf_fault", "device": "nvme1", "never_finish": true}   or "error_code": "0x0102"
//   {"kind": "download_power_loss", "device": "nvme1", "nth": 2}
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
    case Kind::NvmeStatus:
      entry["kind"] = "nvme_status";
      entry["nvme_opcode"] = json_util::Hex(static_cast<ULONGLONG>(nvmeOpcode.value_or(0)), 2);
      entry["queue"] = ioQueue ? "io" : "admin";
      entry["sct"] = sct;
      entry["sc"] = json_util::Hex(sc, 2);
      entry["nth"] = nth;
      break;
    case Kind::FirmwareInfoMoreData:
      entry["kind"] = "firmware_info_more_data";
      entry["nth"] = nth;
      break;
    case Kind::LlfFault:
      entry["kind"] = "llf_fault";
      if (neverFinish) entry["never_finish"] = true;
      if (!neverFinish) entry["error_code"] = json_util::Hex(llfError, 4);
      break;
    case Kind::DownloadPowerLoss:
      entry["kind"] = "download_power_loss";
      entry["nth"] = nth;
      break;
  }
  const bool driveFault = kind != Kind::FailNth && kind != Kind::Drop && kind != Kind::OpenFail;
  if (driveFault && !device.empty()) entry["device"] = device;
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
  } else if (kind == "nvme_status") {
    rule.kind = Kind::NvmeStatus;
    rule.device = json_util::Text(entry, "device");
    rule.nth = static_cast<DWORD>(json_util::Number(entry, "nth", 0));
    const std::string queue = json_util::Text(entry, "queue", "admin");
    rule.ioQueue = queue == "io";
    const ULONGLONG sct = json_util::Number(entry, "sct", 0);
    const ULONGLONG sc = json_util::Number(entry, "sc", 0);
    if (!entry.contains("nvme_opcode") || (queue != "admin" && queue != "io") || sct > 7 ||
        sc > 0xFF || (sct == 0 && sc == 0)) {
      reason = "nvme_status needs nvme_opcode, queue admin or io, and a failing sct (0-7) / sc (0-255)";
      return std::nullopt;
    }
    rule.nvmeOpcode = static_cast<int>(json_util::Number(entry, "nvme_opcode") & 0xFF);
    rule.sct = static_cast<BYTE>(sct);
    rule.sc = static_cast<BYTE>(sc);
  } else if (kind == "firmware_info_more_data" || kind == "download_power_loss") {
    rule.kind = kind == "firmware_info_more_data" ? Kind::FirmwareInfoMoreData : Kind::DownloadPowerLoss;
    rule.device = json_util::Text(entry, "device");
    rule.nth = static_cast<DWORD>(json_util::Number(entry, "nth", 1));
    if (rule.nth == 0) {
      reason = kind + " needs nth >= 1";
      return std::nullopt;
    }
  } else if (kind == "llf_fault") {
    rule.kind = Kind::LlfFault;
    rule.device = json_util::Text(entry, "device");
    rule.neverFinish = json_util::Flag(entry, "never_finish", false);
    rule.llfError = static_cast<WORD>(json_util::Number(entry, "error_code", 0));
    if (rule.neverFinish == (rule.llfError != 0)) {
      reason = "llf_fault needs either never_finish or a nonzero error_code";
      return std::nullopt;
    }
  } else {
    reason = "unknown fault kind \"" + kind +
             "\" (fail_nth, drop, open_fail, nvme_status, firmware_info_more_data, llf_fault or "
             "download_power_loss)";
    return std::nullopt;
  }
  return rule;
}

}  // namespace sim
