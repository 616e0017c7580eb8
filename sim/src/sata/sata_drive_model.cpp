// The maker's SATA drives on an AHCI controller. A drive (kind "qrx_sata",
// the model of a disk entry) is the controller core of its family behind an
// ATA front end; the AHCI controller (kind "ahci") holds its drives by port,
// which is the disk's index. A disk handle answers SCSI pass-through as the
// Windows SATA stack does: ATA PASS-THROUGH(16) reaches the drive's ATA
// command set, the other CDBs go through the SCSI-to-ATA translation (the
// same block and capacity answers the core gives every disk).
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "ata_commands.h"
#include "common/field_reader.h"
#include "ntddscsi.h"
#include "routes/buffered_io.h"
#include "routes/pass_through_record.h"
#include "sim/nvme/nvme_drive_model.h"

namespace sim::sata {
namespace {

constexpr char kSataKind[] = "qrx_sata";

SataSettings ReadSataSettings(const ModelConfig& config, std::string* error) {
  static const nlohmann::json kNoSettings = nlohmann::json::object();
  std::string reason;
  FieldReader d(config.description.is_null() ? kNoSettings : config.description,
                config.descriptionPath, &reason);
  SataSettings settings;
  settings.speed = static_cast<BYTE>(d.Number("sataSpeed", settings.speed, 3));
  if (d.Ok() && settings.speed == 0) d.Fail("sataSpeed", "is 0");
  settings.wwn = d.Number("wwn", settings.wwn);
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

class SataDrive {
 public:
  explicit SataDrive(const ModelConfig& config)
      : controller_(nvme::ConfigFromDescription(kSataKind, config)),
        settings_(ReadSataSettings(config, nullptr)),
        maxTransferLength_(MaxTransferLengthOf(config.description)) {
    if (config.restartDevice) controller_.SetRebootHandler(config.restartDevice);
    if (config.faults != nullptr)
      nvme::ApplyMachineFaults(controller_, *config.faults, config.deviceKey);
  }

  std::optional<IoResult> HandleDisk(const IoRequest& request) {
    if (request.kind != IoRequest::Kind::Ioctl) return std::nullopt;
    if (request.code != IOCTL_SCSI_PASS_THROUGH && request.code != IOCTL_SCSI_PASS_THROUGH_DIRECT)
      return std::nullopt;
    routes::BufferedIo io(request);
    const routes::CheckedPassThrough checked =
        routes::CheckPassThrough(io, request.code == IOCTL_SCSI_PASS_THROUGH_DIRECT,
                                 {.maxTransferLength = maxTransferLength_,
                                  .maxTransferRefusal = "transfer beyond the adapter's maximum"});
    if (checked.Refused())
      return routes::BufferedIo::Fail(checked.error, Decode(checked, nullptr, nullptr));
    const auto direction = checked.data.empty() ? routes::Direction::None : checked.DataDirection();
    if (const auto ata = DecodeAtaPassThrough(checked.Cdb())) {
      const auto outcome = ExecuteAta(controller_, settings_, *ata,
                                      direction == routes::Direction::FromDevice, checked.data);
      return routes::ReplyPassThrough(io, *checked.record, outcome,
                                      Decode(checked, &*ata, &outcome));
    }
    const auto outcome = routes::ExecuteCdb(controller_, checked.Cdb(), direction, checked.data);
    return routes::ReplyPassThrough(io, *checked.record, outcome,
                                    Decode(checked, nullptr, &outcome));
  }

  void PowerCycle() {
    controller_.PowerCycle();
    (void)controller_.Save();
  }
  void Save() { (void)controller_.Save(); }

 private:
  nvme::Controller controller_;
  SataSettings settings_;
  DWORD maxTransferLength_;
};

bool CheckSataDrive(const ModelConfig& config, std::string* error) {
  (void)nvme::ConfigFromDescription(kSataKind, config, error);
  if (error->empty()) (void)ReadSataSettings(config, error);
  return error->empty() && CheckMaxTransferLength(config, error);
}

// A lone SATA drive (a controller entry's own model): its disk is port 0.
class SataDriveModel final : public DriveModel {
 public:
  explicit SataDriveModel(const ModelConfig& config) : drive_(config) {}
  std::optional<IoResult> HandlePort(const IoRequest&) override { return std::nullopt; }
  std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) override {
    return lun == 0 ? drive_.HandleDisk(request) : std::nullopt;
  }
  void PowerCycle() override { drive_.PowerCycle(); }
  void Save() override { drive_.Save(); }

 private:
  SataDrive drive_;
};

// The AHCI controller: each port's drive is the model of the disk there.
class AhciModel final : public DriveModel {
 public:
  explicit AhciModel(const ModelConfig& config) {
    for (const ModelConfig& drive : config.drives) {
      if (drive.description.value("kind", std::string()) == kSataKind)
        drives_[drive.lun] = std::make_unique<SataDrive>(drive);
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
  std::map<int, std::unique_ptr<SataDrive>> drives_;
};

// The drives behind an AHCI controller are SATA drives of the maker.
bool CheckAhci(const ModelConfig& config, std::string* error) {
  for (const ModelConfig& drive : config.drives) {
    if (!CheckDriveModel(drive, error)) return false;
    if (drive.description.value("kind", std::string()) != kSataKind) {
      FieldReader model(drive.description, drive.descriptionPath, error);
      return model.Fail("kind", "an AHCI port holds a \"qrx_sata\" drive");
    }
  }
  return true;
}

struct Registrar {
  Registrar() {
    RegisterDriveModel(
        kSataKind,
        [](const ModelConfig& config) -> std::unique_ptr<DriveModel> {
          return std::make_unique<SataDriveModel>(config);
        },
        CheckSataDrive);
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
