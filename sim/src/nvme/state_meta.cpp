// state.json and the slot images: what a controller keeps across power loss
// beside its media (firmware slots, SMART counters, the error log, self-test
// results, the sanitize status, the NOR lock and write protection).
#include <climits>

#include <nlohmann/json.hpp>

#include "common/field_reader.h"
#include "common/state_files.h"
#include "state/state_bytes.h"
#include "state_parts.h"

namespace sim::nvme {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Caps applied when state.json is read: error-log entries past the 64th and self-test results past
// the 20th are dropped without a fault.
constexpr std::size_t kMaxErrorLogEntries = 64;
constexpr std::size_t kMaxSelfTestResults = 20;

// Slot numbers in file names are 1-based, since callers pass the index plus one, so the first
// slot's image is "slot1.bin".
std::string SlotFile(std::size_t slot) { return "slot" + std::to_string(slot) + ".bin"; }

json HealthToJson(const HealthCounters& h) {
  return {{"blocksRead", h.blocksRead},
          {"blocksWritten", h.blocksWritten},
          {"hostReadCommands", h.hostReadCommands},
          {"hostWriteCommands", h.hostWriteCommands},
          {"powerCycles", h.powerCycles},
          {"powerOnMs", h.powerOnMs},
          {"unsafeShutdowns", h.unsafeShutdowns},
          {"mediaErrors", h.mediaErrors},
          {"errorLogEntries", h.errorLogEntries}};
}

// A counter missing from the health object reads as 0. An object that lacks some counters still
// loads, with those counters at zero.
HealthCounters HealthFromJson(FieldReader h) {
  HealthCounters health;
  health.blocksRead = h.Number("blocksRead", 0);
  health.blocksWritten = h.Number("blocksWritten", 0);
  health.hostReadCommands = h.Number("hostReadCommands", 0);
  health.hostWriteCommands = h.Number("hostWriteCommands", 0);
  health.powerCycles = h.Number("powerCycles", 0);
  health.powerOnMs = h.Number("powerOnMs", 0);
  health.unsafeShutdowns = h.Number("unsafeShutdowns", 0);
  health.mediaErrors = h.Number("mediaErrors", 0);
  health.errorLogEntries = h.Number("errorLogEntries", 0);
  return health;
}

// An empty slot is written as null. A filled slot records only its revision and whether it has an
// image, because the image bytes live in the slot files that SaveImages writes. The indented text
// ends with a newline.
std::string MetaText(const ControllerState& s) {
  json slots = json::array();
  for (const auto& slot : s.firmware.Slots()) {
    slots.push_back(slot ? json{{"revision", slot->revision}, {"image", !slot->image.empty()}}
                         : json(nullptr));
  }
  const auto pending = s.firmware.PendingSlot();
  json errorLog = json::array();
  for (const ErrorLogEntry& e : s.errorLog) {
    errorLog.push_back({{"count", e.count},
                        {"sqId", e.sqId},
                        {"cid", e.cid},
                        {"status", e.status},
                        {"nsid", e.nsid},
                        {"lba", e.lba}});
  }
  json results = json::array();
  for (const SelfTestResult& r : s.selfTest.results) {
    results.push_back({{"status", r.status}, {"powerOnHours", r.powerOnHours}, {"nsid", r.nsid}});
  }
  const Sanitize& sanitize = s.sanitize;
  const json document = {
      {"activeSlot", s.firmware.ActiveSlot()},
      {"runningRevision", s.firmware.ActiveRevision()},
      {"pendingSlot", pending ? json(*pending) : json(nullptr)},
      {"slots", slots},
      {"norLocked", s.norLocked},
      {"formatted", s.formatted},
      {"llfModeBits", s.registers.LatchedModeBits()},
      {"writeProtected", s.writeProtected},
      {"health", HealthToJson(s.health)},
      {"errorLog", errorLog},
      {"selfTestResults", results},
      {"sanitize",
       {{"running", sanitize.running},
        {"startMs", sanitize.startMs},
        {"durationMs", sanitize.durationMs},
        {"cdw10", sanitize.cdw10},
        {"status", sanitize.status}}},
      {"offline", s.offline},
  };
  return document.dump(2) + "\n";
}

// The values of state.json as bytes (state_bytes.h), in its order.
void LayMeta(const ControllerState& s, StateBytes& out) {
  // Each slot lays a presence flag before its fields, so an empty slot and a filled one never lay
  // the same bytes. Only the image's presence is laid, not its bytes; MetaPart catches image
  // changes through ImagesVersion.
  for (const auto& slot : s.firmware.Slots()) {
    out.Add(slot.has_value());
    if (slot) out.Add(std::string_view(slot->revision)).Add(!slot->image.empty());
  }
  // Every value MetaText writes must also be laid here. A change to a value that is written but
  // not laid never makes Changed true, so it is never saved.
  out.Add(s.firmware.ActiveSlot()).Add(std::string_view(s.firmware.ActiveRevision()));
  out.Add(s.firmware.PendingSlot()).Add(s.norLocked).Add(s.formatted).Add(s.writeProtected);
  out.Add(s.registers.LatchedModeBits());
  const HealthCounters& h = s.health;
  for (const ULONGLONG counter :
       {h.blocksRead, h.blocksWritten, h.hostReadCommands, h.hostWriteCommands, h.powerCycles,
        h.powerOnMs, h.unsafeShutdowns, h.mediaErrors, h.errorLogEntries}) {
    out.Add(counter);
  }
  // Each list's length goes before its entries. This way, lists that differ only in where one list
  // ends and the next begins still lay different bytes.
  out.Add(static_cast<std::uint64_t>(s.errorLog.size()));
  for (const ErrorLogEntry& e : s.errorLog)
    out.Add(e.count).Add(e.sqId).Add(e.cid).Add(e.status).Add(e.nsid).Add(e.lba);
  out.Add(static_cast<std::uint64_t>(s.selfTest.results.size()));
  for (const SelfTestResult& r : s.selfTest.results)
    out.Add(r.status).Add(r.powerOnHours).Add(r.nsid);
  const Sanitize& z = s.sanitize;
  out.Add(z.running).Add(z.startMs).Add(z.durationMs).Add(z.cdw10).Add(z.status);
  out.Add(s.offline);
}

class MetaPart final : public StatePart {
 public:
  // saved_ receives a lambda that lays the live state on demand. The lambda captures the state by
  // reference, so the ControllerState must outlive this part.
  explicit MetaPart(ControllerState& state)
      : s_(state), saved_([&state](StateBytes& out) { LayMeta(state, out); }) {}

  // A missing state.json gives the factory state. A file that cannot be parsed or validated
  // returns false with an error that names it.
  bool Load(const fs::path& folder, std::string* error) override {
    const fs::path file = folder / "state.json";
    const auto bytes = ReadWholeFile(file);
    if (!bytes) {
      Fresh();
    } else if (!Read(folder, file, *bytes, error)) {
      return false;
    }
    // Marking after a load records what was just read, or the factory state, as saved. Changed
    // then stays false until this process alters something, so the loaded state is not written
    // straight back.
    Mark();
    return true;
  }

  bool Changed() override {
    // Both checks are needed because the byte snapshot only sees whether a slot has an image.
    // Replacing an image's bytes under the same revision changes only ImagesVersion.
    return s_.firmware.ImagesVersion() != savedImages_ || saved_.Changed();
  }

  bool Save(const fs::path& folder, std::string* error) override {
    // Images are written before state.json, so a state.json that claims an image never reaches
    // disk ahead of that image. A failed image write returns before state.json and before Mark, so
    // the next Save tries again.
    if (s_.firmware.ImagesVersion() != savedImages_ && !SaveImages(folder, error)) return false;
    if (saved_.Changed()) {
      const std::string text = MetaText(s_);
      if (!WriteFileAtomically(
              folder / "state.json",
              std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()))) {
        return FileFault(folder / "state.json", "cannot be written", error);
      }
    }
    Mark();
    return true;
  }

 private:
  // The NOR lock and the formatted flag come from the configuration. Every other kept value starts
  // at zero, off or empty, and the latched LLF mode bits are cleared.
  void Fresh() {
    s_.firmware.ResetToFactory();
    s_.norLocked = s_.config.norLocked;
    s_.formatted = s_.config.formatted;
    s_.registers.SetLatchedModeBits(0);
    s_.writeProtected = false;
    s_.health = HealthCounters{};
    s_.errorLog.clear();
    s_.selfTest.results.clear();
    s_.sanitize = Sanitize{};
    s_.offline = false;
  }

  // Slot images beside state.json: one file per slot that holds one.
  bool SaveImages(const fs::path& folder, std::string* error) const {
    const auto& slots = s_.firmware.Slots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const fs::path file = folder / SlotFile(i + 1);
      // A slot that is empty or holds no image bytes has its file removed. The removal's error
      // code is ignored, so a file that was never there is not a fault.
      if (slots[i] && !slots[i]->image.empty()) {
        if (!WriteFileAtomically(file, slots[i]->image))
          return FileFault(file, "cannot be written", error);
      } else {
        std::error_code ec;
        fs::remove(file, ec);
      }
    }
    return true;
  }

  bool Read(const fs::path& folder, const fs::path& file, const std::vector<BYTE>& bytes,
            std::string* error) {
    // Parsing with exceptions turned off yields a discarded value on malformed input, which is
    // checked on the next line.
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return FileFault(file, "not JSON", error);
    // Faults from the readers land in this string. Every field is read into locals, and nothing in
    // s_ changes until the check after the last field finds the string empty.
    std::string fault;
    FieldReader top(document, "", &fault);
    const BYTE slotCount = s_.firmware.SlotCount();
    const json& slotList = top.List("slots");
    // A slot list whose length differs from the family's slot count is a fault. For example, 3
    // entries for a 2-slot family gives "3 slots where the family has 2", and the loop below stops
    // at once because Ok() is false.
    if (top.Ok() && slotList.size() != slotCount) {
      top.Fail("slots", std::to_string(slotList.size()) + " slots where the family has " +
                            std::to_string(slotCount));
    }
    std::vector<std::optional<FirmwareSlot>> slots(slotCount);
    for (std::size_t i = 0; i < slotList.size() && i < slots.size() && top.Ok(); ++i) {
      // A null entry stays an empty slot.
      if (slotList[i].is_null()) continue;
      FieldReader slot = top.Entry("slots", slotList, i);
      FirmwareSlot content{slot.Text("revision"), {}};
      // An image that state.json names must exist beside it and fit within kMaxImageBytes. Either
      // failure returns at once with the image file's name rather than state.json's.
      if (slot.Flag("image", false)) {
        const fs::path imageFile = folder / SlotFile(i + 1);
        auto image = ReadWholeFile(imageFile);
        if (!image) return FileFault(imageFile, "is missing (state.json names an image)", error);
        if (image->size() > FirmwareSlots::kMaxImageBytes)
          return FileFault(imageFile, "larger than a firmware image can be", error);
        content.image = std::move(*image);
      }
      slots[i] = std::move(content);
    }
    // activeSlot defaults to 1. pendingSlot stays empty when the key is absent or null, meaning no
    // activation waits.
    const auto active = static_cast<BYTE>(top.Number("activeSlot", 1, slotCount));
    std::optional<BYTE> pending;
    if (top.Has("pendingSlot") && !top.IsNull("pendingSlot"))
      pending = static_cast<BYTE>(top.Number("pendingSlot", 0, slotCount));
    const std::string running = top.Text("runningRevision");
    const bool norLocked = top.Flag("norLocked", s_.config.norLocked);
    const bool formatted = top.Flag("formatted", s_.config.formatted);
    const auto llfModeBits = static_cast<DWORD>(top.Number("llfModeBits", 0, 0xE0));
    const bool writeProtected = top.Flag("writeProtected", false);
    const HealthCounters health = HealthFromJson(top.Child("health"));
    std::deque<ErrorLogEntry> errorLog;
    const json& entries = top.List("errorLog");
    // The loop stops at the cap or at the first faulty entry. Entries beyond that point are not
    // read.
    for (std::size_t i = 0; i < entries.size() && i < kMaxErrorLogEntries && top.Ok(); ++i) {
      FieldReader e = top.Entry("errorLog", entries, i);
      errorLog.push_back({e.Number("count", 0), static_cast<WORD>(e.Number("sqId", 0, 0xFFFF)),
                          static_cast<WORD>(e.Number("cid", 0, 0xFFFF)),
                          static_cast<WORD>(e.Number("status", 0, 0xFFFF)),
                          static_cast<DWORD>(e.Number("nsid", 0, 0xFFFFFFFF)), e.Number("lba", 0)});
    }
    std::deque<SelfTestResult> results;
    const json& tests = top.List("selfTestResults");
    for (std::size_t i = 0; i < tests.size() && i < kMaxSelfTestResults && top.Ok(); ++i) {
      FieldReader r = top.Entry("selfTestResults", tests, i);
      results.push_back({static_cast<BYTE>(r.Number("status", 0, 0xFF)),
                         r.Number("powerOnHours", 0),
                         static_cast<DWORD>(r.Number("nsid", 0, 0xFFFFFFFF))});
    }
    FieldReader z = top.Child("sanitize");
    Sanitize sanitize;
    sanitize.running = z.Flag("running", false);
    sanitize.startMs = z.Number("startMs", 0);
    sanitize.durationMs = static_cast<DWORD>(z.Number("durationMs", 0, 0xFFFFFFFF));
    sanitize.cdw10 = static_cast<DWORD>(z.Number("cdw10", 0, 0xFFFFFFFF));
    sanitize.status = static_cast<WORD>(z.Number("status", 0, 0xFFFF));
    const bool offline = top.Flag("offline", false);
    // Restore runs only when every field read cleanly. It refuses an active or pending slot with
    // no image, and only after it accepts are the remaining fields committed.
    if (!fault.empty()) return FileFault(file, fault, error);
    if (!s_.firmware.Restore(std::move(slots), active, pending, running)) {
      return FileFault(file, "the active or pending slot holds no image", error);
    }
    s_.norLocked = norLocked;
    s_.formatted = formatted;
    s_.registers.SetLatchedModeBits(llfModeBits);
    s_.writeProtected = writeProtected;
    s_.health = health;
    s_.errorLog = std::move(errorLog);
    s_.selfTest.results = std::move(results);
    s_.sanitize = sanitize;
    s_.offline = offline;
    return true;
  }

  // Both trackers move together, so a later Changed compares against the same moment for the
  // snapshot bytes and for the image version.
  void Mark() {
    saved_.Mark();
    savedImages_ = s_.firmware.ImagesVersion();
  }

  ControllerState& s_;
  SavedStateBytes saved_;
  std::uint64_t savedImages_ = 0;
};

}  // namespace

// The part keeps a reference to the state it is given.
std::unique_ptr<StatePart> MakeMetaPart(ControllerState& state) {
  return std::make_unique<MetaPart>(state);
}

}  // namespace sim::nvme
