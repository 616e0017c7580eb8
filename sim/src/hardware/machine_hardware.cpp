/*
 * Serves the machine's physical memory and PCI configuration spaces to the platform's hardware
 * interface, backed by two JSON state documents in the machine's hardware folder. Addresses inside
 * the ECAM window taken from the first allocation of the MCFG table are split into bus, device,
 * function and offset and routed to configuration spaces; all others go to RAM pages. A
 * configuration space starts as the function's reset image and is replaced by its saved copy once
 * written, with each write storing the whole space again. Every access holds the served machine's
 * lock.
 */
#include "machine_hardware.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "common/json_util.h"
#include "pci_config_image.h"
#include "programs/state_document.h"
#include "sim/device_namespace.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "tree/tree_builder.h"

namespace sim::hardware {
namespace {

// RAM is saved in 4 KiB pages, the same stride ECAM gives one function.
constexpr ULONGLONG kPageSize = 4096;

// One MCFG allocation, with base already moved to the address of startBus.
struct EcamWindow {
  ULONGLONG base = 0;
  DWORD startBus = 0;
  DWORD endBus = 0;
  [[nodiscard]] ULONGLONG End() const { return base + ((ULONGLONG)(endBus + 1) << 20); }
};

// The first allocation of the machine's MCFG table, when it has one.
std::optional<EcamWindow> EcamOf() {
  for (const auto& table : CurrentOsFacts().acpiTables) {
    if (table.bytes.size() < 56 || std::memcmp(table.bytes.data(), "MCFG", 4) != 0) continue;
    EcamWindow window;
    // In the ACPI MCFG table the first allocation follows the 44 bytes of header and reserved
    // field: a 64-bit base at 44, segment group at 52, start and end bus at 54 and 55, hence the
    // 56-byte minimum.
    std::memcpy(&window.base, table.bytes.data() + 44, sizeof window.base);
    window.startBus = table.bytes[54];
    window.endBus = table.bytes[55];
    // The allocation's base addresses bus 0 and each bus takes 1 MiB, so adding startBus << 20
    // makes base the address of startBus.
    window.base += (ULONGLONG)window.startBus << 20;
    return window;
  }
  return std::nullopt;
}

std::string FunctionKey(DWORD bus, DWORD device, DWORD function) {
  char text[16];
  // Masks keep each field to its width, e.g. bus 1, device 20, function 3 gives "01:14.3", well
  // inside the buffer.
  std::snprintf(text, sizeof text, "%02x:%02x.%x", bus & 0xFF, device & 0x1F, function & 7);
  return text;
}

class MachineHardware final : public platform::machine::Hardware {
 public:
  [[nodiscard]] bool Decodes(ULONGLONG address, std::size_t length) override {
    // Written as length <= end - address so address + length cannot wrap; e.g. address
    // kPhysicalEnd - 4 with length 8 is refused.
    return length != 0 && address < kPhysicalEnd && length <= kPhysicalEnd - address;
  }

  [[nodiscard]] bool ReadPhysical(ULONGLONG address, void* buffer, std::size_t length) override {
    if (!Decodes(address, length)) return false;
    Machine& machine = ServedMachine();
    std::lock_guard lock(machine.Lock());
    auto* out = static_cast<BYTE*>(buffer);
    if (const auto ecam = InEcam(address)) {
      const auto spaces = ReadStateDocument(ConfigFile(machine));
      // Each function fills one 4 KiB ECAM page, so the map builds each function at most once per
      // read even when the read crosses functions.
      std::map<ULONGLONG, std::optional<ConfigSpace>> functions;  // by ECAM page
      for (std::size_t i = 0; i < length; ++i) {
        // E.g. at 0x1A3010 gives bus startBus + 1, device 20, function 3 and offset 0x10.
        const ULONGLONG at = address + i - ecam->base;
        auto [it, added] = functions.try_emplace(at >> 12);
        if (added) {
          it->second = SpaceOf(machine, spaces, static_cast<DWORD>(at >> 20) + ecam->startBus,
                               (at >> 15) & 0x1F, (at >> 12) & 7);
        }
        // A function the topology lacks reads 0xFF, all ones as on real hardware.
        out[i] = it->second ? (*it->second)[at & 0xFFF] : 0xFF;
      }
      return true;
    }
    const auto pages = ReadStateDocument(MemoryFile(machine));
    for (std::size_t i = 0; i < length; ++i) out[i] = RamByte(pages, address + i);
    return true;
  }

  [[nodiscard]] bool WritePhysical(ULONGLONG address, const void* bytes,
                                   std::size_t length) override {
    if (!Decodes(address, length)) return false;
    Machine& machine = ServedMachine();
    std::lock_guard lock(machine.Lock());
    const auto* in = static_cast<const BYTE*>(bytes);
    if (const auto ecam = InEcam(address)) {
      for (std::size_t i = 0; i < length; ++i) {
        const ULONGLONG at = address + i - ecam->base;
        (void)WriteConfig(machine, static_cast<DWORD>(at >> 20) + ecam->startBus, (at >> 15) & 0x1F,
                          (at >> 12) & 7, at & 0xFFF, in + i, 1);
      }
      return true;
    }
    return UpdateStateDocument(MemoryFile(machine), [&](nlohmann::json& pages) {
      for (std::size_t i = 0; i < length; ++i) PutRamByte(pages, address + i, in[i]);
      return true;
    });
  }

  [[nodiscard]] ULONG ReadPciConfig(ULONG bus, ULONG device, ULONG function, ULONG offset,
                                    void* buffer, ULONG length) override {
    Machine& machine = ServedMachine();
    std::lock_guard lock(machine.Lock());
    const auto space =
        SpaceOf(machine, ReadStateDocument(ConfigFile(machine)), bus, device, function);
    // The HAL path reaches only the first 256 bytes; an absent function or an offset past them
    // gives a count of 0.
    if (!space || offset >= 256) return 0;
    // E.g. offset 250 with length 16 copies 6 bytes.
    const ULONG count = std::min<ULONG>(length, 256 - offset);
    std::memcpy(buffer, space->data() + offset, count);
    return count;
  }

  [[nodiscard]] ULONG WritePciConfig(ULONG bus, ULONG device, ULONG function, ULONG offset,
                                     const void* bytes, ULONG length) override {
    Machine& machine = ServedMachine();
    std::lock_guard lock(machine.Lock());
    if (offset >= 256) return 0;
    const ULONG count = std::min<ULONG>(length, 256 - offset);
    return WriteConfig(machine, bus, device, function, offset, static_cast<const BYTE*>(bytes),
                       count);
  }

 private:
  static std::filesystem::path ConfigFile(const Machine& machine) {
    return machine.StateFolder("hardware") / "pci_config.json";
  }
  static std::filesystem::path MemoryFile(const Machine& machine) {
    return machine.StateFolder("hardware") / "physical_memory.json";
  }

  static std::optional<EcamWindow> InEcam(ULONGLONG address) {
    // The ACPI tables are scanned again on each access.
    auto ecam = EcamOf();
    if (ecam && address >= ecam->base && address < ecam->End()) return ecam;
    return std::nullopt;
  }

  // The reset image of a function of the machine, or nullopt when none sits there.
  static std::optional<ConfigSpace> ResetSpaceOf(const Machine& machine, DWORD bus, DWORD device,
                                                 DWORD function) {
    const Topology& topology = machine.GetTopology();
    // Root ports are matched on bus 0 before the topology's controllers, and get a bridge image
    // with their secondary bus.
    for (const RootPort& port : RootPortsOf(topology)) {
      const ControllerInfo& f = port.function;
      if (bus == 0 && f.device == device && f.function == function)
        return ResetConfigSpace(f, true, port.secondaryBus);
    }
    for (const ControllerInfo& c : topology.controllers) {
      if (c.bus == bus && c.device == device && c.function == function)
        return ResetConfigSpace(c, false, 0);
    }
    return std::nullopt;
  }

  // The space as it stands: the saved one when it was ever written.
  static std::optional<ConfigSpace> SpaceOf(const Machine& machine, const nlohmann::json& saved,
                                            DWORD bus, DWORD device, DWORD function) {
    auto space = ResetSpaceOf(machine, bus, device, function);
    // Saved bytes for a function the topology lacks are never used.
    if (!space) return std::nullopt;
    const std::string key = FunctionKey(bus, device, function);
    if (saved.contains(key) && saved[key].is_string()) {
      const auto bytes = json_util::HexToBytes(saved[key].get<std::string>());
      // A saved copy that does not decode to the reset image's size is ignored in favour of the
      // reset image.
      if (bytes && bytes->size() == space->size())
        std::memcpy(space->data(), bytes->data(), space->size());
    }
    return space;
  }

  // Writes bytes of a function's space; the count written (0 when no function sits there).
  static ULONG WriteConfig(const Machine& machine, DWORD bus, DWORD device, DWORD function,
                           ULONGLONG offset, const BYTE* bytes, ULONG length) {
    ULONG written = 0;
    const bool stored = UpdateStateDocument(ConfigFile(machine), [&](nlohmann::json& saved) {
      // The space is rebuilt from the document being updated, so earlier writes to the same
      // function are kept around the new bytes.
      auto space = SpaceOf(machine, saved, bus, device, function);
      if (!space) return false;
      // Clamped to the end of the space; ECAM offsets stay below 0x1000 and HAL offsets below 256.
      written = static_cast<ULONG>(std::min<ULONGLONG>(length, space->size() - offset));
      std::memcpy(space->data() + offset, bytes, written);
      saved[FunctionKey(bus, device, function)] =
          json_util::BytesToHex(space->data(), space->size());
      return true;
    });
    return stored ? written : 0;
  }

  static std::string PageKey(ULONGLONG address) {
    // Keys are page bases, e.g. 0x12345 is filed under page 0x12000.
    return json_util::Hex(address & ~(kPageSize - 1), 9);
  }

  static BYTE RamByte(const nlohmann::json& pages, ULONGLONG address) {
    const std::string key = PageKey(address);
    // A page never written, or saved malformed, reads 0.
    if (!pages.contains(key) || !pages[key].is_string()) return 0;
    const auto bytes = json_util::HexToBytes(pages[key].get<std::string>());
    const std::size_t at = address & (kPageSize - 1);
    return bytes && bytes->size() == kPageSize ? static_cast<BYTE>((*bytes)[at]) : 0;
  }

  static void PutRamByte(nlohmann::json& pages, ULONGLONG address, BYTE value) {
    const std::string key = PageKey(address);
    // A page not yet saved, or saved with the wrong size, starts as zeros, and the whole page is
    // stored back after the one byte changes.
    std::string bytes(kPageSize, '\0');
    if (pages.contains(key) && pages[key].is_string()) {
      const auto saved = json_util::HexToBytes(pages[key].get<std::string>());
      if (saved && saved->size() == kPageSize) bytes = *saved;
    }
    bytes[address & (kPageSize - 1)] = static_cast<char>(value);
    pages[key] = json_util::BytesToHex(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  }
};

}  // namespace

platform::machine::Hardware& ServedHardware() {
  // A function-local static: one instance for all callers, built on the first call.
  static MachineHardware hardware;
  return hardware;
}

}  // namespace sim::hardware
