// The byte-image parts of a controller's state folder: NOR, fuses, blocks,
// NAND, the pending download and the RAM pages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/byte_order.h"
#include "common/state_files.h"
#include "ram_page_file.h"
#include "state_parts.h"

namespace sim::nvme {
namespace {

namespace fs = std::filesystem;

bool WriteOrSay(const fs::path& file, std::span<const BYTE> bytes, std::string* error) {
  if (WriteFileAtomically(file, bytes)) return true;
  *error = "cannot write " + file.string();
  return false;
}

// A file of a fixed size into `target`; the fresh content when there is none.
bool LoadFixed(const fs::path& file, std::vector<BYTE>& target, std::vector<BYTE> fresh,
               std::string* error) {
  auto bytes = ReadWholeFile(file);
  if (!bytes) {
    target = std::move(fresh);
    return true;
  }
  if (bytes->size() != target.size()) {
    return FileFault(
        file,
        std::to_string(bytes->size()) + " bytes where " + std::to_string(target.size()) + " belong",
        error);
  }
  target = std::move(*bytes);
  return true;
}

class NorPart final : public StatePart {
 public:
  explicit NorPart(ControllerState& state) : s_(state) {}
  bool Load(const fs::path& folder, std::string* error) override {
    File(folder).Forget();  // another process may have replaced the file
    if (!LoadFixed(folder / kFile, s_.nor, s_.FactoryNor(), error)) return false;
    s_.norChanged.Clear();
    return true;
  }
  bool Changed() override { return s_.norChanged.Changed(); }
  bool Save(const fs::path& folder, std::string* error) override {
    const ChangedRange& changed = s_.norChanged;
    if (!File(folder).Write(s_.nor, changed.Begin(), changed.End())) {
      *error = "cannot write " + (folder / kFile).string();
      return false;
    }
    s_.norChanged.Clear();
    return true;
  }

 private:
  static constexpr const char* kFile = "nor.bin";

  ImageFileInPlace& File(const fs::path& folder) {
    if (!file_) file_ = std::make_unique<ImageFileInPlace>(folder / kFile);
    return *file_;
  }

  ControllerState& s_;
  std::unique_ptr<ImageFileInPlace> file_;
};

class FusePart final : public StatePart {
 public:
  explicit FusePart(ControllerState& state) : s_(state) {}
  bool Load(const fs::path& folder, std::string* error) override {
    RegisterFile& r = s_.registers;
    if (!LoadFixed(folder / "efuse.bin", r.Efuse(), s_.FactoryEfuse(), error) ||
        !LoadFixed(folder / "otp.bin", r.Otp(), std::vector<BYTE>(kOtpBytes, 0xFF), error)) {
      return false;
    }
    savedEfuse_ = r.Efuse();
    savedOtp_ = r.Otp();
    return true;
  }
  bool Changed() override {
    return s_.registers.Efuse() != savedEfuse_ || s_.registers.Otp() != savedOtp_;
  }
  bool Save(const fs::path& folder, std::string* error) override {
    const RegisterFile& r = s_.registers;
    if (!WriteOrSay(folder / "efuse.bin", r.Efuse(), error) ||
        !WriteOrSay(folder / "otp.bin", r.Otp(), error)) {
      return false;
    }
    savedEfuse_ = r.Efuse();
    savedOtp_ = r.Otp();
    return true;
  }

 private:
  ControllerState& s_;
  std::vector<BYTE> savedEfuse_;
  std::vector<BYTE> savedOtp_;
};

class BlocksPart final : public StatePart {
 public:
  explicit BlocksPart(ControllerState& state) : s_(state) {}
  bool Load(const fs::path& folder, std::string* error) override {
    return s_.blocks.Load(folder, error);
  }
  bool Changed() override { return s_.blocks.Changed(); }
  bool Save(const fs::path& folder, std::string* error) override {
    return s_.blocks.Save(folder, error);
  }

 private:
  ControllerState& s_;
};

class NandPart final : public StatePart {
 public:
  explicit NandPart(ControllerState& state) : s_(state) {}
  bool Load(const fs::path& folder, std::string* error) override {
    if (!s_.nand.Load(folder, error)) return false;
    saved_ = s_.nand.Version();
    return true;
  }
  bool Changed() override { return s_.nand.Version() != saved_; }
  bool Save(const fs::path& folder, std::string* error) override {
    if (!s_.nand.Save(folder, error)) return false;
    saved_ = s_.nand.Version();
    return true;
  }

 private:
  ControllerState& s_;
  std::uint64_t saved_ = 0;
};

// download.bin: the pieces of a download in one piece. A download only grows
// between two epochs (FirmwareSlots::DownloadEpoch), so a piece is appended.
// download_ranges.json: the ranges the pieces filled, [[begin, end], ...],
// only while the download has a gap.
class DownloadPart final : public StatePart {
 public:
  explicit DownloadPart(ControllerState& state) : s_(state) {}
  ~DownloadPart() override { Forget(); }
  DownloadPart(const DownloadPart&) = delete;
  DownloadPart& operator=(const DownloadPart&) = delete;

  bool Load(const fs::path& folder, std::string* error) override {
    Forget();  // another process may have replaced or removed the file
    rangesMayBeOnDisk_ = true;
    const fs::path& file = File(folder);
    if (auto bytes = ReadWholeFile(file)) {
      std::optional<std::vector<FirmwareSlots::Range>> ranges;
      if (!LoadRanges(folder / kRangesFile, ranges, error)) return false;
      if (!s_.firmware.RestoreDownload(std::move(*bytes), std::move(ranges))) {
        return FileFault(file,
                         "larger than a firmware image can be, or not what " +
                             std::string(kRangesFile) + " describes",
                         error);
      }
    } else {
      s_.firmware.ClearDownload();
    }
    Mark();
    return true;
  }
  bool Changed() override {
    return s_.firmware.DownloadEpoch() != savedEpoch_ ||
           s_.firmware.PendingDownload().size() != savedBytes_;
  }
  bool Save(const fs::path& folder, std::string* error) override {
    const fs::path& file = File(folder);
    const std::vector<BYTE>& download = s_.firmware.PendingDownload();
    if (download.empty()) {
      Forget();
      if (!Remove(file, error)) return false;
    } else if (s_.firmware.DownloadEpoch() != savedEpoch_ || !Append(file, download)) {
      Forget();
      if (!WriteOrSay(file, download, error)) return false;
    }
    if (!SaveRanges(folder / kRangesFile, error)) return false;
    Mark();
    return true;
  }

 private:
  static constexpr const char* kFile = "download.bin";
  static constexpr const char* kRangesFile = "download_ranges.json";

  const fs::path& File(const fs::path& folder) {
    if (file_.empty()) file_ = folder / kFile;
    return file_;
  }
  void Forget() {
    if (appendFd_ >= 0) ::close(appendFd_);
    appendFd_ = -1;
  }
  static bool Remove(const fs::path& file, std::string* error) {
    std::error_code ec;
    fs::remove(file, ec);
    return !ec || FileFault(file, "cannot remove: " + ec.message(), error);
  }
  static bool LoadRanges(const fs::path& file,
                         std::optional<std::vector<FirmwareSlots::Range>>& ranges,
                         std::string* error) {
    const auto bytes = ReadWholeFile(file);
    if (!bytes) return true;  // no gap
    const nlohmann::json list = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    ranges.emplace();
    for (const auto& range : list.is_array() ? list : nlohmann::json::array({nullptr})) {
      if (!range.is_array() || range.size() != 2 || !range[0].is_number_unsigned() ||
          !range[1].is_number_unsigned()) {
        return FileFault(file, "is not a list of [begin, end] ranges", error);
      }
      ranges->emplace_back(range[0].get<std::size_t>(), range[1].get<std::size_t>());
    }
    return true;
  }
  // The ranges' file while the pieces leave a gap; none otherwise (removed
  // once, not looked for again on every piece).
  bool SaveRanges(const fs::path& file, std::string* error) {
    const auto& ranges = s_.firmware.DownloadedRanges();
    if (ranges.size() <= 1 && (ranges.empty() || ranges.front().first == 0)) {
      if (!rangesMayBeOnDisk_) return true;
      rangesMayBeOnDisk_ = false;
      return Remove(file, error);
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [begin, end] : ranges) list.push_back({begin, end});
    const std::string text = list.dump();
    rangesMayBeOnDisk_ = true;
    return WriteOrSay(file, {reinterpret_cast<const BYTE*>(text.data()), text.size()}, error);
  }
  void Mark() {
    savedEpoch_ = s_.firmware.DownloadEpoch();
    savedBytes_ = s_.firmware.PendingDownload().size();
  }
  // Appends what came since the last save, when the file holds exactly that
  // much. The file stays open for the next piece: from its open on, the
  // state is held against every other writer, so its length is the saved one.
  bool Append(const fs::path& file, const std::vector<BYTE>& download) {
    const bool opened = appendFd_ < 0;
    if (opened) appendFd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (appendFd_ < 0) return false;
    struct stat facts {};
    bool ok = savedBytes_ <= download.size() &&
              (!opened || (::fstat(appendFd_, &facts) == 0 &&
                           static_cast<std::size_t>(facts.st_size) == savedBytes_));
    std::span<const BYTE> rest =
        ok ? std::span(download).subspan(savedBytes_) : std::span<const BYTE>();
    while (ok && !rest.empty()) {
      const ssize_t written = ::write(appendFd_, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      ok = written > 0;
      if (ok) rest = rest.subspan(static_cast<std::size_t>(written));
    }
    if (!ok) Forget();  // the whole file is written again
    return ok;
  }

  ControllerState& s_;
  fs::path file_;
  int appendFd_ = -1;              // download.bin, open for the next piece
  bool rangesMayBeOnDisk_ = true;  // false once this process removed the ranges' file
  std::uint64_t savedEpoch_ = 0;
  std::size_t savedBytes_ = 0;
};

// The RAM pages (ram_page_file.h): a request writes the pages it changed.
class RamPart final : public StatePart {
 public:
  explicit RamPart(ControllerState& state) : s_(state) {}
  bool Load(const fs::path& folder, std::string* error) override {
    AddressSpace::RamPages pages;
    if (!File(folder).Load(pages, error)) return false;
    s_.space.RestoreRam(std::move(pages));
    return true;
  }
  bool Changed() override { return s_.space.RamCleared() || !s_.space.WrittenRamPages().empty(); }
  bool Save(const fs::path& folder, std::string* error) override {
    if (!File(folder).Save(s_.space, error)) return false;
    s_.space.TakeRamMarks();
    return true;
  }

 private:
  RamPageFile& File(const fs::path& folder) {
    if (!file_) file_ = std::make_unique<RamPageFile>(folder);
    return *file_;
  }

  ControllerState& s_;
  std::unique_ptr<RamPageFile> file_;
};

}  // namespace

bool FileFault(const fs::path& file, const std::string& fault, std::string* error) {
  *error = file.string() + ": " + fault;
  return false;
}

std::unique_ptr<StatePart> MakeNorPart(ControllerState& state) {
  return std::make_unique<NorPart>(state);
}
std::unique_ptr<StatePart> MakeFusePart(ControllerState& state) {
  return std::make_unique<FusePart>(state);
}
std::unique_ptr<StatePart> MakeBlocksPart(ControllerState& state) {
  return std::make_unique<BlocksPart>(state);
}
std::unique_ptr<StatePart> MakeNandPart(ControllerState& state) {
  return std::make_unique<NandPart>(state);
}
std::unique_ptr<StatePart> MakeDownloadPart(ControllerState& state) {
  return std::make_unique<DownloadPart>(state);
}
std::unique_ptr<StatePart> MakeRamPart(ControllerState& state) {
  return std::make_unique<RamPart>(state);
}

void AddStateParts(ControllerState& state) {
  // The order is every process's: the parts' versions sit in it in the lock file.
  // The RAM comes before the powered part: a folder without powered.json
  // powers the drive on, and the firmware lays its system block into the
  // RAM just read (RAM read after it would wipe the block). A lock file of
  // the earlier order (powered, download, RAM) still serves: every process
  // reads every part at its first hold and then compares a place's version
  // only with what it read there itself.
  state.parts.push_back(MakeMetaPart(state));
  state.parts.push_back(MakeNorPart(state));
  state.parts.push_back(MakeFusePart(state));
  state.parts.push_back(MakeBlocksPart(state));
  state.parts.push_back(MakeNandPart(state));
  state.parts.push_back(MakeRamPart(state));
  state.parts.push_back(MakePoweredPart(state));
  state.parts.push_back(MakeDownloadPart(state));
  for (const auto& part : state.parts) state.shared.Add(*part);
}

}  // namespace sim::nvme
