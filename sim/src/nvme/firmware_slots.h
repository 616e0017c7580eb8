// Firmware slots, the download buffer and the commit rules: which image a
// commit accepts, when a committed image becomes the running one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/nvme/command.h"
#include "sim/nvme/family.h"
#include "win/types.h"

namespace sim::nvme {

struct FirmwareSlot {
  std::string revision;
  std::vector<BYTE> image;  // empty for the factory image
};

class FirmwareSlots {
 public:
  static constexpr std::size_t kMaxImageBytes = 16u << 20;

  FirmwareSlots(const FamilyInfo& family, bool dramLess, ActivationReset activation,
                std::string factoryRevision);

  // Firmware Image Download: dword offset and the piece. Pieces come in any
  // order, as the host sends them; one that overlaps what came is refused,
  // and a commit takes only an image without gaps. A piece at offset 0 when
  // the image already has its start begins a new image.
  [[nodiscard]] NvmeCompletion Download(DWORD offsetDwords, std::span<const BYTE> piece);
  // Firmware Commit with its CDW10.
  [[nodiscard]] NvmeCompletion Commit(DWORD cdw10);
  // A reset of the given kind happened (a power cycle is every kind):
  // a waiting image that this reset activates becomes the running one.
  void OnReset(ActivationReset kind);
  void ClearDownload();
  // The image downloaded so far and not yet committed, up to the end of its
  // last piece; the gaps between pieces read as zeros.
  [[nodiscard]] const std::vector<BYTE>& PendingDownload() const { return download_; }
  // The byte ranges [begin, end) of the download that pieces filled, in
  // order; one range from 0 when it has no gap.
  using Range = std::pair<std::size_t, std::size_t>;
  [[nodiscard]] const std::vector<Range>& DownloadedRanges() const { return received_; }
  // Counts up whenever the download starts again, goes, or a piece fills a
  // gap: between two counts it only grows, so a writer can append what came since.
  [[nodiscard]] std::uint64_t DownloadEpoch() const { return downloadEpoch_; }
  // Takes back a download kept in the state folder with the ranges it holds
  // (nullopt: all of it); false when it is larger than an image can be or
  // the ranges do not describe it.
  [[nodiscard]] bool RestoreDownload(std::vector<BYTE> image,
                                     std::optional<std::vector<Range>> ranges = std::nullopt);

  [[nodiscard]] BYTE SlotCount() const { return static_cast<BYTE>(slots_.size()); }
  [[nodiscard]] BYTE ActiveSlot() const { return active_; }
  [[nodiscard]] std::optional<BYTE> PendingSlot() const { return pending_; }
  [[nodiscard]] bool SlotReadOnly(BYTE slot) const { return slot == 1 && firstSlotReadOnly_; }
  [[nodiscard]] const std::optional<FirmwareSlot>& Slot(BYTE slot) const {
    return slots_.at(slot - 1u);
  }
  [[nodiscard]] std::string ActiveRevision() const;

  // Persistence access. Restore takes slots that make sense (the count the
  // family has, an active slot with an image, a pending slot among them);
  // false when they do not.
  [[nodiscard]] bool Restore(std::vector<std::optional<FirmwareSlot>> slots, BYTE active,
                             std::optional<BYTE> pending, std::string running);
  // The factory slots, as a new drive has them.
  void ResetToFactory();
  [[nodiscard]] const std::vector<std::optional<FirmwareSlot>>& Slots() const { return slots_; }
  // Counts up whenever a slot's image changes.
  [[nodiscard]] std::uint64_t ImagesVersion() const { return imagesVersion_; }

 private:
  [[nodiscard]] NvmeCompletion Replace(BYTE slot);
  [[nodiscard]] NvmeCompletion WaitForReset(BYTE slot);

  const FamilyInfo& family_;
  bool dramLess_;
  ActivationReset activation_;
  bool firstSlotReadOnly_;
  std::string factoryRevision_;
  std::vector<std::optional<FirmwareSlot>> slots_;
  BYTE active_ = 1;
  std::optional<BYTE> pending_;
  // What runs: a slot rewritten under the running firmware changes only at
  // the next activation.
  std::string running_;
  [[nodiscard]] bool DownloadComplete() const;

  std::vector<BYTE> download_;
  std::vector<Range> received_;
  std::uint64_t downloadEpoch_ = 0;
  std::uint64_t imagesVersion_ = 0;
};

}  // namespace sim::nvme
