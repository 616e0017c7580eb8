// SATA drives on an AHCI controller. A drive of the maker (kind "qrx_sata",
// the model of a disk entry) is the controller core of its family behind an
// ATA front end; another vendor's disk (kind "ata_disk") is its identity.
// The AHCI controller (kind "ahci") holds its drives by port, which is the
// disk's index. A disk handle answers SCSI pass-through as the Windows SATA
// stack does: ATA PASS-THROUGH(16) reaches the maker's ATA command set, the
// other CDBs go through the SCSI-to-ATA translation (the same block and
// capacity answers the core gives every disk).
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "ata_commands.h"
#include "common/field_reader.h"
#include "ntddscsi.h"
#include "qc1300_system_block.h"
#include "routes/buffered_io.h"
#include "routes/pass_through_record.h"
#include "sat_inquiry.h"
#include "sim/nvme/nvme_drive_model.h"

namespace sim::sata {
namespace {

constexpr char kSataKind[] = "qrx_sata";
constexpr char kAtaDiskKind[] = "ata_disk";

SataSettings ReadSataSettings(const ModelConfig& config, std::string* error) {
  static const nlohmann::json kNoSettings = nlohmann::json::object();
  std::string reason;
  FieldReader d(config.description.is_null() ? kNoSettings : config.description,
                config.descriptionPath, &reason);
  SataSettings settings;
  settings.speed = static_cast<BYTE>(d.Number("sataSpeed", settings.speed, 3));
  if (d.Ok() && settings.speed == 0) d.Fail("sataSpeed", "is 0");
  settings.wwn = d.Number("wwn", settings.wwn);
  settings.rebootAwayMs = static_cast<DWORD>(d.Number("rebootAwayMs", 0, 0xFFFFFFFF));
  if (error != nullptr && error->empty()) *error = reason;
  return settings;
}

std::string Decode(const routes::CheckedPassThrough& request, const AtaTaskFile* ata,
                   const routes::ScsiOutcome* outcome) {
  JsonObjectText out;
  out.Text("route", ata != nullptr ? "ata" : "scsi");
  if (request.record) out.Text("cdb", routes::CdbHex(request.Cdb()));
  if (ata != nullptr) {
    out.Number("ata_command", ata->command).Number("features", ata->features);
    out.Number("count", ata->count).Number("lba", ata->lba);
  }
  if (outcome != nullptr) routes::DescribeOutcome(out, *outcome, true);
  if (request.Refused()) out.Text("refused", request.refusal);
  return std::move(out).Close();
}

// A SCSI pass-through on a SATA disk's handle: the record checked, `run`
// answering its CDB (and the ATA command an ATA PASS-THROUGH carries), the
// reply and its trace written. Other requests are not the drive's.
template <class Run>
std::optional<IoResult> ServePassThrough(const IoRequest& request, DWORD maxTransferLength,
                                         Run run) {
  if (request.kind != IoRequest::Kind::Ioctl) return std::nullopt;
  if (request.code != IOCTL_SCSI_PASS_THROUGH && request.code != IOCTL_SCSI_PASS_THROUGH_DIRECT)
    return std::nullopt;
  routes::BufferedIo io(request);
  const routes::CheckedPassThrough checked =
      routes::CheckPassThrough(io, request.code == IOCTL_SCSI_PASS_THROUGH_DIRECT,
                               {.maxTransferLength = maxTransferLength,
                                .maxTransferRefusal = "transfer beyond the adapter's maximum"});
  if (checked.Refused())
    return routes::BufferedIo::Fail(checked.error, Decode(checked, nullptr, nullptr));
  const auto direction = checked.data.empty() ? routes::Direction::None : checked.DataDirection();
  const std::optional<AtaTaskFile> ata = DecodeAtaPassThrough(checked.Cdb());
  const AtaTaskFile* command = ata ? &*ata : nullptr;
  const routes::ScsiOutcome outcome = run(checked, direction, command);
  return routes::ReplyPassThrough(io, *checked.record, outcome, Decode(checked, command, &outcome));
}

// What an AHCI port holds.
class PortDrive {
 public:
  virtual ~PortDrive() = default;
  [[nodiscard]] virtual std::optional<IoResult> HandleDisk(const IoRequest& request) = 0;
  virtual void PowerCycle() = 0;
  virtual void Save() = 0;
};

class SataDrive final : public PortDrive {
 public:
  explicit SataDrive(const ModelConfig& config)
      : controller_(nvme::ConfigFromDescription(kSataKind, config)),
        settings_(ReadSataSettings(config, nullptr)),
        maxTransferLength_(MaxTransferLengthOf(config.description)) {
    if (config.restartDevice) {
      // A drive that takes longer to come back than its controller, as a
      // slow link training or a bridge that re-reads it late would.
      controller_.SetRebootHandler([restart = config.restartDevice, away = settings_.rebootAwayMs](
                                       DWORD awayMs) { restart(away != 0 ? away : awayMs); });
    }
    if (config.faults != nullptr)
      nvme::ApplyMachineFaults(controller_, *config.faults, config.deviceKey);
    systemBlock_ = ReadQc1300SystemBlock(config.description, config.descriptionPath, nullptr);
    if (systemBlock_) LoadQc1300SystemBlock(controller_, *systemBlock_);
  }

  std::optional<IoResult> HandleDisk(const IoRequest& request) override {
    return ServePassThrough(
        request, maxTransferLength_,
        [&](const routes::CheckedPassThrough& checked, routes::Direction direction,
            const AtaTaskFile* ata) {
          if (ata != nullptr) {
            return ExecuteAta(controller_, settings_, *ata,
                              direction == routes::Direction::FromDevice, checked.data);
          }
          return routes::ExecuteCdb(controller_, checked.Cdb(), direction, checked.data);
        });
  }

  void PowerCycle() override {
    controller_.PowerCycle();
    if (systemBlock_) LoadQc1300SystemBlock(controller_, *systemBlock_);
    (void)controller_.Save();
  }
  void Save() override { (void)controller_.Save(); }

 private:
  nvme::Controller controller_;
  std::optional<std::vector<BYTE>> systemBlock_;
  SataSettings settings_;
  DWORD maxTransferLength_;
};

// Another vendor's SATA disk (kind "ata_disk"): its identity ("model",
// "serial", "firmwareRevision") answers INQUIRY as the SCSI/ATA translation
// gives it, and TEST UNIT READY is good; the rest of its command set is not
// modelled: every other CDB, ATA PASS-THROUGH too, ends with ILLEGAL REQUEST,
// INVALID COMMAND OPERATION CODE.
class AtaDisk final : public PortDrive {
 public:
  explicit AtaDisk(const ModelConfig& config)
      : identity_(ReadAtaIdentity(config, nullptr)),
        maxTransferLength_(MaxTransferLengthOf(config.description)) {}

  static AtaIdentity ReadAtaIdentity(const ModelConfig& config, std::string* error) {
    std::string reason;
    FieldReader d(config.description, config.descriptionPath, &reason);
    AtaIdentity identity;
    auto read = [&](std::string_view key, std::size_t width) {
      std::string text = d.Text(key);
      if (d.Ok() && text.size() > width)
        d.Fail(key, "\"" + text + "\" is longer than " + std::to_string(width) + " characters");
      return text;
    };
    identity.model = read("model", 40);
    identity.serial = read("serial", 20);
    identity.revision = read("firmwareRevision", 8);
    if (error != nullptr && error->empty()) *error = reason;
    return identity;
  }

  std::optional<IoResult> HandleDisk(const IoRequest& request) override {
    return ServePassThrough(request, maxTransferLength_,
                            [&](const routes::CheckedPassThrough& checked,
                                routes::Direction direction, const AtaTaskFile*) {
                              const std::span<const BYTE> cdb = checked.Cdb();
                              if (cdb[0] == kInquiry)
                                return SatInquiry(identity_, cdb, direction, checked.data);
                              routes::ScsiOutcome outcome;
                              if (cdb[0] != kTestUnitReady)
                                routes::SetCheckCondition(outcome, routes::kSenseIllegalRequest,
                                                          kAscInvalidOpcode);
                              return outcome;
                            });
  }
  void PowerCycle() override {}
  void Save() override {}

 private:
  static constexpr BYTE kTestUnitReady = 0x00;
  static constexpr BYTE kInquiry = 0x12;
  static constexpr BYTE kAscInvalidOpcode = 0x20;

  AtaIdentity identity_;
  DWORD maxTransferLength_;
};

bool CheckSataDrive(const ModelConfig& config, std::string* error) {
  (void)nvme::ConfigFromDescription(kSataKind, config, error);
  if (error->empty()) (void)ReadSataSettings(config, error);
  if (error->empty())
    (void)ReadQc1300SystemBlock(config.description, config.descriptionPath, error);
  return error->empty() && CheckMaxTransferLength(config, error);
}

// A lone SATA drive (a controller entry's own model): its disk is port 0.
class LoneDriveModel final : public DriveModel {
 public:
  explicit LoneDriveModel(std::unique_ptr<PortDrive> drive) : drive_(std::move(drive)) {}
  std::optional<IoResult> HandlePort(const IoRequest&) override { return std::nullopt; }
  std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) override {
    return lun == 0 ? drive_->HandleDisk(request) : std::nullopt;
  }
  void PowerCycle() override { drive_->PowerCycle(); }
  void Save() override { drive_->Save(); }

 private:
  std::unique_ptr<PortDrive> drive_;
};

// The AHCI controller: each port's drive is the model of the disk there.
class AhciModel final : public DriveModel {
 public:
  explicit AhciModel(const ModelConfig& config) {
    for (const ModelConfig& drive : config.drives) {
      const std::string kind = drive.description.value("kind", std::string());
      if (kind == kSataKind) drives_[drive.lun] = std::make_unique<SataDrive>(drive);
      if (kind == kAtaDiskKind) drives_[drive.lun] = std::make_unique<AtaDisk>(drive);
    }
  }
  std::optional<IoResult> HandlePort(const IoRequest&) override { return std::nullopt; }
  std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) override {
    auto it = drives_.find(lun);
    return it == drives_.end() ? std::nullopt : it->second->HandleDisk(request);
  }
  void PowerCycle() override {
    for (auto& [port, drive] : drives_) drive->PowerCycle();
  }
  void Save() override {
    for (auto& [port, drive] : drives_) drive->Save();
  }

 private:
  std::map<int, std::unique_ptr<PortDrive>> drives_;
};

// The drives behind an AHCI controller are SATA drives, the maker's or another's.
bool CheckAhci(const ModelConfig& config, std::string* error) {
  for (const ModelConfig& drive : config.drives) {
    if (!CheckDriveModel(drive, error)) return false;
    const std::string kind = drive.description.value("kind", std::string());
    if (kind != kSataKind && kind != kAtaDiskKind) {
      FieldReader model(drive.description, drive.descriptionPath, error);
      return model.Fail("kind", "an AHCI port holds a \"qrx_sata\" or an \"ata_disk\" drive");
    }
  }
  return true;
}

bool CheckAtaDisk(const ModelConfig& config, std::string* error) {
  (void)AtaDisk::ReadAtaIdentity(config, error);
  return error->empty() && CheckMaxTransferLength(config, error);
}

struct Registrar {
  Registrar() {
    RegisterDriveModel(
        kSataKind,
        [](const ModelConfig& config) -> std::unique_ptr<DriveModel> {
          return std::make_unique<LoneDriveModel>(std::make_unique<SataDrive>(config));
        },
        CheckSataDrive);
    RegisterDriveModel(
        kAtaDiskKind,
        [](const ModelConfig& config) -> std::unique_ptr<DriveModel> {
          return std::make_unique<LoneDriveModel>(std::make_unique<AtaDisk>(config));
        },
        CheckAtaDisk);
    RegisterDriveModel(
        "ahci",
        [](const ModelConfig& config) -> std::unique_ptr<DriveModel> {
          return std::make_unique<AhciModel>(config);
        },
        CheckAhci);
  }
};
const Registrar registrar;

}  // namespace
}  // namespace sim::sata
