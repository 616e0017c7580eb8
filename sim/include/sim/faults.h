// Faults the machine applies to device requests and opens: from machine.json
// ("faults": [...]) and from tests. Request faults are checked by
// sim::Dispatch; open faults by the device namespace before it opens a path.
#pragma once

#include "sim/api.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/endpoint.h"
#include "sim/topology.h"

namespace sim {

// The names of a fault entry in machine.json: its kinds and fields. FaultRule's
// JSON form and the tools that write entries (fwsim inject) use these.
namespace fault_json {
inline constexpr char kKind[] = "kind";
inline constexpr char kFailNth[] = "fail_nth";
inline constexpr char kDrop[] = "drop";
inline constexpr char kOpenFail[] = "open_fail";
inline constexpr char kNvmeStatus[] = "nvme_status";
inline constexpr char kFirmwareInfoMoreData[] = "firmware_info_more_data";
inline constexpr char kLlfFault[] = "llf_fault";
inline constexpr char kDownloadPowerLoss[] = "download_power_loss";
inline constexpr char kFirmwareReturnCode[] = "firmware_return_code";
inline constexpr char kBackgroundIo[] = "background_io";
inline constexpr char kNeedReboot[] = "need_reboot";
inline constexpr char kZeroMaxTransfer[] = "zero_max_transfer";
inline constexpr char kWeakSpiProgram[] = "weak_spi_program";
inline constexpr char kStuckRegisterBits[] = "stuck_register_bits";
inline constexpr char kRegistryPowerCut[] = "registry_power_cut";

inline constexpr char kCode[] = "code";
inline constexpr char kNth[] = "nth";
inline constexpr char kError[] = "error";
inline constexpr char kNvmeOpcode[] = "nvme_opcode";
inline constexpr char kScsiOpcode[] = "scsi_opcode";
inline constexpr char kDevice[] = "device";
inline constexpr char kPath[] = "path";
inline constexpr char kSpent[] = "spent";
inline constexpr char kQueue[] = "queue";  // kAdminQueue or kIoQueue
inline constexpr char kAdminQueue[] = "admin";
inline constexpr char kIoQueue[] = "io";
inline constexpr char kSct[] = "sct";
inline constexpr char kSc[] = "sc";
inline constexpr char kNeverFinish[] = "never_finish";
inline constexpr char kErrorCode[] = "error_code";
inline constexpr char kFailWords[] = "fail_words";
inline constexpr char kFunction[] = "function";
inline constexpr char kReturnCode[] = "return_code";
inline constexpr char kIoPerCommand[] = "io_per_command";
inline constexpr char kLasts[] = "lasts";
inline constexpr char kAddress[] = "address";
inline constexpr char kMask[] = "mask";
inline constexpr char kKey[] = "key";
}  // namespace fault_json

struct SIM_API FaultRule {
  enum class Kind {
    FailNth,               // the driver fails a request with a Windows error
    Drop,                  // a device is gone
    OpenFail,              // an open of a path fails once
    NvmeStatus,            // a drive completes a command with a given status
    FirmwareInfoMoreData,  // a firmware-information request answers ERROR_MORE_DATA
    LlfFault,              // a drive's LLF jobs never finish, or fail with a code
    DownloadPowerLoss,     // power is lost during a Firmware Image Download (or a command
                           // of `nvmeOpcode`)
    FirmwareReturnCode,    // a Windows firmware request answers a given ReturnCode
    BackgroundIo,          // another program reads and writes a drive
    NeedReboot,            // a property change of a device waits for a restart
    ZeroMaxTransfer,       // an adapter reports a maximum transfer length of 0
    WeakSpiProgram,        // an SPI program from RAM (or a vendor write) leaves a bit unprogrammed
    StuckRegisterBits,     // bits of a controller register read 0 whatever is written
    RegistryPowerCut,      // the PC loses its power right after a registry change
  } kind = Kind::FailNth;
  // FailNth: the nth (1-based) matching request fails with `error`.
  DWORD code = 0;  // control code to match (0 = any code)
  // An NVMe command the decoded request carries; DownloadPowerLoss and
  // WeakSpiProgram: the admin command they take instead of their own
  // (Firmware Image Download, the SPI program from RAM).
  std::optional<int> nvmeOpcode;
  std::optional<int> scsiOpcode;  // matched on the decoded "cdb" first byte
  // FailNth: endpoint trace name to match; the drive faults: the drive's
  // model key ("nvme1", "rst0.disk1"); empty = any.
  std::string device;
  // The nth matching request or command; for NvmeStatus 0 means every one.
  DWORD nth = 1;
  DWORD error = 0;
  // Drop: the device key (and every device under it) is gone.
  // NeedReboot: the device key whose enabling or disabling through the
  // class installer reports DI_NEEDREBOOT.
  // ZeroMaxTransfer: the device key whose adapter (and the adapter of every
  // device under it) reports a maximum transfer length of 0.
  // OpenFail: the path (case-insensitive) fails to open once with `error`.
  std::string path;
  // NvmeStatus: a command of `nvmeOpcode` on this queue completes with
  // SCT/SC without running.
  bool ioQueue = false;
  BYTE sct = 0;
  BYTE sc = 0;
  // LlfFault: jobs never finish, or fail half way with llfError and leave
  // llfFailWords (at most 255) as their failure information.
  bool neverFinish = false;
  WORD llfError = 0;
  std::vector<DWORD> llfFailWords;
  // FirmwareReturnCode: the nth request of this function (1 information,
  // 2 download, 3 activate) answers this ReturnCode without reaching the drive.
  DWORD function = 0;
  DWORD returnCode = 0;
  // BackgroundIo: before each command of the drive, `ioPerCommand` reads and
  // as many writes of another program reach it, for its first `lasts`
  // commands (0: for as long as the fault stands).
  DWORD ioPerCommand = 1;
  DWORD lasts = 0;
  // StuckRegisterBits: the bits `mask` of the register at `address` read 0
  // whatever the host writes, for as long as the fault stands.
  DWORD address = 0;
  DWORD mask = 0;
  // RegistryPowerCut: the nth change (a value set or deleted, a key created
  // or deleted) that a program makes under a key whose path holds
  // `registryKey` (any case; empty: any key) takes effect, and the PC's power
  // goes at once: the program ends where it stood. Spent once it fired, so
  // that the programs after the next power-on run whole.
  std::string registryKey;
  // Internal state.
  DWORD seen = 0;
  bool spent = false;

  [[nodiscard]] nlohmann::json ToJson() const;
  // nullopt (and the reason in *error) for an entry that does not describe a
  // fault; the reason names the field at fault after `entryPath`, the
  // entry's path in its document ("faults[2]"; empty: the field alone).
  [[nodiscard]] static std::optional<FaultRule> FromJson(const nlohmann::json& entry,
                                                         std::string* error,
                                                         std::string_view entryPath = {});
};

// What a drive does with one NVMe command under the machine's faults.
struct NvmeCommandFault {
  // WeakProgram: the command runs, and the first NOR byte it programs keeps
  // its lowest bit as it was (the host's compare finds it).
  enum class Kind { None, Status, PowerLoss, WeakProgram } kind = Kind::None;
  BYTE sct = 0;  // Status: the completion's status
  BYTE sc = 0;
  // Reads and writes of another program that reach the drive before the
  // command (each kind this many times), whatever the command's fault.
  DWORD backgroundIo = 0;
};

struct LlfFaultSetting {
  bool neverFinish = false;
  WORD errorCode = 0;
  std::vector<DWORD> failWords;
};

// Why the machine does not have what the fault names (a device, or a drive
// of the kind the fault needs); empty when it does.
[[nodiscard]] SIM_API std::string FaultTargetProblem(const FaultRule& rule,
                                                     const Topology& topology);

class SIM_API Faults {
 public:
  Faults() = default;
  // Rules loaded from machine.json's "faults"; an open fault that fires is
  // written back as spent, so "once" holds across processes. False (and the
  // entry and its fault in *error) when an entry describes no fault.
  [[nodiscard]] bool Load(const nlohmann::json& entries, std::filesystem::path machineJson,
                          std::string* error);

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
  // The drive faults, asked by the drive models with their model key. Each
  // call of OnNvmeCommand / OnFirmwareInformation counts against the rules.
  // `sub` is the vendor command's sub-command (CDW13 bits 23:16).
  [[nodiscard]] NvmeCommandFault OnNvmeCommand(const std::string& deviceKey, bool ioQueue,
                                               BYTE opcode, BYTE sub = 0);
  [[nodiscard]] bool OnFirmwareInformation(const std::string& deviceKey);
  // The ReturnCode a Windows firmware request of `function` must answer, or nullopt.
  [[nodiscard]] std::optional<DWORD> OnFirmwareRequest(const std::string& deviceKey,
                                                       DWORD function);
  // Whether the power goes after this change of the registry key `keyPath`
  // (counted against the rules; the rule that fires is spent).
  [[nodiscard]] bool OnRegistryChange(std::wstring_view keyPath);
  [[nodiscard]] std::optional<LlfFaultSetting> LlfFaultFor(const std::string& deviceKey) const;
  // The register bits that stay 0 on the drive: the mask per register address.
  [[nodiscard]] std::map<DWORD, DWORD> StuckRegisterBitsFor(const std::string& deviceKey) const;
  // Whether a property change of the device key waits for a restart.
  [[nodiscard]] bool NeedsReboot(std::string_view deviceKey) const;
  // Whether the adapter of the device key reports no maximum transfer.
  [[nodiscard]] bool ZeroesMaxTransfer(std::string_view deviceKey) const;
  // Whether a device key is dropped.
  [[nodiscard]] bool IsDropped(std::string_view deviceKey) const;
  [[nodiscard]] std::vector<std::string> DroppedKeys() const;

 private:
  std::optional<DWORD> Count(const std::string& device, const IoRequest& request,
                             const std::string& decoded, bool opcodePhase);
  void PersistSpent(std::size_t index);

  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
  std::vector<bool> fromFile_;  // loaded from machine.json, in its order
  std::filesystem::path machineJson_;
};

}  // namespace sim
