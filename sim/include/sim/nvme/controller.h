// A simulated NVMe controller of the maker (QC1100/QC1200/QC1500/QC1700
// families) or of another vendor: admin and NVM command sets, the maker's
// vendor commands over the controller's 32-bit address space, LLF jobs on the
// machine clock, firmware slots, and the state that survives power cycles.
// It knows nothing of Windows requests: the route front-ends translate.
#pragma once

#include "sim/api.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/nvme/command.h"
#include "sim/nvme/family.h"
#include "win/types.h"

namespace sim {
class SharedState;
}

namespace sim::nvme {

// Milliseconds of the machine clock.
using MillisecondClock = std::function<ULONGLONG()>;

// A chip at one flash position (channel, CE), with its own ID bytes or the
// geometry's.
struct NandChip {
  BYTE channel = 0;
  BYTE ce = 0;
  std::optional<std::array<BYTE, 8>> id;
  // A 16-bit bus: an ID read by position shows each byte on both lanes.
  bool x16 = false;
};

struct NandGeometry {
  BYTE channels = 4;
  BYTE cesPerChannel = 2;
  BYTE diesPerCe = 1;
  DWORD pagesPerBlock = 256;
  DWORD blocksPerDie = 1024;
  std::array<BYTE, 8> id{0x2C, 0xC3, 0x08, 0x32, 0xEA, 0x30, 0x00, 0x00};
  std::string typeText = "B47R";  // NAND code of the firmware-slot log page
  // Factory bad blocks: channel, CE, die, block.
  std::vector<std::array<DWORD, 4>> badBlocks;
  // The fitted positions when not every channel carries every CE; empty:
  // each channel below `channels` with each CE below `cesPerChannel`.
  std::vector<NandChip> chips;
};

// A word the factory burnt into the efuse, from byte `index` on.
struct EfuseWord {
  BYTE index = 0;
  DWORD value = 0;
};

struct ControllerConfig {
  const FamilyInfo* family = nullptr;  // required
  std::string serial = "QX0000000001";
  std::string model;  // empty: the family's model text
  std::string firmwareRevision = "1.0.0";
  ULONGLONG capacityBlocks = 2097152;  // 512-byte logical blocks
  std::optional<WORD> deviceId;        // default: the family's first
  // The PCI header's vendor and subsystem vendor IDs, which Identify VID and
  // SSVID repeat; default: the family's.
  std::optional<WORD> vendorId;
  std::optional<WORD> subsystemVendorId;
  // Identify VID when the firmware reports another than the PCI header's
  // (0 for a drive whose Identify data is not filled in).
  std::optional<WORD> identifyVendorId;
  BYTE edition = 1;      // 0 = A, 1 = B, ...
  bool dramLess = true;  // strap bit 27 clear
  DWORD strapExtra =
      0x000000B0;          // strap bits other than 27 (7: 5 cycles, 5: no forced LLF, 4: 1.8 V)
  BYTE spiVersionTag = 0;  // the SPI code's version tag (register 0xA003FFD0)
  // The thermal sensor's word (register 0xFF5011A8) once the MDIO set-up
  // turned the sensor on: degrees x 8192 (0x50000: 40 degrees).
  DWORD thermalSensor = 0x50000;
  std::vector<EfuseWord> efuse;  // the factory's efuse words
  DWORD firmwareFeatures = 0;    // Identify Namespace word at 4084
  DWORD secondVendorWord = 0;    // Identify Namespace word at 4080
  bool bootsSpiCode = true;      // fresh NOR carries the download tag
  // The NAND of a new drive holds the system an LLF writes: the SPI code
  // then starts the full firmware.
  bool formatted = true;
  // Without the download tag in its NOR the ROM code starts the NAND's
  // system itself: the full firmware then runs in ROM mode (the device
  // mode register's EA bit clear).
  bool romBootsSystem = false;
  bool norLocked = false;  // a new drive's NOR is write-protected
  // Format NVM can erase cryptographically (Identify Controller FNA bit 2).
  bool formatCryptoErase = true;
  std::optional<ActivationReset> activation;  // default: the family's
  NandGeometry nand;
  // The system block's flash vendor word and plane count, which the running
  // firmware shows (families with a system block only). The default word
  // names the part `nand` carries by default (R74B, read B47R).
  DWORD sblkFlashVendor = 0x00002010;
  BYTE sblkPlanes = 2;
  // The OTP's controller is dead: its status bits never set.
  bool otpDead = false;
  // How long every LLF job of the drive runs on the machine clock; empty:
  // each job as long as its kind takes (an LLF all 20 s, an init 3 s ...).
  std::optional<DWORD> llfJobMs;
  std::filesystem::path stateFolder;  // empty: nothing persists
  MillisecondClock clock;             // empty: time stands still at 0
  // The machine time of the machine's last power-on, when the drive powered
  // on too; empty: when the controller was built.
  MillisecondClock powerOnTime;
  // Told when the controller loses its power (a power-loss fault): the
  // machine takes the device away until its power cycle.
  std::function<void()> powerLost;
};

// MDTS of Identify Controller (2^9 pages of 4 KiB): a command that moves
// more data ends with Invalid Field in Command.
inline constexpr BYTE kMdtsExponent = 9;
inline constexpr std::size_t kMaxDataTransferBytes = std::size_t{4096} << kMdtsExponent;

// A fault a test or machine.json can set on LLF jobs. A job that fails
// leaves `failWords` (at most 255) as its failure information.
struct LlfFault {
  enum class Kind { None, FailWithCode, NeverFinish } kind = Kind::None;
  WORD errorCode = 0;
  std::vector<DWORD> failWords = {};
};

// A fault the machine injects into one command, decided before it runs: the
// command completes with the status without running, or the power is lost
// while it runs (an unsafe shutdown: volatile state such as the download
// buffer is gone and the command is aborted). Whatever its kind, another
// program's reads and writes may reach the drive first: they move the SMART
// traffic counters as host I/O does.
struct CommandFault {
  // WeakProgram: an SPI program (or a vendor write) runs, but the first
  // byte it programs keeps its lowest bit.
  enum class Kind { None, Status, PowerLoss, WeakProgram } kind = Kind::None;
  StatusType sct = StatusType::Generic;
  BYTE sc = 0;
  DWORD backgroundIo = 0;  // reads and as many writes, of kBackgroundIoBlocks each
};
inline constexpr DWORD kBackgroundIoBlocks = 8;
using CommandFaultSource = std::function<CommandFault(Queue, const NvmeCommand&)>;

class SIM_API Controller {
 public:
  // Builds the controller; with a state folder, each of its operations below
  // holds the folder (state/shared_state.h): it serves the drive as the
  // folder has it and leaves its changes there before it returns.
  explicit Controller(ControllerConfig config);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Runs one command. `data` is the command's data transfer (the routes size
  // it from the command); the transfer length comes from the command and is
  // never taken beyond the span. A span beyond MDTS is refused unread.
  [[nodiscard]] NvmeCompletion Execute(Queue queue, const NvmeCommand& command,
                                       std::span<BYTE> data);

  // Power off and on: committed images activate, volatile state clears,
  // a controller that lost its power answers again.
  void PowerCycle();
  // Whether the controller lost its power and answers nothing until the
  // machine's power cycle.
  [[nodiscard]] bool Offline() const;
  // Controller reset: images waiting for a controller reset activate,
  // features return to their defaults.
  void Reset();
  // The state is in the state folder after every operation; this holds the
  // folder once more and is true.
  [[nodiscard]] bool Save();

  [[nodiscard]] const FamilyInfo& Family() const;
  [[nodiscard]] WORD PciVendorId() const;
  [[nodiscard]] WORD PciDeviceId() const;
  [[nodiscard]] WORD PciSubsystemVendorId() const;
  [[nodiscard]] WORD PciSubsystemId() const;
  // The revision the controller runs (Identify FR and the LLF information).
  [[nodiscard]] std::string ActiveRevision() const;

  // The controller's 32-bit address space, as the vendor register and block
  // commands reach it. False when a byte lies outside the family's map.
  [[nodiscard]] bool ReadMemory(DWORD address, std::span<BYTE> out);
  [[nodiscard]] bool WriteMemory(DWORD address, std::span<const BYTE> in);

  // The machine re-enumerates the device when it reboots itself: the device
  // leaves and comes back after `awayMs` milliseconds.
  void SetRebootHandler(std::function<void(DWORD awayMs)> handler);
  void SetLlfFault(LlfFault fault);
  // Register bits that read 0 whatever is written: the mask per word address.
  void SetStuckRegisterBits(std::map<DWORD, DWORD> stuck);
  // The thermal sensor's word from now on (ControllerConfig::thermalSensor).
  void SetThermalSensor(DWORD word);
  // The OTP's 128 bytes as a drive left the factory with them (a short run
  // reads 0xFF, unprogrammed, behind it), for a test that needs a fresh or
  // a filled OTP; the OTP's registers program it only bit by bit.
  void ReplaceOtp(std::span<const BYTE> bytes);
  // Asked before every command; an empty source injects nothing.
  void SetCommandFaults(CommandFaultSource source);

  // The state folder as the processes of the machine share it: a model that
  // keeps state of its own beside the controller's (a USB bridge) adds its
  // parts and holds it around its requests.
  [[nodiscard]] SharedState& Shared();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim::nvme
