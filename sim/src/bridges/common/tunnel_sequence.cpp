/*
 * Holds at most one submitted NVMe command, the direction the host declared with it, and the
 * completion of the last run. Submit replaces the command and its declared direction and drops any
 * completion not yet taken. Execute uses up the pending command and stores its completion, and
 * TakeCompletion hands that completion out once. State and Restore write the two entries as hex of
 * their raw struct bytes and the direction as a name; Lay adds the same values as bytes for the
 * change check.
 */
#include "tunnel_sequence.h"

#include <array>
#include <cstring>

#include "common/field_reader.h"
#include "common/json_object_text.h"
#include "common/json_util.h"

namespace sim::bridges {

void TunnelSequence::Submit(const nvme::NvmeCommand& command,
                            std::optional<routes::Direction> declared) {
  pending_ = command;
  declared_ = declared;
  // An untaken completion of the earlier command is dropped, so a completion step right after a
  // new submission gets a sequence error.
  completion_.reset();
}

BridgedAnswer TunnelSequence::Execute(nvme::Controller& controller, routes::Direction direction,
                                      std::span<BYTE> data, std::string_view route) {
  if (!pending_) {
    return CheckCondition(kSenseIllegalRequest, kAscCommandSequenceError, 0,
                          "execute step without a submission entry");
  }
  // The direction is compared only when one was declared; a Submit with nullopt accepts any data
  // step.
  if (declared_ && *declared_ != direction) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0,
                          "data phase differs from the submission's");
  }
  const nvme::NvmeCommand command = *pending_;
  // An empty span runs as Direction::None whatever the step announced.
  const routes::Transfer transfer{data.empty() ? routes::Direction::None : direction, data.size()};
  const nvme::NvmeCompletion completion =
      routes::RunCommand(controller, nvme::Queue::Admin, command, transfer, data);
  // The command runs at most once: a second execute step without a new submission gets the
  // sequence error.
  pending_.reset();
  completion_ = completion;
  // The SCSI answer is GOOD with the whole span counted, whatever NVMe status the command
  // returned; that status travels in the stored completion.
  BridgedAnswer answer = Good(static_cast<DWORD>(data.size()));
  answer.outcome.nvme =
      routes::DecodeNvme(route, nvme::Queue::Admin, command, transfer, completion);
  return answer;
}

std::optional<nvme::NvmeCompletion> TunnelSequence::TakeCompletion() {
  std::optional<nvme::NvmeCompletion> taken = completion_;
  completion_.reset();
  return taken;
}

void TunnelSequence::Clear() {
  pending_.reset();
  declared_.reset();
  completion_.reset();
}

namespace {

// An entry's bytes as hex text, or null.
template <typename Entry>
void PutEntry(JsonObjectText& out, std::string_view key, const std::optional<Entry>& entry) {
  if (!entry) {
    out.Null(key);
    return;
  }
  // The struct is copied byte for byte, so the hex follows the struct's in-memory layout and byte
  // order.
  std::array<BYTE, sizeof(Entry)> bytes{};
  std::memcpy(bytes.data(), &*entry, sizeof(Entry));
  out.Hex(key, bytes.data(), bytes.size());
}

template <typename Entry>
bool EntryFromHex(FieldReader& state, const char* key, std::optional<Entry>& entry) {
  // The entry is reset first, so a missing or null key leaves it empty.
  entry.reset();
  if (!state.Has(key) || state.IsNull(key)) return true;
  const auto bytes = json_util::HexToBytes(state.Text(key));
  // Hex that cannot be decoded, or that decodes to a length other than the struct's size, fails
  // the restore.
  if (!bytes || bytes->size() != sizeof(Entry)) {
    return state.Fail(key, "is not " + std::to_string(sizeof(Entry)) + " bytes of hex");
  }
  Entry value;
  std::memcpy(&value, bytes->data(), sizeof(Entry));
  entry = value;
  return true;
}

// Each name's index equals routes::Direction's integer value; State and Restore both depend on
// this order.
constexpr const char* kDirections[] = {"none", "to_device", "from_device", "both"};

}  // namespace

std::string TunnelSequence::State() const {
  JsonObjectText out;
  PutEntry(out, "completion", completion_);
  if (declared_) {
    out.Text("declared", kDirections[static_cast<int>(*declared_)]);
  } else {
    out.Null("declared");
  }
  PutEntry(out, "pending", pending_);
  return std::move(out).Close();
}

void TunnelSequence::Lay(StateBytes& out) const {
  const auto entry = [&out](const auto& value) {
    out.Add(value.has_value());
    if (value) {
      out.Add(std::span(reinterpret_cast<const BYTE*>(&*value), sizeof(*value)));
    }
  };
  entry(pending_);
  // The declared direction is added as an optional, so its absence also shows in the bytes.
  out.Add(declared_);
  entry(completion_);
}

bool TunnelSequence::Restore(const nlohmann::json& state, std::string* fault) {
  // Clearing first means a null state, or any part the JSON lacks, comes out empty.
  Clear();
  if (state.is_null()) return true;
  FieldReader sequence(state, "tunnel", fault);
  if (!EntryFromHex(sequence, "pending", pending_) ||
      !EntryFromHex(sequence, "completion", completion_)) {
    return false;
  }
  if (sequence.Has("declared") && !sequence.IsNull("declared")) {
    // Choice accepts only the four names, and the loop maps the name back through its index.
    const std::string declared =
        sequence.Choice("declared", "none", {"none", "to_device", "from_device", "both"});
    for (int i = 0; i < 4; ++i) {
      if (declared == kDirections[i]) declared_ = static_cast<routes::Direction>(i);
    }
  }
  return sequence.Ok();
}

}  // namespace sim::bridges
