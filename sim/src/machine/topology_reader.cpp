/*
 * Turns a machine description's "pci" and "volumes" JSON lists into a Topology, stopping at the
 * first inconsistency with a message. ReadTopology drives a Reader. Its ReadMachine first reads
 * each controller, together with its disks or USB devices, their disks and the disks' partitions.
 * It then numbers storage ports, sorts disks by number, reads volumes against the disks already
 * collected, and sorts the volumes. Field access and error reporting go through FieldReader, which
 * starts from the Reader's error string. The loops end once their reader stops reporting Ok, and
 * ReadTopology returns nullopt when that string is not empty.
 */
#include "topology_reader.h"

#include <algorithm>
#include <cctype>

#include "common/field_reader.h"
#include "common/json_util.h"

namespace sim {
namespace {

using json_util::Widen;
using nlohmann::json;

// Disk sizes are counted in sectors of this many bytes; both the sector limit and the partition
// bounds use it.
constexpr ULONGLONG kSectorBytes = 512;

// "10.0.19041.1" -> four 16-bit parts, high first; nullopt for other text.
std::optional<ULONGLONG> ParseDriverVersion(const std::string& text) {
  ULONGLONG version = 0;
  int parts = 0;
  std::size_t start = 0;
  // Reads up to four dot-separated parts into bits 48, 32, 16 and 0. For example, "10.0.19041.1"
  // gives (10<<48) | (19041<<16) | 1. Fewer parts leave the low bits zero, so "10.0" gives 10<<48.
  while (parts < 4) {
    const std::size_t end = text.find('.', start);
    const std::string part =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The five-digit cap keeps stoul within range, so it cannot throw. An empty part, as in
    // "1..2", is refused.
    const bool digits =
        !part.empty() && part.size() <= 5 && std::all_of(part.begin(), part.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        });
    if (!digits || std::stoul(part) > 0xFFFF) return std::nullopt;
    version |= static_cast<ULONGLONG>(std::stoul(part)) << (16 * (3 - parts));
    ++parts;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (parts == 4 && start < text.size() && text.find('.', start) != std::string::npos)
    return std::nullopt;
  return version;
}

// Days from 1601-01-01 to a civil date (proleptic Gregorian).
LONGLONG DaysFrom1601(int year, unsigned month, unsigned day) {
  // Counts the year from March, so January and February belong to the year before and the leap day
  // ends the year.
  year -= month <= 2;
  // Splits the date into 400-year eras of 146097 days; subtracting 399 rounds negative years down.
  const LONGLONG era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // The day of the March-based year: (153*m+2)/5 gives the days before month m, with March as m =
  // 0.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080. Then
  // 4*146097 + 135080 - 719468 = 0, and the function returns 134774.
  const LONGLONG daysFrom1970 = era * 146097 + static_cast<LONGLONG>(doe) - 719468;
  return daysFrom1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

// "2006-06-21" -> FILETIME at midnight UTC; nullopt when it is no such date.
std::optional<ULONGLONG> ParseDriverDate(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0;
  char rest = 0;
  // Exactly three conversions are required. Any text after the day fills `rest`, which makes four,
  // so the date is refused.
  if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) != 3 || year < 1601 ||
      month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  // Days times 86400 seconds times 10,000,000 ticks of 100 ns. For 1970-01-01 this is 134774 *
  // 864000000000 = 116444736000000000.
  return static_cast<ULONGLONG>(DaysFrom1601(year, month, day)) * 86400ULL * 10'000'000ULL;
}

// Any text other than "rst", "ahci" and "usb_host", including "nvme", yields Nvme.
ControllerKind KindOf(const std::string& text) {
  if (text == "rst") return ControllerKind::IntelRst;
  if (text == "ahci") return ControllerKind::Ahci;
  if (text == "usb_host") return ControllerKind::UsbHost;
  return ControllerKind::Nvme;
}

// Empty or unrecognised text yields None.
UsbBridge BridgeOf(const std::string& text) {
  if (text == "qrx") return UsbBridge::Qrx;
  if (text == "asmedia") return UsbBridge::Asmedia;
  if (text == "jmicron") return UsbBridge::Jmicron;
  return UsbBridge::None;
}

// A drive model object, or null when the entry has none; a model that is
// null or no object is refused, not taken for none.
json ModelOf(FieldReader& entry) {
  if (!entry.Has("model")) return json();
  return entry.Object("model");
}

// Builds one Topology over a whole read. error_ is handed to the top FieldReader, and Take moves
// the result out, leaving topology_ moved-from.
class Reader {
 public:
  explicit Reader(std::string* error) : error_(error) {}

  void ReadMachine(const json& machine);
  Topology Take() { return std::move(topology_); }

 private:
  void ReadController(FieldReader entry);
  void ReadUsbDevices(FieldReader& entry, ControllerInfo& controller);
  void ReadDisk(FieldReader entry, const std::string& ownerKey, DiskAttachment attachment, int lun,
                std::string key);
  void ReadPartitions(FieldReader& entry, DiskInfo& disk);
  void ReadVolume(FieldReader entry);

  std::string* error_;
  Topology topology_;
};

void Reader::ReadMachine(const json& machine) {
  FieldReader top(machine, "", error_);
  const json& pci = top.List("pci");
  // The loop ends once top no longer reports Ok.
  for (std::size_t i = 0; i < pci.size() && top.Ok(); ++i) ReadController(top.Entry("pci", pci, i));
  // Storage ports are numbered in PCI order, as the SCSI port driver does.
  DWORD port = 0;
  for (auto& controller : topology_.controllers) {
    // USB host controllers get no port. For example, nvme, usb_host and ahci in PCI order get
    // ports 0, none and 1; ScsiN: names in device_opener.cpp match these numbers.
    if (controller.kind != ControllerKind::UsbHost) controller.scsiPort = port++;
  }
  // Disks were pushed in controller order; from here on they are in disk-number order.
  std::sort(topology_.disks.begin(), topology_.disks.end(),
            [](const DiskInfo& a, const DiskInfo& b) { return a.number < b.number; });
  // Volumes must come after all disks, because ReadVolume looks up its disk by number and checks
  // the partition.
  const json& volumes = top.List("volumes");
  for (std::size_t i = 0; i < volumes.size() && top.Ok(); ++i)
    ReadVolume(top.Entry("volumes", volumes, i));
  // Lettered volumes come first, in letter order, and unlettered ones follow. stable_sort keeps
  // unlettered volumes in input order, so D, none, C becomes C, D, none.
  std::stable_sort(topology_.volumes.begin(), topology_.volumes.end(),
                   [](const VolumeInfo& a, const VolumeInfo& b) {
                     if ((a.letter == 0) != (b.letter == 0)) return b.letter == 0;
                     return a.letter < b.letter;
                   });
}

void Reader::ReadController(FieldReader entry) {
  ControllerInfo controller;
  controller.key = entry.Text("key");
  // Checked only while the reader is Ok, so a failure that Text already recorded is not reported a
  // second time.
  if (entry.Ok() && controller.key.empty()) {
    entry.Fail("key", "is missing");
    return;
  }
  // Controller keys must be unique, because disk and USB device keys are built from them.
  if (topology_.FindController(controller.key) != nullptr) {
    entry.Fail("key", "\"" + controller.key + "\" is used twice");
    return;
  }
  controller.kind = KindOf(entry.Choice("kind", "nvme", {"nvme", "rst", "ahci", "usb_host"}));
  controller.vendorId = static_cast<WORD>(entry.Number("vendor_id", 0, 0xFFFF));
  controller.deviceId = static_cast<WORD>(entry.Number("device_id", 0, 0xFFFF));
  controller.subsystemId = static_cast<DWORD>(entry.Number("subsystem_id", 0, 0xFFFFFFFF));
  controller.revision = static_cast<BYTE>(entry.Number("revision", 0, 0xFF));
  controller.classCode = static_cast<DWORD>(entry.Number("class_code", 0x010802, 0xFFFFFF));
  controller.bus = static_cast<DWORD>(entry.Number("bus", 0, 0xFF));
  // Device and function are bounded by 31 and 7, the PCI limits for those fields.
  controller.device = static_cast<DWORD>(entry.Number("device", 0, 31));
  controller.function = static_cast<DWORD>(entry.Number("function", 0, 7));
  controller.service = Widen(entry.Text("service", "stornvme"));
  controller.description = Widen(entry.Text("description", "Standard NVM Express Controller"));
  FieldReader driver = entry.Child("driver");
  controller.driver.provider = Widen(driver.Text("provider", "Microsoft"));
  // Without a manufacturer, the controller's description is used instead.
  controller.driver.manufacturer =
      driver.Has("manufacturer") ? Widen(driver.Text("manufacturer")) : controller.description;
  // The default "10.0.19041.1" parses to 0x000A00004A610001.
  const std::string version = driver.Text("version", "10.0.19041.1");
  if (const auto parsed = ParseDriverVersion(version)) {
    controller.driver.version = *parsed;
  } else {
    driver.Fail("version", "\"" + version + "\" is not a version a.b.c.d");
  }
  const std::string date = driver.Text("date", "2006-06-21");
  if (const auto parsed = ParseDriverDate(date)) {
    controller.driver.dateFileTime = *parsed;
  } else {
    driver.Fail("date", "\"" + date + "\" is not a date YYYY-MM-DD");
  }
  controller.model = ModelOf(entry);
  controller.modelPath = entry.PathOf("model");

  if (controller.kind == ControllerKind::UsbHost) {
    ReadUsbDevices(entry, controller);
  } else {
    // NVMe controllers give NVMe disks, RST gives IntelRst, and AHCI, the only other non-USB kind,
    // gives Sata.
    const DiskAttachment attachment = controller.kind == ControllerKind::Nvme ? DiskAttachment::Nvme
                                      : controller.kind == ControllerKind::IntelRst
                                          ? DiskAttachment::IntelRst
                                          : DiskAttachment::Sata;
    const json& disks = entry.List("disks");
    for (std::size_t i = 0; i < disks.size() && entry.Ok(); ++i) {
      // Disk keys come from position: the second disk of "nvme0" is "nvme0.disk1". The position
      // also supplies the disk's default LUN.
      std::string key = controller.key + ".disk" + std::to_string(i);
      ReadDisk(entry.Entry("disks", disks, i), controller.key, attachment, static_cast<int>(i),
               key);
      controller.diskKeys.push_back(std::move(key));
    }
  }
  // The controller is added after its disks and USB devices, which are already in topology_ under
  // keys built from this controller's key.
  topology_.controllers.push_back(std::move(controller));
}

void Reader::ReadUsbDevices(FieldReader& entry, ControllerInfo& controller) {
  FieldReader usb = entry.Child("usb");
  // The hub's port count defaults to 4 and is at most 127.
  controller.usbPorts = static_cast<DWORD>(usb.Number("ports", 4, 127));
  const json& devices = usb.List("devices");
  for (std::size_t i = 0; i < devices.size() && usb.Ok(); ++i) {
    FieldReader d = usb.Entry("devices", devices, i);
    UsbDeviceInfo device;
    // A device without a port takes one more than the number of devices already read, so the third
    // device defaults to port 3. That default can meet an explicit port given earlier, which the
    // duplicate check below reports.
    device.port = static_cast<DWORD>(d.Number("port", controller.usbDevices.size() + 1, 127));
    // Port 0 is refused, as is any port beyond the hub's count. The return ends the whole device
    // list, not just this entry.
    if (d.Ok() && (device.port == 0 || device.port > controller.usbPorts)) {
      d.Fail("port", "port " + std::to_string(device.port) + " does not exist (the hub has " +
                         std::to_string(controller.usbPorts) + ")");
      return;
    }
    // FindUsbDevice only searches controllers already added, which excludes this one, so this
    // hub's own devices are checked separately for the same port.
    device.key = controller.key + ".port" + std::to_string(device.port);
    if (topology_.FindUsbDevice(device.key) != nullptr ||
        std::any_of(controller.usbDevices.begin(), controller.usbDevices.end(),
                    [&](const UsbDeviceInfo& other) { return other.port == device.port; })) {
      d.Fail("port", "port " + std::to_string(device.port) + " is used twice");
      return;
    }
    device.vendorId = static_cast<WORD>(d.Number("vid", 0, 0xFFFF));
    device.productId = static_cast<WORD>(d.Number("pid", 0, 0xFFFF));
    device.bcdDevice = static_cast<WORD>(d.Number("bcd_device", 0x0100, 0xFFFF));
    device.serial = d.Text("serial", "0000000000000001");
    device.manufacturer = d.Text("manufacturer");
    device.productText = d.Text("product");
    // An empty bridge maps to UsbBridge::None.
    device.bridge = BridgeOf(d.Choice("bridge", "", {"", "qrx", "asmedia", "jmicron"}));
    device.model = ModelOf(d);
    device.modelPath = d.PathOf("model");
    // A device holds at most one disk, keyed "<device key>.disk". Its owner is the device rather
    // than the controller, and its LUN defaults to 0.
    if (d.Has("disk")) {
      std::string diskKey = device.key + ".disk";
      ReadDisk(d.Child("disk"), device.key, DiskAttachment::Usb, 0, diskKey);
      device.diskKey = diskKey;
    }
    controller.usbDevices.push_back(std::move(device));
  }
}

void Reader::ReadDisk(FieldReader entry, const std::string& ownerKey, DiskAttachment attachment,
                      int lun, std::string key) {
  DiskInfo disk;
  disk.key = std::move(key);
  disk.ownerKey = ownerKey;
  disk.attachment = attachment;
  // The position-derived lun is only the default; an explicit value up to 0xFF replaces it.
  disk.lun = static_cast<int>(entry.Number("lun", static_cast<ULONGLONG>(lun), 0xFF));
  // number has no default and is at most 0xFFFF. PhysicalDriveN names resolve through it.
  disk.number = static_cast<DWORD>(entry.RequiredNumber("number", 0xFFFF));
  // The vendor defaults to "NVMe" for every attachment except Sata, so USB and IntelRst disks get
  // it too.
  disk.vendor = entry.Text("vendor", attachment == DiskAttachment::Sata ? "" : "NVMe");
  disk.product = entry.Text("product");
  disk.revision = entry.Text("revision");
  disk.serial = entry.Text("serial");
  // A sector count that does not fit 64-bit byte offsets is no disk.
  disk.sectors = entry.Number("sectors", 0, ~0ULL / kSectorBytes);
  disk.system = entry.Flag("system", false);
  disk.model = ModelOf(entry);
  disk.modelPath = entry.PathOf("model");
  ReadPartitions(entry, disk);
  // The check is against disks already pushed, which covers every controller and USB device read
  // so far.
  if (entry.Ok() && topology_.FindDiskByNumber(disk.number) != nullptr) {
    entry.Fail("number", "disk number " + std::to_string(disk.number) + " is used twice");
    return;
  }
  topology_.disks.push_back(std::move(disk));
}

void Reader::ReadPartitions(FieldReader& entry, DiskInfo& disk) {
  // The style defaults to gpt. Raw disks still read any partitions listed.
  const std::string style = entry.Choice("partition_style", "gpt", {"gpt", "mbr", "raw"});
  if (style == "gpt") {
    disk.style = PartitionStyle::Gpt;
    disk.gptDiskId = entry.Guid("disk_id");
  } else if (style == "mbr") {
    disk.style = PartitionStyle::Mbr;
    disk.mbrSignature = static_cast<DWORD>(entry.Number("mbr_signature", 0, 0xFFFFFFFF));
  } else {
    disk.style = PartitionStyle::Raw;
  }
  const json& partitions = entry.List("partitions");
  for (std::size_t i = 0; i < partitions.size() && entry.Ok(); ++i) {
    FieldReader p = entry.Entry("partitions", partitions, i);
    PartitionInfo partition;
    // A partition's number defaults to its position plus one, and the cap is 128.
    partition.number = static_cast<DWORD>(p.Number("number", disk.partitions.size() + 1, 128));
    partition.offset = p.Number("offset", 0);
    partition.size = p.Number("size", 0);
    partition.bootIndicator = p.Flag("boot", false);
    if (disk.style == PartitionStyle::Gpt) {
      // A GPT partition must name its type GUID.
      if (!p.Has("type")) p.Fail("type", "is missing (a GPT partition type GUID)");
      partition.gptType = p.Guid("type");
      partition.gptId = p.Guid("id");
    } else {
      // MBR and raw partitions take a one-byte type, 0x07 when absent.
      partition.mbrType = static_cast<BYTE>(p.Number("type", 0x07, 0xFF));
    }
    const ULONGLONG diskBytes = disk.sectors * kSectorBytes;
    // Comparing size against diskBytes - offset, after offset <= diskBytes is known, means offset
    // + size is never computed and cannot wrap. For example, a 1000-sector disk has 512000 bytes,
    // so offset 511488 with size 1024 fails, because 1024 > 512.
    if (p.Ok() && (partition.offset > diskBytes || partition.size > diskBytes - partition.offset)) {
      p.Fail("size",
             "partition " + std::to_string(partition.number) + " lies beyond the disk's end");
      return;
    }
    disk.partitions.push_back(partition);
  }
}

void Reader::ReadVolume(FieldReader v) {
  VolumeInfo volume;
  // The disk is required, and the partition defaults to 1.
  volume.diskNumber = static_cast<DWORD>(v.RequiredNumber("disk", 0xFFFF));
  volume.partitionNumber = static_cast<DWORD>(v.Number("partition", 1, 128));
  const std::string letter = v.Text("letter");
  // Only a single ASCII letter is accepted, and it is upper-cased, so "d" becomes 'D'. An empty
  // letter leaves the volume unlettered (0).
  if (letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0]))) {
    volume.letter = static_cast<WCHAR>(std::toupper(static_cast<unsigned char>(letter[0])));
  } else if (!letter.empty()) {
    v.Fail("letter", "\"" + letter + "\" is not a drive letter");
    return;
  }
  // The default GUID comes from the disk and partition numbers. Disk 2, partition 3 gives Data1
  // 0x0F1A5002 and Data3 3.
  const GUID guid = v.Guid("guid", GUID{0x0F1A5000u + volume.diskNumber,
                                        0x0000,
                                        static_cast<WORD>(volume.partitionNumber),
                                        {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}});
  // Returns before any disk lookup if a field failed.
  if (!v.Ok()) return;
  // Every disk was read before any volume, so all of them are visible here.
  const DiskInfo* disk = topology_.FindDiskByNumber(volume.diskNumber);
  const bool partitionExists =
      disk != nullptr &&
      std::any_of(disk->partitions.begin(), disk->partitions.end(),
                  [&](const PartitionInfo& p) { return p.number == volume.partitionNumber; });
  if (!partitionExists) {
    v.Fail("partition", "disk " + std::to_string(volume.diskNumber) + " has no partition " +
                            std::to_string(volume.partitionNumber));
    return;
  }
  // Checked only against earlier volumes, because this one is not in the list yet.
  if (volume.letter != 0 && topology_.FindVolumeByLetter(volume.letter) != nullptr) {
    v.Fail("letter", "drive letter " + letter + " is used twice");
    return;
  }
  // The key is "volume.D", or "volume.2.3" for an unlettered volume on disk 2, partition 3.
  // Resolve looks up device nodes by this key.
  volume.key = volume.letter != 0 ? std::string("volume.") + static_cast<char>(volume.letter)
                                  : "volume." + std::to_string(volume.diskNumber) + "." +
                                        std::to_string(volume.partitionNumber);
  // A volume's GUID is stable per disk and partition unless machine.json names one.
  volume.volumeGuid = guid;
  topology_.volumes.push_back(volume);
}

}  // namespace

// Reads into a local string so that error may be null. Success means only that this string stayed
// empty.
std::optional<Topology> ReadTopology(const json& machine, std::string* error) {
  std::string reason;
  Reader reader(&reason);
  reader.ReadMachine(machine);
  if (!reason.empty()) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  }
  return reader.Take();
}

}  // namespace sim
