// Scans, slots and the drive's identity.
#include <setupapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CallTrace.h"
#include "DeviceLookup.h"
#include "DeviceSlots.h"
#include "QrxAtad.h"
#include "SlotCommands.h"

using namespace qrxatad;

namespace {

// Both output arrays must hold this many entries, and the scan stops at 128 kept disks.
constexpr int kScanCapacity = 128;  // the callers' lists
constexpr BYTE kAtaIdentifyDevice = 0xEC;
// Byte offset 258 is word 129, and sixteen bytes span words 129-136 with no byte swapping.
constexpr std::size_t kIdentifyMarkerAt = 258;  // words 129-136, as stored
constexpr std::size_t kIdentifyMarkerBytes = 16;
constexpr std::size_t kDevNameChars = 1023;
constexpr std::size_t kCapacityTextBytes = 500;

bool IdentifyHandle(HANDLE handle, BYTE (&identify)[kBlockBytes]) {
  AtaCommand command;
  command.command = kAtaIdentifyDevice;
  command.count = 1;
  command.phase = DataPhase::In;
  return SendAta(handle, command, identify, kBlockBytes);
}

// The identify marker (words 129-136 as stored, lower-cased) begins with the filter.
bool MarkerMatches(const BYTE (&identify)[kBlockBytes], const char* filter) {
  // strnlen stops at 17, so a filter longer than 16 characters is refused without reading further.
  // An empty filter matches every drive.
  const std::size_t length = strnlen(filter, kIdentifyMarkerBytes + 1);
  if (length > kIdentifyMarkerBytes) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto have = static_cast<unsigned char>(identify[kIdentifyMarkerAt + i]);
    // Case is folded on both sides, so "ABC" matches a marker that starts with "abc".
    if (std::tolower(have) != std::tolower(static_cast<unsigned char>(filter[i]))) return false;
  }
  return true;
}

// Whether a present SATA disk (on an AHCI port or behind a USB bridge) is kept
// by the scan.
bool Kept(DEVINST disk, const char* filter, std::optional<DWORD> systemDisk) {
  const auto path = InterfacePath(disk, GUID_DEVINTERFACE_DISK);
  if (!path) return false;
  HANDLE handle =
      CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // When the system disk number is known, a drive whose own number matches it is dropped. A drive
  // whose number cannot be read compares unequal and is kept.
  bool kept = !systemDisk || DiskNumberOf(handle) != systemDisk;
  // A USB disk is a SATA drive only when its bridge passes ATA commands on.
  if (kept && (filter != nullptr || BehindUsbDevice(disk))) {
    BYTE identify[kBlockBytes] = {};
    kept =
        IdentifyHandle(handle, identify) && (filter == nullptr || MarkerMatches(identify, filter));
  }
  // The handle serves only this check and is closed either way; OpenSlot later opens its own.
  CloseHandle(handle);
  return kept;
}

std::string Narrow(const CString& text) {
  std::string narrow;
  // Characters at or above 0x80 become '?', so the result is plain ASCII with one byte per
  // character.
  for (int i = 0; i < text.GetLength(); ++i)
    narrow += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return narrow;
}

// The drive letter index (0 = A) of each volume on a disk, by partition number.
std::optional<int> LetterOfPartition(DWORD disk, BYTE partitionIndex) {
  std::vector<std::pair<DWORD, int>> volumes;  // partition number, letter index
  // Every letter from A to Z is tried, and letters that fail to open or belong to another disk are
  // skipped.
  for (int letter = 0; letter < 26; ++letter) {
    const std::wstring path = std::wstring(L"\\\\.\\") + static_cast<wchar_t>(L'A' + letter) + L":";
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                        sizeof(number), &returned, nullptr) &&
        number.DeviceNumber == disk)
      volumes.emplace_back(number.PartitionNumber, letter);
    CloseHandle(handle);
  }
  // Sorting orders the pairs by partition number, so partitionIndex counts the disk's lettered
  // volumes in partition order. C (2) on partition 4 and E (4) on partition 2 sort to (2,4),(4,2),
  // so index 0 yields 4.
  std::sort(volumes.begin(), volumes.end());
  if (partitionIndex >= volumes.size()) return std::nullopt;
  return volumes[partitionIndex].second;
}

}  // namespace

int QaScanDiskByIdentify(DEVINST* devInsts, int* noDiskFlags, int* count,
                         const char* identifyFilter, int skipSystemDisk, int filterByIdentify) {
  int found = 0;
  if (devInsts != nullptr && noDiskFlags != nullptr && count != nullptr) {
    // With skipSystemDisk off, systemDisk stays empty, so the system disk is kept as well.
    const auto systemDisk = skipSystemDisk != 0 ? SystemDiskNumber() : std::nullopt;
    const char* filter = filterByIdentify != 0 ? identifyFilter : nullptr;
    for (DEVINST disk : SataDisks()) {
      if (found == kScanCapacity) break;
      if (!Kept(disk, filter, systemDisk)) continue;
      devInsts[found] = disk;
      noDiskFlags[found] = 0;  // every kept drive presents its disk
      ++found;
    }
    *count = found;
  }
  return Traced("QaScanDiskByIdentify", found, Pointer{devInsts}, Pointer{noDiskFlags},
                Pointer{count}, Text{identifyFilter != nullptr ? identifyFilter : ""},
                skipSystemDisk, filterByIdentify);
}

int QaGetAhciController(DEVINST device, DEVINST* controller) {
  int result = 0;
  if (controller != nullptr) {
    if (const auto ahci = AhciControllerAbove(device)) {
      *controller = *ahci;
      result = 1;
    }
  }
  return Traced("QaGetAhciController", result, device, Pointer{controller});
}

int QaOpenByInst(int slot, DEVINST devInst) {
  return Traced("QaOpenByInst", OpenSlot(slot, devInst) ? 1 : 0, slot, devInst);
}

int QaClose(int slot) { return Traced("QaClose", CloseSlot(slot) ? 1 : 0, slot); }

int QaIdentify(int length, void* buffer, int slot) {
  int result = 0;
  if (length == static_cast<int>(kBlockBytes) && buffer != nullptr) {
    AtaCommand command;
    command.command = kAtaIdentifyDevice;
    command.count = 1;
    command.phase = DataPhase::In;
    result = AtaOnSlot(slot, command, buffer, kBlockBytes) ? 1 : 0;
  }
  return Traced("QaIdentify", result, length, Bytes{buffer, static_cast<std::uint64_t>(length)},
                slot);
}

int QaCapacity(UINT64* bytes, int slot) {
  int result = 0;
  BYTE reply[32] = {};
  // This is READ CAPACITY(16): service action 0x10 under opcode 0x9E, with allocation length 32 in
  // byte 13.
  const BYTE cdb[16] = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, sizeof reply, 0, 0};
  if (bytes != nullptr && ScsiOnSlot(slot, cdb, DataPhase::In, reply, sizeof reply)) {
    UINT64 last = 0;
    // Bytes 0-7 hold the last LBA big-endian and bytes 8-11 hold the block length. A last LBA of
    // 488,397,167 with 512-byte blocks gives 488,397,168 × 512 = 250,059,350,016 bytes.
    for (int i = 0; i < 8; ++i) last = last << 8 | reply[i];
    const DWORD blockBytes =
        static_cast<DWORD>(reply[8] << 24 | reply[9] << 16 | reply[10] << 8 | reply[11]);
    *bytes = (last + 1) * blockBytes;
    result = 1;
  }
  return Traced("QaCapacity", result, Pointer{bytes}, slot);
}

int QaReadCapacity10(char* text, int slot) {
  int result = 0;
  BYTE reply[8] = {};
  // READ CAPACITY(10) returns the last LBA and the block length, four big-endian bytes each.
  const BYTE cdb[10] = {0x25};
  if (text != nullptr && ScsiOnSlot(slot, cdb, DataPhase::In, reply, sizeof reply)) {
    std::string hex;
    for (BYTE byte : reply) {
      char pair[4];
      // Each byte becomes two hex digits and a space; "%02X " plus the NUL exactly fills the
      // four-byte pair.
      std::snprintf(pair, sizeof pair, "%02X ", byte);
      hex += pair;
    }
    // Drops the trailing space: eight bytes give 23 characters, so 24 bytes including the NUL are
    // copied, well under the 500-byte cap.
    hex.pop_back();
    std::memcpy(text, hex.c_str(), std::min(hex.size() + 1, kCapacityTextBytes));
    result = 1;
  }
  return Traced("QaReadCapacity10", result, Pointer{text}, slot);
}

int QaGetDevName(char* name, int slot) {
  int result = 0;
  const DEVINST device = SlotDevice(slot);
  if (name != nullptr && device != 0) {
    CString text = PropertyText(device, SPDRP_FRIENDLYNAME);
    // Falls back to the device description when there is no friendly name.
    if (text.IsEmpty()) text = PropertyText(device, SPDRP_DEVICEDESC);
    // At most 1023 characters plus the NUL are written, so name must hold 1024 bytes. An empty
    // name still writes a NUL but returns 0.
    const std::string narrow = Narrow(text).substr(0, kDevNameChars);
    std::memcpy(name, narrow.c_str(), narrow.size() + 1);
    result = narrow.empty() ? 0 : 1;
  }
  return Traced("QaGetDevName", result, Pointer{name}, slot);
}

int QaGetDiskNum(int* diskNumber, int slot) {
  int result = 0;
  const HANDLE handle = SlotHandle(slot);
  if (diskNumber != nullptr && handle != INVALID_HANDLE_VALUE) {
    if (const auto number = DiskNumberOf(handle)) {
      *diskNumber = static_cast<int>(*number);
      result = 1;
    }
  }
  return Traced("QaGetDiskNum", result, Pointer{diskNumber}, slot);
}

int QaGetMaxTxLen(DWORD* maxBytes, int slot) {
  int result = 0;
  const HANDLE handle = SlotHandle(slot);
  if (maxBytes != nullptr && handle != INVALID_HANDLE_VALUE) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageAdapterProperty;
    query.QueryType = PropertyStandardQuery;
    STORAGE_ADAPTER_DESCRIPTOR adapter{};
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &adapter,
                        sizeof(adapter), &returned, nullptr) &&
        returned >= offsetof(STORAGE_ADAPTER_DESCRIPTOR, MaximumPhysicalPages)) {
      *maxBytes = adapter.MaximumTransferLength;
      result = 1;
    }
  }
  return Traced("QaGetMaxTxLen", result, Pointer{maxBytes}, slot);
}

int QaGetPath2(BYTE partitionIndex, int* driveIndex, int slot) {
  int result = 0;
  const HANDLE handle = SlotHandle(slot);
  if (driveIndex != nullptr && handle != INVALID_HANDLE_VALUE) {
    if (const auto disk = DiskNumberOf(handle)) {
      if (const auto letter = LetterOfPartition(*disk, partitionIndex)) {
        *driveIndex = *letter;
        result = 1;
      }
    }
  }
  return Traced("QaGetPath2", result, partitionIndex, Pointer{driveIndex}, slot);
}

int QaReady(int slot) {
  // TEST UNIT READY is six zero bytes with no data.
  const BYTE cdb[6] = {0x00};
  return Traced("QaReady", ScsiOnSlot(slot, cdb, DataPhase::None, nullptr, 0) ? 1 : 0, slot);
}
