// The state folder of a controller: state.json (slots, counters, switches),
// nor.bin, efuse.bin, otp.bin, slot<N>.bin (images a commit stored), and
// the sparse block and NAND files. Missing files leave the factory state.
#include <nlohmann/json.hpp>

#include <string>

#include "command_handlers.h"
#include "common/state_files.h"

namespace sim::nvme {

namespace {

using nlohmann::json;

// powerOnMs is passed separately so the saved value can include the time since the current
// power-on.
json HealthToJson(const HealthCounters& h, ULONGLONG powerOnMs) {
  return {{"blocksRead", h.blocksRead},
          {"blocksWritten", h.blocksWritten},
          {"hostReadCommands", h.hostReadCommands},
          {"hostWriteCommands", h.hostWriteCommands},
          {"powerCycles", h.powerCycles},
          {"powerOnMs", powerOnMs},
          {"unsafeShutdowns", h.unsafeShutdowns},
          {"mediaErrors", h.mediaErrors},
          {"errorLogEntries", h.errorLogEntries}};
}

// Absent keys read as zero, so a state.json lacking a counter still loads.
HealthCounters HealthFromJson(const json& j) {
  HealthCounters h;
  h.blocksRead = j.value("blocksRead", 0ULL);
  h.blocksWritten = j.value("blocksWritten", 0ULL);
  h.hostReadCommands = j.value("hostReadCommands", 0ULL);
  h.hostWriteCommands = j.value("hostWriteCommands", 0ULL);
  h.powerCycles = j.value("powerCycles", 0ULL);
  h.powerOnMs = j.value("powerOnMs", 0ULL);
  h.unsafeShutdowns = j.value("unsafeShutdowns", 0ULL);
  h.mediaErrors = j.value("mediaErrors", 0ULL);
  h.errorLogEntries = j.value("errorLogEntries", 0ULL);
  return h;
}

// Slot files are numbered from 1: slot index 0 is slot1.bin.
std::string SlotFile(std::size_t slot) { return "slot" + std::to_string(slot) + ".bin"; }

// A missing file, or one whose size differs from target, leaves target as it was.
void LoadBytes(const std::filesystem::path& path, std::vector<BYTE>& target) {
  if (auto bytes = ReadWholeFile(path); bytes && bytes->size() == target.size())
    target = std::move(*bytes);
}

}  // namespace

// Every part is written even after one fails, and the result is false if any failed. An empty
// state folder means nothing is persisted and counts as success.
bool SaveControllerState(const ControllerState& state) {
  const auto& folder = state.config.stateFolder;
  if (folder.empty()) return true;
  json slots = json::array();
  bool ok = true;
  const auto& all = state.firmware.Slots();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // An empty slot is saved as null to keep the positions of later slots.
    if (!all[i]) {
      slots.push_back(nullptr);
      continue;
    }
    // The image flag records whether slot<N>.bin was written, so a load knows whether to read it.
    slots.push_back({{"revision", all[i]->revision}, {"image", !all[i]->image.empty()}});
    if (!all[i]->image.empty())
      ok = WriteFileAtomically(folder / SlotFile(i + 1), all[i]->image) && ok;
  }
  const auto pending = state.firmware.PendingSlot();
  // The saved powerOnMs is the stored total plus the time since power-on: 5000 stored, powered on
  // at 1000 and now 3000 gives 7000.
  const json document = {
      {"activeSlot", state.firmware.ActiveSlot()},
      {"runningRevision", state.firmware.ActiveRevision()},
      {"pendingSlot", pending ? json(*pending) : json(nullptr)},
      {"slots", slots},
      {"norLocked", state.norLocked},
      {"writeProtected", state.writeProtected},
      {"health",
       HealthToJson(state.health, state.health.powerOnMs + state.Now() - state.poweredOnAtMs)},
  };
  const std::string text = document.dump(2);
  // Each write comes before `&& ok`, so it still runs after an earlier part has failed.
  ok = WriteFileAtomically(folder / "state.json",
                           std::span(reinterpret_cast<const BYTE*>(text.data()), text.size())) &&
       ok;
  const RegisterFile& registers = state.registers;
  ok = WriteFileAtomically(folder / "nor.bin", state.nor) && ok;
  ok = WriteFileAtomically(folder / "efuse.bin", registers.Efuse()) && ok;
  ok = WriteFileAtomically(folder / "otp.bin", registers.Otp()) && ok;
  ok = state.blocks.Save(folder) && ok;
  ok = state.nand.Save(folder) && ok;
  ok = SaveSessionState(state) && ok;
  return ok;
}

// The binary files load first and independently. A missing or unparseable state.json leaves the
// switches, counters and slots as they were.
void LoadControllerState(ControllerState& state) {
  const auto& folder = state.config.stateFolder;
  if (folder.empty()) return;
  LoadBytes(folder / "nor.bin", state.nor);
  LoadBytes(folder / "efuse.bin", state.registers.Efuse());
  LoadBytes(folder / "otp.bin", state.registers.Otp());
  (void)state.blocks.Load(folder);
  (void)state.nand.Load(folder);
  const auto text = ReadWholeFile(folder / "state.json");
  if (!text) return;
  // This parse does not throw: bad JSON gives a discarded value, which fails the object test
  // below.
  const json document = json::parse(text->begin(), text->end(), nullptr, false);
  if (!document.is_object()) return;
  state.norLocked = document.value("norLocked", false);
  state.writeProtected = document.value("writeProtected", false);
  if (document.contains("health")) state.health = HealthFromJson(document["health"]);
  const json& slots = document.value("slots", json::array());
  // Slots beyond the controller's slot count are dropped, and slots absent from the file stay
  // empty.
  std::vector<std::optional<FirmwareSlot>> restored(state.firmware.SlotCount());
  for (std::size_t i = 0; i < restored.size() && i < slots.size(); ++i) {
    if (!slots[i].is_object()) continue;
    FirmwareSlot slot{slots[i].value("revision", std::string()), {}};
    // A slot marked with an image whose file is missing keeps its revision with an empty image.
    if (slots[i].value("image", false)) {
      if (auto image = ReadWholeFile(folder / SlotFile(i + 1))) slot.image = std::move(*image);
    }
    restored[i] = std::move(slot);
  }
  std::optional<BYTE> pending;
  // Only an unsigned number is taken; null or any other value leaves no pending slot.
  if (document.contains("pendingSlot") && document["pendingSlot"].is_number_unsigned()) {
    pending = document["pendingSlot"].get<BYTE>();
  }
  // activeSlot defaults to 1 and runningRevision to empty text.
  state.firmware.Restore(std::move(restored), document.value("activeSlot", BYTE{1}), pending,
                         document.value("runningRevision", std::string()));
}

}  // namespace sim::nvme
