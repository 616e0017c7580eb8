// Fault entries as machine.json writes them:
//   {"kind": "fail_nth", "code": "0x2DD3C0", "nth": 2, "error": 31,
//    "nvme_opcode": "0x06", "scsi_opcode": "0x28", "device": "nvme1"}
//   {"kind": "drop", "device": "nvme1"}
//   {"kind": "open_fail", "path": "\\\\.\\PhysicalDrive1", "error": 5, "spent": false}
//   {"kind": "nvme_status", "device": "nvme1", "nvme_opcode": "0x10", "queue": "admin",
//    "sct": 1, "sc": "0x0B", "nth": 0}                  (nth 0: every matching command)
//   {"kind": "firmware_info_more_data", "device": "nvme1", "nth": 1}
//   {"kind": "llf_fault", "device": "nvme1", "never_finish": true}   or "error_code": "0x0102"
//    with "fail_words": ["0x00010002", ...] (the failure information, at most 255 words)
//   {"kind": "download_power_loss", "device": "nvme1", "nth": 2}
//    with "nvme_opcode": "0xFB" the nth admin command of that opcode instead
//    of the nth Firmware Image Download
//   {"kind": "background_io", "device": "nvme1", "io_per_command": 1, "lasts": 0}
//   {"kind": "need_reboot", "device": "nvme1"}
//   {"kind": "zero_max_transfer", "device": "nvme1"}
//   {"kind": "weak_spi_program", "device": "ahci0.disk1", "nth": 2}   (nth 0: every one)
//    with "nvme_opcode": "0xFB" the nth vendor write instead of the nth SPI
//    program from RAM
//   {"kind": "stuck_register_bits", "device": "ahci0.disk1", "address": "0xBFC80000",
//    "mask": "0x02000000"}
//   {"kind": "registry_power_cut", "nth": 3, "key": "SOFTWARE\\Flashwright"}
// The names live in sim/faults.h (fault_json).
#include "common/field_reader.h"
#include "common/json_util.h"
#include "sim/faults.h"

namespace sim {

using nlohmann::json;
using namespace fault_json;

namespace {

// A numeric field given as text that is no number ("--sct x" from a tool, a
// typo in machine.json) is refused rather than read as 0. Empty when every
// number parses.
std::string UnparsedNumber(const json& entry) {
  for (const char* key : {kCode, kNth, kError, kNvmeOpcode, kScsiOpcode, kSct, kSc, kErrorCode,
                          kIoPerCommand, kLasts, kAddress, kMask}) {
    if (entry.is_object() && entry.contains(key) && !json_util::ParseNumber(entry[key])) {
      return std::string(key) + " is not a number (decimal or 0x hex)";
    }
  }
  return {};
}

// A count or a code of 32 bits; a negative or wider one is refused with its field.
DWORD Dword(FieldReader& fields, const char* key, DWORD fallback) {
  return static_cast<DWORD>(fields.Number(key, fallback, 0xFFFFFFFF));
}

// An operation code: one byte.
int Opcode(FieldReader& fields, const char* key) {
  return static_cast<int>(fields.Number(key, 0, 0xFF));
}

constexpr std::size_t kMaxFailWords = 255;
// The maker's vendor write, the one command besides the SPI program from RAM
// that a weak cell can spoil.
constexpr int kVendorWriteOpcode = 0xFB;

// The failure words of a failing LLF job: numbers of 32 bits, at most 255.
bool ReadFailWords(const json& entry, std::vector<DWORD>& words, std::string& reason) {
  if (!entry.contains(kFailWords)) return true;
  const json& list = entry[kFailWords];
  if (!list.is_array() || list.size() > kMaxFailWords ||
      json_util::Flag(entry, kNeverFinish, false)) {
    reason = "fail_words needs an error_code and a list of at most 255 words";
    return false;
  }
  for (const json& item : list) {
    const auto word = json_util::ParseNumber(item);
    if (!word || *word > 0xFFFFFFFF) {
      reason = "fail_words holds an entry that is no 32-bit number";
      return false;
    }
    words.push_back(static_cast<DWORD>(*word));
  }
  return true;
}

}  // namespace

json FaultRule::ToJson() const {
  json entry;
  switch (kind) {
    case Kind::FailNth:
      entry[kKind] = kFailNth;
      entry[kCode] = json_util::Hex(code, 8);
      entry[kNth] = nth;
      entry[kError] = error;
      if (nvmeOpcode) entry[kNvmeOpcode] = json_util::Hex(static_cast<ULONGLONG>(*nvmeOpcode), 2);
      if (scsiOpcode) entry[kScsiOpcode] = json_util::Hex(static_cast<ULONGLONG>(*scsiOpcode), 2);
      if (!device.empty()) entry[kDevice] = device;
      break;
    case Kind::Drop:
      entry[kKind] = kDrop;
      entry[kDevice] = device;
      break;
    case Kind::NeedReboot:
      entry[kKind] = kNeedReboot;
      entry[kDevice] = device;
      break;
    case Kind::ZeroMaxTransfer:
      entry[kKind] = kZeroMaxTransfer;
      entry[kDevice] = device;
      break;
    case Kind::OpenFail:
      entry[kKind] = kOpenFail;
      entry[kPath] = path;
      entry[kError] = error;
      entry[kSpent] = spent;
      break;
    case Kind::NvmeStatus:
      entry[kKind] = kNvmeStatus;
      entry[kNvmeOpcode] = json_util::Hex(static_cast<ULONGLONG>(nvmeOpcode.value_or(0)), 2);
      entry[kQueue] = ioQueue ? kIoQueue : kAdminQueue;
      entry[kSct] = sct;
      entry[kSc] = json_util::Hex(sc, 2);
      entry[kNth] = nth;
      break;
    case Kind::FirmwareInfoMoreData:
      entry[kKind] = kFirmwareInfoMoreData;
      entry[kNth] = nth;
      break;
    case Kind::FirmwareReturnCode:
      entry[kKind] = kFirmwareReturnCode;
      entry[kFunction] = function;
      entry[kReturnCode] = json_util::Hex(returnCode, 2);
      entry[kNth] = nth;
      break;
    case Kind::LlfFault:
      entry[kKind] = kLlfFault;
      if (neverFinish) entry[kNeverFinish] = true;
      if (!neverFinish) entry[kErrorCode] = json_util::Hex(llfError, 4);
      if (!llfFailWords.empty()) {
        entry[kFailWords] = json::array();
        for (const DWORD word : llfFailWords) entry[kFailWords].push_back(json_util::Hex(word, 8));
      }
      break;
    case Kind::DownloadPowerLoss:
      entry[kKind] = kDownloadPowerLoss;
      entry[kNth] = nth;
      if (nvmeOpcode) entry[kNvmeOpcode] = json_util::Hex(static_cast<ULONGLONG>(*nvmeOpcode), 2);
      break;
    case Kind::WeakSpiProgram:
      entry[kKind] = kWeakSpiProgram;
      entry[kNth] = nth;
      if (nvmeOpcode) entry[kNvmeOpcode] = json_util::Hex(static_cast<ULONGLONG>(*nvmeOpcode), 2);
      break;
    case Kind::StuckRegisterBits:
      entry[kKind] = kStuckRegisterBits;
      entry[kAddress] = json_util::Hex(address, 8);
      entry[kMask] = json_util::Hex(mask, 8);
      break;
    case Kind::RegistryPowerCut:
      entry[kKind] = kRegistryPowerCut;
      entry[kNth] = nth;
      if (!registryKey.empty()) entry[kKey] = registryKey;
      entry[kSpent] = spent;
      break;
    case Kind::BackgroundIo:
      entry[kKind] = kBackgroundIo;
      entry[kIoPerCommand] = ioPerCommand;
      entry[kLasts] = lasts;
      break;
  }
  const bool driveFault = kind != Kind::FailNth && kind != Kind::Drop && kind != Kind::OpenFail &&
                          kind != Kind::NeedReboot && kind != Kind::ZeroMaxTransfer &&
                          kind != Kind::RegistryPowerCut;
  if (driveFault && !device.empty()) entry[kDevice] = device;
  return entry;
}

std::optional<FaultRule> FaultRule::FromJson(const json& entry, std::string* error,
                                             std::string_view entryPath) {
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  std::string fieldError;
  std::string wrong;  // what the kind needs and the entry lacks
  // A field of the wrong type or range is named by its path ("faults[2].nth:
  // -1 is negative"); what the kind needs follows the entry's path.
  const auto refuse = [&]() -> std::optional<FaultRule> {
    reason = !fieldError.empty() ? fieldError
             : entryPath.empty() ? wrong
                                 : std::string(entryPath) + ": " + wrong;
    return std::nullopt;
  };
  wrong = UnparsedNumber(entry);
  if (!wrong.empty()) return refuse();
  FieldReader fields(entry, std::string(entryPath), &fieldError);
  FaultRule rule;
  const std::string kind = fields.Text(kKind);
  if (kind == kFailNth) {
    rule.kind = Kind::FailNth;
    rule.code = Dword(fields, kCode, 0);
    rule.nth = Dword(fields, kNth, 1);
    rule.error = Dword(fields, kError, 0);
    if (fields.Has(kNvmeOpcode)) rule.nvmeOpcode = Opcode(fields, kNvmeOpcode);
    if (fields.Has(kScsiOpcode)) rule.scsiOpcode = Opcode(fields, kScsiOpcode);
    rule.device = fields.Text(kDevice);
    if (rule.nth == 0 || rule.error == 0) wrong = "fail_nth needs nth >= 1 and a nonzero error";
  } else if (kind == kDrop || kind == kNeedReboot || kind == kZeroMaxTransfer) {
    rule.kind = kind == kDrop         ? Kind::Drop
                : kind == kNeedReboot ? Kind::NeedReboot
                                      : Kind::ZeroMaxTransfer;
    rule.device = fields.Text(kDevice);
    if (rule.device.empty()) wrong = kind + " needs a device key";
  } else if (kind == kOpenFail) {
    rule.kind = Kind::OpenFail;
    rule.path = fields.Text(kPath);
    rule.error = Dword(fields, kError, 0);
    rule.spent = fields.Flag(kSpent, false);
    if (rule.path.empty() || rule.error == 0) wrong = "open_fail needs a path and a nonzero error";
  } else if (kind == kNvmeStatus) {
    rule.kind = Kind::NvmeStatus;
    rule.device = fields.Text(kDevice);
    rule.nth = Dword(fields, kNth, 0);
    const std::string queue = fields.Text(kQueue, kAdminQueue);
    rule.ioQueue = queue == kIoQueue;
    const ULONGLONG opcode = json_util::Number(entry, kNvmeOpcode, 0x100);
    const ULONGLONG sct = json_util::Number(entry, kSct, 0);
    const ULONGLONG sc = json_util::Number(entry, kSc, 0);
    if (opcode > 0xFF || (queue != kAdminQueue && queue != kIoQueue) || sct > 7 || sc > 0xFF ||
        (sct == 0 && sc == 0)) {
      wrong =
          "nvme_status needs an nvme_opcode (0-255), queue admin or io, and a failing sct (0-7) / "
          "sc (0-255)";
    }
    rule.nvmeOpcode = static_cast<int>(opcode);
    rule.sct = static_cast<BYTE>(sct);
    rule.sc = static_cast<BYTE>(sc);
  } else if (kind == kFirmwareInfoMoreData || kind == kDownloadPowerLoss) {
    rule.kind =
        kind == kFirmwareInfoMoreData ? Kind::FirmwareInfoMoreData : Kind::DownloadPowerLoss;
    rule.device = fields.Text(kDevice);
    rule.nth = Dword(fields, kNth, 1);
    if (fields.Has(kNvmeOpcode) && rule.kind == Kind::DownloadPowerLoss) {
      rule.nvmeOpcode = Opcode(fields, kNvmeOpcode);
    }
    if (rule.nth == 0) wrong = kind + " needs nth >= 1";
  } else if (kind == kWeakSpiProgram) {
    rule.kind = Kind::WeakSpiProgram;
    rule.device = fields.Text(kDevice);
    rule.nth = Dword(fields, kNth, 1);
    if (fields.Has(kNvmeOpcode)) rule.nvmeOpcode = Opcode(fields, kNvmeOpcode);
    if (rule.nvmeOpcode && *rule.nvmeOpcode != kVendorWriteOpcode) {
      wrong = kind + " takes only the vendor write's nvme_opcode 0xFB";
    }
  } else if (kind == kStuckRegisterBits) {
    rule.kind = Kind::StuckRegisterBits;
    rule.device = fields.Text(kDevice);
    const ULONGLONG address = json_util::Number(entry, kAddress, 0x100000000ull);
    const ULONGLONG mask = json_util::Number(entry, kMask, 0);
    if (address > 0xFFFFFFFF || address % 4 != 0 || mask == 0 || mask > 0xFFFFFFFF) {
      wrong =
          "stuck_register_bits needs a word address (a multiple of 4) and a nonzero 32-bit mask";
    }
    rule.address = static_cast<DWORD>(address);
    rule.mask = static_cast<DWORD>(mask);
  } else if (kind == kFirmwareReturnCode) {
    rule.kind = Kind::FirmwareReturnCode;
    rule.device = fields.Text(kDevice);
    rule.nth = Dword(fields, kNth, 1);
    const ULONGLONG function = json_util::Number(entry, kFunction, 0);
    const ULONGLONG code = json_util::Number(entry, kReturnCode, 0x100000000ull);
    if (function < 1 || function > 3 || code > 0xFFFFFFFF || rule.nth == 0) {
      wrong = "firmware_return_code needs a function (1-3), a return_code and nth >= 1";
    }
    rule.function = static_cast<DWORD>(function);
    rule.returnCode = static_cast<DWORD>(code);
  } else if (kind == kLlfFault) {
    rule.kind = Kind::LlfFault;
    rule.device = fields.Text(kDevice);
    rule.neverFinish = fields.Flag(kNeverFinish, false);
    const ULONGLONG code = json_util::Number(entry, kErrorCode, 0);
    if (rule.neverFinish == (code != 0) || code > 0xFFFF) {
      wrong = "llf_fault needs either never_finish or a nonzero error_code (up to 0xFFFF)";
    }
    rule.llfError = static_cast<WORD>(code);
    if (wrong.empty()) (void)ReadFailWords(entry, rule.llfFailWords, wrong);
  } else if (kind == kRegistryPowerCut) {
    rule.kind = Kind::RegistryPowerCut;
    rule.nth = Dword(fields, kNth, 1);
    rule.registryKey = fields.Text(kKey);
    rule.spent = fields.Flag(kSpent, false);
    if (rule.nth == 0) wrong = "registry_power_cut needs nth >= 1";
  } else if (kind == kBackgroundIo) {
    rule.kind = Kind::BackgroundIo;
    rule.device = fields.Text(kDevice);
    const ULONGLONG io = json_util::Number(entry, kIoPerCommand, 1);
    const ULONGLONG lasts = json_util::Number(entry, kLasts, 0);
    if (io == 0 || io > 0xFFFF || lasts > 0xFFFFFFFF) {
      wrong = "background_io needs io_per_command 1-65535 and lasts 0 (always) or a command count";
    }
    rule.ioPerCommand = static_cast<DWORD>(io);
    rule.lasts = static_cast<DWORD>(lasts);
  } else {
    wrong = "unknown fault kind \"" + kind +
            "\" (fail_nth, drop, open_fail, nvme_status, firmware_info_more_data, llf_fault, "
            "download_power_loss, firmware_return_code, background_io, need_reboot, "
            "zero_max_transfer, weak_spi_program, stuck_register_bits or registry_power_cut)";
  }
  if (!fields.Ok() || !wrong.empty()) return refuse();
  return rule;
}

}  // namespace sim
