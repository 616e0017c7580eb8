/*
 * Answers the Windows storage requests for one simulated disk and its volumes. DiskEndpoint serves
 * the device number, SCSI address, drive layout, layout deletion, cache settings and device and
 * adapter property queries from its DiskFacts and cache record. It hands every other request to
 * the drive model that owns the disk. Deleting the layout changes only its in-memory facts; a
 * later properties update then hides volumes whose partitions are gone. VolumeEndpoint answers its
 * own device number, refuses layout requests and forwards the rest to the DiskEndpoint below it.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "io_answers.h"
#include "sim/drive_model.h"
#include "sim/machine.h"
#include "storage_descriptors.h"
#include "storage_endpoints.h"

namespace sim::storage {
namespace {

constexpr ULONGLONG kSectorBytes = 512;
// 34 sectors are 17408 bytes and the 33 at the tail are 16896, both taken off the disk's size for
// the usable length.
constexpr ULONGLONG kGptFirstUsable = 34 * kSectorBytes;  // protective MBR, header, entries
constexpr ULONGLONG kGptBackupTail = 33 * kSectorBytes;   // backup entries and header
constexpr DWORD kGptMaxPartitions = 128;

PARTITION_INFORMATION_EX Entry(const PartitionInfo& p, PartitionStyle style) {
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = style == PartitionStyle::Gpt ? PARTITION_STYLE_GPT : PARTITION_STYLE_MBR;
  entry.StartingOffset.QuadPart = static_cast<LONGLONG>(p.offset);
  entry.PartitionLength.QuadPart = static_cast<LONGLONG>(p.size);
  entry.PartitionNumber = p.number;
  if (style == PartitionStyle::Gpt) {
    entry.Gpt.PartitionType = p.gptType;
    entry.Gpt.PartitionId = p.gptId;
  } else {
    entry.Mbr.PartitionType = p.mbrType;
    entry.Mbr.BootIndicator = p.bootIndicator;
    entry.Mbr.RecognizedPartition = TRUE;
    // A partition at byte 1048576 has 2048 hidden sectors.
    entry.Mbr.HiddenSectors = static_cast<DWORD>(p.offset / kSectorBytes);
  }
  return entry;
}

}  // namespace

DiskEndpoint::DiskEndpoint(Machine& machine, DiskFacts facts)
    : machine_(machine), facts_(std::move(facts)) {
  // The cache starts with reads and writes cached; SetCache can change only those two flags.
  cache_.ReadCacheEnabled = TRUE;
  cache_.WriteCacheEnabled = TRUE;
  cache_.ReadRetentionPriority = EqualPriority;
  cache_.WriteRetentionPriority = EqualPriority;
  cache_.DisablePrefetchTransferLength = 0xFFFF;
  cache_.PrefetchScalar = TRUE;
  cache_.ScalarPrefetch.Maximum = 0xFFFF;
  cache_.ScalarPrefetch.MaximumBlocks = 0xFFFF;
}

IoResult DiskEndpoint::Handle(const IoRequest& request) {
  // Reads, writes and other non-ioctl requests go straight to the drive model.
  if (request.kind != IoRequest::Kind::Ioctl) return ToModel(request);
  switch (request.code) {
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      return AnswerRecord(request, STORAGE_DEVICE_NUMBER{FILE_DEVICE_DISK, facts_.info.number, 0});
    case IOCTL_SCSI_GET_ADDRESS: return AnswerRecord(request, facts_.address);
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX: return DriveLayout(request);
    case IOCTL_DISK_DELETE_DRIVE_LAYOUT:
      // Only this endpoint's copy of the layout is cleared. Volumes stay until
      // IOCTL_DISK_UPDATE_PROPERTIES removes those left without a partition.
      facts_.info.style = PartitionStyle::Raw;
      facts_.info.partitions.clear();
      return Succeed(0);
    case IOCTL_DISK_UPDATE_PROPERTIES: RemoveVolumesWithoutPartition(); return Succeed(0);
    case IOCTL_DISK_GET_CACHE_INFORMATION: return AnswerRecord(request, cache_);
    case IOCTL_DISK_SET_CACHE_INFORMATION: return SetCache(request);
    case IOCTL_STORAGE_QUERY_PROPERTY: return QueryProperty(request);
    default: return ToModel(request);
  }
}

IoResult DiskEndpoint::QueryProperty(const IoRequest& request) {
  STORAGE_PROPERTY_QUERY query{};
  // An input shorter than the query fails with ERROR_INVALID_PARAMETER. Property ids other than
  // device and adapter go to the model.
  if (InputRecord(request, query) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (query.PropertyId == StorageDeviceProperty)
    return AnswerDeviceProperty(request, query, facts_);
  if (query.PropertyId == StorageAdapterProperty) {
    return AnswerAdapterProperty(machine_, facts_.info.key, request, query, facts_.adapter);
  }
  return ToModel(request);
}

IoResult DiskEndpoint::DriveLayout(const IoRequest& request) const {
  const DiskInfo& disk = facts_.info;
  std::vector<PARTITION_INFORMATION_EX> entries;
  for (const auto& p : disk.partitions) entries.push_back(Entry(p, disk.style));
  if (disk.style == PartitionStyle::Mbr) {
    // MBR layouts list the table's slots in groups of four, unused ones empty.
    while (entries.size() % 4 != 0) {
      PARTITION_INFORMATION_EX empty{};
      empty.PartitionStyle = PARTITION_STYLE_MBR;
      entries.push_back(empty);
    }
  }
  const std::size_t size = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) +
                           entries.size() * sizeof(PARTITION_INFORMATION_EX);
  // The buffer must hold the whole layout and at least 48 bytes, or nothing is written.
  if (request.out == nullptr || request.outSize < std::max<std::size_t>(size, 48)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::vector<BYTE> bytes(size);
  auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION_EX*>(bytes.data());
  layout->PartitionCount = static_cast<DWORD>(entries.size());
  switch (disk.style) {
    case PartitionStyle::Gpt: {
      layout->PartitionStyle = PARTITION_STYLE_GPT;
      layout->Gpt.DiskId = disk.gptDiskId;
      const ULONGLONG total = disk.sectors * kSectorBytes;
      layout->Gpt.StartingUsableOffset.QuadPart = static_cast<LONGLONG>(kGptFirstUsable);
      // A disk of 1,000,000 sectors, or 512,000,000 bytes, has 511,965,696 usable; one of 67
      // sectors or fewer has none.
      layout->Gpt.UsableLength.QuadPart =
          total > kGptFirstUsable + kGptBackupTail
              ? static_cast<LONGLONG>(total - kGptFirstUsable - kGptBackupTail)
              : 0;
      layout->Gpt.MaxPartitionCount = kGptMaxPartitions;
      break;
    }
    case PartitionStyle::Mbr:
      layout->PartitionStyle = PARTITION_STYLE_MBR;
      layout->Mbr.Signature = disk.mbrSignature;
      break;
    case PartitionStyle::Raw: layout->PartitionStyle = PARTITION_STYLE_RAW; break;
  }
  if (!entries.empty()) {
    std::memcpy(bytes.data() + offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry),
                entries.data(), entries.size() * sizeof(PARTITION_INFORMATION_EX));
  }
  return Succeed(CopyOut(request, bytes.data(), static_cast<DWORD>(size)));
}

IoResult DiskEndpoint::SetCache(const IoRequest& request) {
  DISK_CACHE_INFORMATION wanted{};
  if (InputRecord(request, wanted) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Nonzero inputs become TRUE, so 5 reads back as 1.
  cache_.ReadCacheEnabled = wanted.ReadCacheEnabled != 0;
  cache_.WriteCacheEnabled = wanted.WriteCacheEnabled != 0;
  return Succeed(0);
}

// After the disk rereads its layout, volumes on partitions that are gone leave.
void DiskEndpoint::RemoveVolumesWithoutPartition() {
  const auto& partitions = facts_.info.partitions;
  // Each present device node carrying a removed volume's key is marked absent, so the volume
  // leaves the device tree.
  for (const VolumeInfo& volume : machine_.GetTopology().volumes) {
    if (volume.diskNumber != facts_.info.number) continue;
    const bool kept =
        std::any_of(partitions.begin(), partitions.end(),
                    [&](const PartitionInfo& p) { return p.number == volume.partitionNumber; });
    if (kept) continue;
    for (DWORD devInst : machine_.Devices().PresentInOrder()) {
      const DevNode* node = machine_.Devices().Find(devInst);
      if (node != nullptr && node->deviceKey == volume.key) {
        machine_.Devices().Change(devInst)->present = false;
      }
    }
  }
}

IoResult DiskEndpoint::ToModel(const IoRequest& request) {
  // The model is the disk's owner, found by key. No model, or one that leaves the request
  // unanswered, gives ERROR_INVALID_FUNCTION.
  if (DriveModel* model = machine_.Model(facts_.modelKey)) {
    if (auto answer = model->HandleDisk(facts_.info.lun, request)) return *answer;
  }
  return Fail(ERROR_INVALID_FUNCTION);
}

VolumeEndpoint::VolumeEndpoint(std::string traceName, DWORD partitionNumber,
                               std::shared_ptr<DiskEndpoint> disk)
    : traceName_(std::move(traceName)), partitionNumber_(partitionNumber), disk_(std::move(disk)) {}

// A volume answers its own number; the rest passes down to the disk below,
// as the volume stack forwards it.
IoResult VolumeEndpoint::Handle(const IoRequest& request) {
  if (request.kind == IoRequest::Kind::Ioctl && request.code == IOCTL_STORAGE_GET_DEVICE_NUMBER) {
    // Volumes report their disk's number with their own partition number, where the disk itself
    // reports partition 0.
    return AnswerRecord(request,
                        STORAGE_DEVICE_NUMBER{FILE_DEVICE_DISK, disk_->Number(), partitionNumber_});
  }
  if (request.kind == IoRequest::Kind::Ioctl && (request.code == IOCTL_DISK_DELETE_DRIVE_LAYOUT ||
                                                 request.code == IOCTL_DISK_GET_DRIVE_LAYOUT_EX)) {
    return Fail(ERROR_INVALID_FUNCTION);  // layouts belong to the disk, not its volumes
  }
  return disk_->Handle(request);
}

}  // namespace sim::storage
