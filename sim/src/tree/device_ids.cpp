/*
 * Builds the Windows-style identification strings for simulated PCI controllers, disks, USB
 * devices and volumes from their topology records. All formatting goes through a bounded swprintf
 * helper. Instance suffixes come from a 28-bit FNV-1a hash of a seed, such as a bus location or
 * parent ID, so equal inputs always give equal text. Inquiry text is cut, trimmed and sanitized
 * before it enters an ID, and link forms and interface paths are the instance ID in lower case
 * with backslashes as '#'.
 */
#include "device_ids.h"

#include <cwchar>

#include "common/json_util.h"
#include "common/names.h"

namespace sim::device_ids {
namespace {

// Formats into a 256-character stack buffer; swprintf returns a negative count when the text does
// not fit or formatting fails, and then an empty string comes back instead of a cut one.
std::wstring Printf(const wchar_t* format, auto... args) {
  wchar_t buffer[256];
  int n = std::swprintf(buffer, std::size(buffer), format, args...);
  return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<std::size_t>(n));
}

// Inquiry text trimmed, with blanks and unprintable characters as '_'.
std::wstring IdText(std::string_view text, std::size_t maxWidth) {
  // Cuts to maxWidth first and then drops only trailing spaces, so leading spaces survive and
  // become '_'.
  std::string trimmed(text.substr(0, std::min(text.size(), maxWidth)));
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  std::wstring out;
  for (char c : trimmed) {
    auto u = static_cast<unsigned char>(c);
    // Control characters, space, DEL, commas and every non-ASCII byte become '_', one per byte, so
    // a multi-byte UTF-8 character gives several; "ACME CO," becomes "ACME_CO_".
    out.push_back(u <= 0x20 || u >= 0x7F || c == ',' ? L'_' : static_cast<wchar_t>(u));
  }
  return out;
}

bool IsUsb(const DiskInfo& disk) { return disk.attachment == DiskAttachment::Usb; }

}  // namespace

std::wstring SuffixHash(std::wstring_view seed) {
  // Each wide character is xored in whole rather than byte by byte, with the 32-bit FNV offset
  // basis and prime.
  DWORD hash = 2166136261u;  // FNV-1a
  for (wchar_t c : seed) {
    hash ^= static_cast<DWORD>(c);
    hash *= 16777619u;
  }
  // The mask keeps 28 bits and %x drops leading zeros, so the text is lower case and at most seven
  // digits long.
  return Printf(L"%x", hash & 0x0FFFFFFF);
}

std::wstring PciInstanceId(const ControllerInfo& c) {
  std::wstring hardware = Printf(L"PCI\\VEN_%04X&DEV_%04X&SUBSYS_%08X&REV_%02X", c.vendorId,
                                 c.deviceId, c.subsystemId, c.revision);
  std::wstring location = Printf(L"%u:%u:%u", c.bus, c.device, c.function);
  // The slot is the bus byte, then device shifted left by three with the function in the low bits:
  // bus 2, device 0x1C, function 4 gives "&0&02E4".
  return hardware + L"\\4&" + SuffixHash(location) +
         Printf(L"&0&%02X%02X", c.bus & 0xFF, ((c.device << 3) | c.function) & 0xFF);
}

std::vector<std::wstring> PciHardwareIds(const ControllerInfo& c) {
  std::wstring base = Printf(L"PCI\\VEN_%04X&DEV_%04X", c.vendorId, c.deviceId);
  // Most specific first; CC_%04X drops the class code's low byte, so 0x010802 yields CC_010802 and
  // then CC_0108.
  return {
      base + Printf(L"&SUBSYS_%08X&REV_%02X", c.subsystemId, c.revision),
      base + Printf(L"&SUBSYS_%08X", c.subsystemId),
      base + Printf(L"&CC_%06X", c.classCode),
      base + Printf(L"&CC_%04X", c.classCode >> 8),
  };
}

std::vector<std::wstring> PciCompatibleIds(const ControllerInfo& c) {
  std::wstring vendor = Printf(L"PCI\\VEN_%04X", c.vendorId);
  std::wstring cc6 = Printf(L"CC_%06X", c.classCode);
  std::wstring cc4 = Printf(L"CC_%04X", c.classCode >> 8);
  return {
      vendor + Printf(L"&DEV_%04X&REV_%02X", c.deviceId, c.revision),
      vendor + Printf(L"&DEV_%04X", c.deviceId),
      vendor + L"&" + cc6,
      vendor + L"&" + cc4,
      vendor,
      L"PCI\\" + cc6 + L"&DT_0",
      L"PCI\\" + cc6,
      L"PCI\\" + cc4 + L"&DT_0",
      L"PCI\\" + cc4,
  };
}

// Pads to exactly width with '_' after sanitizing: "ATA" at width 8 becomes "ATA_____".
std::wstring DiskIdField(std::string_view text, std::size_t width) {
  std::wstring out = IdText(text, width);
  out.resize(width, L'_');
  return out;
}

std::wstring DiskInstanceId(const DiskInfo& disk, const std::wstring& parentId, DWORD pathId) {
  if (IsUsb(disk)) {
    // Text after the parent ID's last backslash is used; with no backslash, rfind gives npos and
    // npos + 1 wraps to 0, so the whole parent ID is taken.
    return L"USBSTOR\\Disk&Ven_" + IdText(disk.vendor, 8) + L"&Prod_" + IdText(disk.product, 16) +
           L"&Rev_" + IdText(disk.revision, 4) + L"\\" +
           parentId.substr(parentId.rfind(L'\\') + 1) + L"&0";  // the USB device's serial number
  }
  // NVMe disks under a storage miniport sit one level deeper than SATA disks.
  const wchar_t* level = disk.attachment == DiskAttachment::Nvme ? L"5&" : L"4&";
  // Only the low bytes of pathId and the LUN are printed, with the target fixed at 00.
  return L"SCSI\\Disk&Ven_" + IdText(disk.vendor, 8) + L"&Prod_" + IdText(disk.product, 16) +
         L"\\" + level + SuffixHash(parentId) +
         Printf(L"&0&%02X%02X%02X", pathId & 0xFF, 0u, static_cast<unsigned>(disk.lun) & 0xFF);
}

std::vector<std::wstring> DiskHardwareIds(const DiskInfo& disk) {
  const std::wstring bus = IsUsb(disk) ? L"USBSTOR\\" : L"SCSI\\";
  const std::wstring vendor = DiskIdField(disk.vendor, 8);
  const std::wstring product = DiskIdField(disk.product, 16);
  const std::wstring revision = DiskIdField(disk.revision, 4);
  // Unlike the instance ID these join the padded fields with no separators, and the last two keep
  // only the revision's first character.
  std::vector<std::wstring> ids = {
      bus + L"Disk" + vendor + product + revision,
      bus + L"Disk" + vendor + product,
      bus + L"Disk" + vendor,
      bus + vendor + product + revision.substr(0, 1),
      vendor + product + revision.substr(0, 1),
  };
  // USB disks get the extra bus-qualified generic ID ahead of the bare one.
  if (IsUsb(disk)) ids.push_back(L"USBSTOR\\GenDisk");
  ids.push_back(L"GenDisk");
  return ids;
}

std::vector<std::wstring> DiskCompatibleIds(const DiskInfo& disk) {
  if (IsUsb(disk)) return {L"USBSTOR\\Disk", L"USBSTOR\\RAW", L"GenDisk"};
  return {L"SCSI\\Disk", L"SCSI\\RAW"};
}

std::wstring UsbDeviceInstanceId(const UsbDeviceInfo& device) {
  return Printf(L"USB\\VID_%04X&PID_%04X\\", device.vendorId, device.productId) +
         json_util::Widen(device.serial);
}

std::wstring VolumeInstanceId(const VolumeInfo& volume, ULONGLONG partitionOffset) {
  // The partition offset is printed as 16 upper-case hex digits: 1048576 gives
  // "#0000000000100000".
  return L"STORAGE\\Volume\\" + LowerCase(GuidWide(volume.volumeGuid)) +
         Printf(L"#%016llX", static_cast<unsigned long long>(partitionOffset));
}

std::wstring LinkForm(std::wstring_view instanceId) {
  std::wstring form = LowerCase(instanceId);
  for (auto& c : form) {
    if (c == L'\\') c = L'#';
  }
  return form;
}

std::wstring InterfacePath(std::wstring_view instanceId, const GUID& interfaceClass) {
  // The "\\?\" prefix is added unfolded; only the instance ID and GUID are lower-cased.
  return L"\\\\?\\" + LinkForm(instanceId) + L"#" + LowerCase(GuidWide(interfaceClass));
}

std::wstring DriverKey(const GUID& classGuid, DWORD index) {
  // The index is four decimal digits, so 1 gives "\0001"; larger values simply widen.
  return LowerCase(GuidWide(classGuid)) + Printf(L"\\%04u", index);
}

std::wstring GuidWide(const GUID& guid) { return json_util::Widen(json_util::GuidText(guid)); }

}  // namespace sim::device_ids
