#include "firmware_slots.h"

#include <nvme/types.h>

#include <algorithm>
#include <iterator>

#include "image_check.h"

namespace sim::nvme {

namespace {

NvmeCompletion CommandSpecific(BYTE sc) {
  return NvmeCompletion::Error(StatusType::CommandSpecific, sc);
}
NvmeCompletion InvalidField() {
  return NvmeCompletion::Error(StatusType::Generic, NVME_SC_INVALID_FIELD);
}

// The status that tells the host which reset a committed image waits for.
BYTE ResetStatus(ActivationReset kind) {
  switch (kind) {
    case ActivationReset::Conventional: return NVME_SC_FW_NEEDS_CONV_RESET;
    case ActivationReset::Subsystem: return NVME_SC_FW_NEEDS_SUBSYS_RESET;
    case ActivationReset::Controller: break;
  }
  return NVME_SC_FW_NEEDS_RESET;
}

}  // namespace

FirmwareSlots::FirmwareSlots(const FamilyInfo& family, bool dramLess, ActivationReset activation,
                             std::string factoryRevision)
    : family_(family),
      dramLess_(dramLess),
      activation_(activation),
      // The other vendor keeps its factory image in a read-only first slot.
      firstSlotReadOnly_(!family.vendorCommands),
      factoryRevision_(std::move(factoryRevision)) {
  ResetToFactory();
}

void FirmwareSlots::ResetToFactory() {
  slots_.assign(family_.firmwareSlots, std::nullopt);
  slots_[0] = FirmwareSlot{factoryRevision_, {}};
  active_ = 1;
  pending_.reset();
  running_ = factoryRevision_;
  ++imagesVersion_;
}

void FirmwareSlots::ClearDownload() {
  if (download_.empty()) return;
  download_.clear();
  received_.clear();
  ++downloadEpoch_;
}

bool FirmwareSlots::RestoreDownload(std::vector<BYTE> image,
                                    std::optional<std::vector<Range>> ranges) {
  if (image.size() > kMaxImageBytes) return false;
  if (!ranges)
    ranges = image.empty() ? std::vector<Range>{} : std::vector<Range>{{0, image.size()}};
  // Ordered, apart, inside the image, the last one ending where it does.
  std::size_t end = 0;
  for (const auto& [begin, stop] : *ranges) {
    if (begin >= stop || (end != 0 && begin <= end) || stop > image.size()) return false;
    end = stop;
  }
  if (end != image.size()) return false;
  download_ = std::move(image);
  received_ = std::move(*ranges);
  ++downloadEpoch_;
  return true;
}

bool FirmwareSlots::DownloadComplete() const {
  return received_.size() == 1 && received_.front() == Range{0, download_.size()};
}

std::string FirmwareSlots::ActiveRevision() const { return running_; }

NvmeCompletion FirmwareSlots::Download(DWORD offsetDwords, std::span<const BYTE> piece) {
  const std::size_t offset = static_cast<std::size_t>(offsetDwords) * 4;
  if (offset > kMaxImageBytes || piece.size() > kMaxImageBytes - offset) return InvalidField();
  const std::size_t end = offset + piece.size();
  if (offset == 0 && !received_.empty() && received_.front().first == 0) ClearDownload();
  // The first range that ends after this piece begins.
  auto at = std::find_if(received_.begin(), received_.end(),
                         [&](const Range& range) { return range.second > offset; });
  if (at != received_.end() && at->first < end) return CommandSpecific(NVME_SC_OVERLAPPING_RANGE);
  // A piece into a gap rewrites bytes a writer may have kept.
  if (offset < download_.size()) ++downloadEpoch_;
  if (end > download_.size()) download_.resize(end, 0);
  std::copy(piece.begin(), piece.end(), download_.begin() + static_cast<std::ptrdiff_t>(offset));
  // Joined with the ranges it touches.
  Range joined{offset, end};
  if (at != received_.begin() && std::prev(at)->second == offset) {
    --at;
    joined.first = at->first;
    at = received_.erase(at);
  }
  if (at != received_.end() && at->first == end) {
    joined.second = at->second;
    at = received_.erase(at);
  }
  received_.insert(at, joined);
  return NvmeCompletion::Success();
}

NvmeCompletion FirmwareSlots::Commit(DWORD cdw10) {
  const BYTE requested = cdw10 & 7;
  const BYTE action = (cdw10 >> 3) & 7;
  if ((cdw10 & 0x80000000u) != 0 || action > 3) return InvalidField();  // no boot partitions
  if (requested > slots_.size()) return CommandSpecific(NVME_SC_FIRMWARE_SLOT);
  switch (action) {
    case 0:
    case 1: {
      // Slot 0 lets the controller choose: the first writable slot that is not running.
      BYTE slot = requested;
      if (slot == 0) {
        slot = 1;
        while (slot < slots_.size() && (slot == active_ || SlotReadOnly(slot))) ++slot;
      }
      if (SlotReadOnly(slot)) return CommandSpecific(NVME_SC_FIRMWARE_SLOT);
      NvmeCompletion replaced = Replace(slot);
      if (!replaced.Ok() || action == 0) return replaced;
      return WaitForReset(slot);
    }
    case 3:
      // Activates the image the slot holds (a download waiting is not used),
      // which these controllers cannot do without a reset.
      if (requested == 0) return CommandSpecific(NVME_SC_FIRMWARE_SLOT);
      if (!slots_[requested - 1u]) return CommandSpecific(NVME_SC_FIRMWARE_IMAGE);
      pending_ = requested;
      return CommandSpecific(ResetStatus(activation_));
    case 2:
      if (requested == 0) return CommandSpecific(NVME_SC_FIRMWARE_SLOT);
      // The maker's firmware takes a freshly downloaded image into the slot
      // it activates, as its update flow (download, then action 2) expects.
      if (family_.vendorCommands && !download_.empty()) {
        NvmeCompletion replaced = Replace(requested);
        if (!replaced.Ok()) return replaced;
      }
      if (!slots_[requested - 1u]) return CommandSpecific(NVME_SC_FIRMWARE_IMAGE);
      return WaitForReset(requested);
    default: return InvalidField();
  }
}

NvmeCompletion FirmwareSlots::Replace(BYTE slot) {
  // An image with a gap is no image, whatever its bytes would pass.
  if (!DownloadComplete()) return CommandSpecific(NVME_SC_FIRMWARE_IMAGE);
  const auto revision = RevisionOfImage(family_, dramLess_, download_);
  if (!revision) return CommandSpecific(NVME_SC_FIRMWARE_IMAGE);
  slots_[slot - 1u] = FirmwareSlot{*revision, std::move(download_)};
  download_.clear();
  received_.clear();
  ++downloadEpoch_;
  ++imagesVersion_;
  return NvmeCompletion::Success();
}

NvmeCompletion FirmwareSlots::WaitForReset(BYTE slot) {
  pending_ = slot;
  if (activation_ == ActivationReset::Controller) return NvmeCompletion::Success();
  return CommandSpecific(ResetStatus(activation_));
}

void FirmwareSlots::OnReset(ActivationReset kind) {
  const bool activates =
      kind == activation_ || kind == ActivationReset::Conventional ||
      (kind == ActivationReset::Subsystem && activation_ == ActivationReset::Controller);
  if (!activates) return;
  if (pending_) active_ = *pending_;
  pending_.reset();
  // The firmware loads from the active slot, which a commit with action 0
  // may have rewritten under the running image.
  if (const auto& slot = slots_[active_ - 1u]) running_ = slot->revision;
}

bool FirmwareSlots::Restore(std::vector<std::optional<FirmwareSlot>> slots, BYTE active,
                            std::optional<BYTE> pending, std::string running) {
  if (slots.size() != slots_.size() || active == 0 || active > slots.size() || !slots[active - 1u])
    return false;
  if (pending && (*pending == 0 || *pending > slots.size() || !slots[*pending - 1u])) return false;
  slots_ = std::move(slots);
  active_ = active;
  pending_ = pending;
  running_ = running.empty() ? slots_[active_ - 1u]->revision : std::move(running);
  ++imagesVersion_;
  return true;
}

}  // namespace sim::nvme
