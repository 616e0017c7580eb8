// A fixture for the update road: the engine's fixture with a QC1200
// operation object bound to the drive of one route through the facade, a
// package in "T:\pkg\" whose image the drive accepts, and the requests the
// route's devices received since the job started, read from the trace.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/MPTestOperationQC1200Sata.h"
#include "QrxSSD.h"
#include "engine_fixture.h"
#include "road_machine.h"
#include "working_folder.h"

namespace road_test {

// A 2 MiB update image: the firmware fills the buffer but for the image's tail.
inline constexpr DWORD kImageBytes = 0x200000;
inline constexpr DWORD kFirmwareBytes = kImageBytes - 0x4000;

// The smallest firmware that carries its revision where a drive of the
// kind reads it (with DRAM, DRAM-less): the road shown on the fewest pieces.
[[nodiscard]] DWORD SmallestFirmwareBytes(bool dramLess);

// The NVMe commands of the road, as the route's devices received them.
struct RoadRequests {
  struct Piece {
    DWORD offset;  // bytes
    DWORD length;  // bytes
    bool operator==(const Piece&) const = default;
  };
  std::vector<Piece> pieces;   // Firmware Image Download, in order
  std::vector<DWORD> commits;  // Firmware Commit CDW10s
  int smartReads = 0;          // Get Log Page of the SMART / Health log
  int mediaReads = 0;          // Read of the first sector
  int failed = 0;              // commands that completed with an error status
};

// A number field of a decoded NVMe command ("opcode", "sub", "cdw10", ...);
// 0xFFFFFFFF when the command has no such field.
[[nodiscard]] DWORD CommandField(const nlohmann::json& command, const char* field);

// The download commands of an image of `imageBytes` sent in pieces of
// `pieceBytes`, each piece in commands of `commandCap` at most.
[[nodiscard]] std::vector<RoadRequests::Piece> PiecePlan(DWORD imageBytes, DWORD pieceBytes,
                                                         DWORD commandCap = 0x200000);

class RoadTest : public engine_test::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the package: a firmware of `firmwareBytes` that reports
  // `revision` on a drive of the route's kind, and four tables (the last of
  // `seedBytes`).
  void WritePackage(const std::string& revision, DWORD firmwareBytes = kFirmwareBytes,
                    DWORD seedBytes = 513);
  // Binds a fresh QC1200 object to the route's drive as the shell does:
  // the facade identified through the device library (the SATA library
  // and the SATA class for the SATA drive), USB mode for a bridged drive,
  // the dialog's settings for a single drive with the reboot prompt.
  void Bind(const Route& route);
  // Runs the update job from a fresh trace window.
  BOOL RunJob();
  // Starts the trace window afresh.
  void MarkTrace() { window_.MoveToEnd(); }

  [[nodiscard]] RoadRequests Requests() const;
  // Every trace record of the route since the job started (or the mark).
  [[nodiscard]] std::vector<nlohmann::json> RouteRecords() const;
  // The NVMe commands of those records, as the trace decoded them.
  [[nodiscard]] std::vector<nlohmann::json> RouteCommands() const;
  // The results the job posted, progress left out: "fw 0 <text>" and
  // "spi 0 <text>" (WM_UPDATE_FW_RESULT / WM_UPDATE_SPI_RESULT with the DUT
  // and the text, "-" for none), "state 11" (WM_SET_DEVICE_STATE).
  [[nodiscard]] static std::vector<std::string> ResultPosts();
  // The same of posts already taken.
  [[nodiscard]] static std::vector<std::string> ResultPosts(
      const std::vector<engine_test::Posted>& posts);
  // Powers the machine off and on and reads the revision the drive runs,
  // through a facade bound afresh.
  [[nodiscard]] std::string RevisionAfterPowerCycle();
  // Adds a fault of the machine.json form; a drive fault names the route's
  // drive, an open fault without a path the path it is opened by.
  void AddFault(nlohmann::json entry);
  static void ClearFaults();
  // The path the device library opens the bound drive by: its disk's
  // interface, or its controller's storage port (empty when it has neither).
  [[nodiscard]] std::string OpenedPath() const;

  // The folder the test runs in: the update job leaves its copy of an image
  // with SPI code there, by a relative name.
  [[nodiscard]] const std::filesystem::path& WorkingFolder() const { return working_.Path(); }

  [[nodiscard]] const Route& CurrentRoute() const { return *route_; }
  QrxSSD& Drive() { return ssd_; }
  MPTestOperationQC1200Nvme& Operation() { return *operation_; }

 private:
  const Route* route_ = nullptr;
  QrxSSD ssd_;
  std::unique_ptr<MPTestOperationQC1200Nvme> operation_;
  test_support::TraceWindow window_;
  test_support::WorkingFolder working_{"fw-qc1200-cwd"};
};

}  // namespace road_test
