// Every framed step of the engine and the controller classes on its failure
// paths, on a drive of its family: the drive off the bus, an open the
// machine refuses (the step's first, or the first after a line of its log),
// a vendor command the drive refuses, or a package file missing. For each:
// what the step posted to the window, in order (its begin's progress, its
// end), the text it left, and whether a step stays open for the chain's next
// step to end.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "General.h"
#include "Qc1100/MPTestOperationQC1100Nvme.h"
#include "Qc1100/MPTestOperationQC1100Sata.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "Qc1300/MPTestOperationQC1300SataVb.h"
#include "Qc1300/MPTestOperationQC1300SataVc.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"
#include "StepTextIds.h"
#include "flow_fixture.h"
#include "opened_drive_path.h"
#include "platform/debug_sink.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

using nlohmann::json;

// The two window messages a framed step posts, as the rows' post lists name them: its begin shows
// up as a progress update and its end as a step end. The test compares only these message ids, in
// the order they were taken.
constexpr UINT kBegin = WM_UPDATE_PROGRESS;
// An end closes the step a begin opened. A row that lists kEnd without kBegin, such as
// BurnInDriveGone, ends a step the chain left open before it.
constexpr UINT kEnd = WM_STEP_END;

// The class on its drive.
enum class Unit {
  // Each value picks one controller class and one simulated drive in Bind. The rows use it to pair
  // a step with the family whose version of that step is under test.
  Qc1100,
  Qc1200,
  Qc1500,
  Qc1100Sata,
  Qc1300,
  // Qc1300B and Qc1300C bind MPTestOperationQC1300SataVb and MPTestOperationQC1300SataVc, each on
  // its own entry of kStepSataDisks.
  Qc1300B,
  Qc1300C,
  Qc1400,
  Qc1600,
  Qc1800
};

// The QC1400's own step, which the QC1600 replaces (protected there).
class Qc1400Steps : public MPTestOperationQC1400Sata {
 public:
  using MPTestOperationQC1400Sata::ClearSpiDlTag;
};

// How the step fails.
struct Failure {
  // Arm maps each kind to one setup. Gone arms a drop fault and zeroes the drive's node.
  // OpenRefused arms an open failure, either at once or once a log line appears. Refused arms a
  // refusal of one vendor opcode. Missing deletes a file the package wrote.
  enum class Kind { Gone, OpenRefused, Refused, Missing } kind;
  // OpenRefused: the open refused is the first after a log line holding
  // this ("" the step's first). Refused: the opcode. Missing: the file, in
  // the package folder or ({exe}) the program's.
  std::string detail;
  int nth = 1;  // Refused: the nth command of the opcode, 0 every one
};

// These helpers fill kind and detail and leave nth at its default of 1; only Refuses passes a
// count of its own.
Failure Gone() { return {Failure::Kind::Gone, ""}; }
// With no text the open rule is armed before the step starts, so the step's very first open fails.
// Passing kAfterMode instead lets the open of the mode read succeed and fails the open after it.
Failure OpenRefused(std::string after = "") {
  return {Failure::Kind::OpenRefused, std::move(after)};
}
// Named Refuses so that it does not clash with Refused, the fault-rule builder Arm calls with the
// same opcode and count. Example: Refuses("0xFA", 2) lets the first 0xFA command through and
// refuses the second, as FlashTypeReadRefused needs.
Failure Refuses(const char* opcode, int nth = 1) { return {Failure::Kind::Refused, opcode, nth}; }
// The name may start with {exe} to point at the program's folder instead of the package folder;
// RemoveFile makes that split.
Failure Missing(const char* file) { return {Failure::Kind::Missing, file}; }

// A dynamic_cast to a reference throws std::bad_cast when the bound object is neither that class
// nor derived from it. A row whose step does not match its Unit therefore fails with an exception
// instead of calling into the wrong object.
template <typename Operation>
Operation& As(MPTestOperation& op) {
  return dynamic_cast<Operation&>(op);
}

// One failure case: the step to run on which class, the faults to arm, the open state the step
// starts from, and what it must leave behind.
struct PathRow {
  const char* name;
  Unit unit;
  // Called once with the bound object; every row expects it to return 0.
  std::function<BOOL(MPTestOperation&)> step;
  int title;  // the step's title text; the step's own title below 0
  std::vector<Failure> failures;
  bool leftOpen;  // the chain's step before left its step open
  // Message ids in the order posted. They are built from kNone, kBegun or kEnded, or spelled out,
  // such as {kBegin, kBegin, kEnd} for the QC1300's bridge LLF init whose response read is
  // refused.
  std::vector<UINT> posts;
  const char* text;  // {t}: the title; {exe}: the program's folder
  bool open;         // a step is open after it
};

// Googletest prints a failing parameter through PrintTo. Printing the name keeps the output to the
// row's label instead of a raw dump of a struct that holds a std::function and vectors.
void PrintTo(const PathRow& row, std::ostream* out) { *out << row.name; }

// A row's class bound to its drive, the package files it reads written
// beside the flow fixture's, and the row's failures armed.
class StepFailurePaths : public FlowTest, public ::testing::WithParamInterface<PathRow> {
 protected:
  // The listener Arm may install still holds a fault rule ready to add. Clearing it here also
  // covers a test body that leaves before its own clear, so no later test gets an open failure
  // from a stale listener.
  void TearDown() override {
    platform::debug::SetListener({});
    FlowTest::TearDown();
  }

  // Binds the unit's class to its drive and returns it through the base class. The SATA families
  // index kStepSataDisks from 0, QC1300 edition A, to 5, the QC1800.
  MPTestOperation& Bind(Unit unit) {
    switch (unit) {
      case Unit::Qc1100: return BindFlow<MPTestOperationQC1100Nvme>(kStepQc1100Drive);
      case Unit::Qc1200: return BindFlow<MPTestOperationQC1200Nvme>(kStepQc1200Drive);
      case Unit::Qc1500: return BindFlow<MPTestOperationQC1500Nvme>(kStepQc1500Drive);
      case Unit::Qc1100Sata: return BindSataFlow<MPTestOperationQC1100Sata>(kStepQc1100SataDisk);
      case Unit::Qc1300: return BindSataFlow<MPTestOperationQC1300Sata>(kStepSataDisks[0].disk);
      case Unit::Qc1300B: return BindSataFlow<MPTestOperationQC1300SataVb>(kStepSataDisks[1].disk);
      case Unit::Qc1300C: return BindSataFlow<MPTestOperationQC1300SataVc>(kStepSataDisks[2].disk);
      // Qc1400 binds the subclass defined above, so ClearTag1400 can reach the QC1400's own
      // ClearSpiDlTag.
      case Unit::Qc1400: return BindSataFlow<Qc1400Steps>(kStepSataDisks[3].disk);
      case Unit::Qc1600: return BindSataFlow<MPTestOperationQC1600Sata>(kStepSataDisks[4].disk);
      case Unit::Qc1800: return BindSataFlow<MPTestOperationQC1800Sata>(kStepSataDisks[5].disk);
    }
    // Reached only for a value outside the enum; it keeps every path returning a reference.
    return BindFlow<MPTestOperationQC1100Nvme>(kStepQc1100Drive);
  }

  // The bound class's SPI image and bank image, and the FC tables.
  void WritePackage(const MPTestOperation& op) const {
    // Each file gets Pattern bytes of the given length and seed under pkg, named as the bound
    // object names it. A missing-file row can then remove exactly the one file its step looks for.
    const auto write = [this](const CString& name, std::size_t length, BYTE seed) {
      const std::vector<BYTE> bytes = Pattern(length, seed);
      WriteFile("pkg/" + platform::ToUtf8(name.GetString()),
                std::string(bytes.begin(), bytes.end()));
    };
    // The SPI image is 0x1800 bytes and the bank image 0x600 bytes. Their names come from the
    // bound class, for example QC1100.bin and sata_bank_dram_pm.ram on the QC1100 SATA class.
    write(op.m_strFwFileName, 0x1800, 0x61);
    write(op.m_strBankImageName, 0x600, 0x62);
    const wchar_t* tables[] = {L"parser_table.bin", L"sequencer_table.bin",
                               L"parser_sequencer_index_table.bin", L"seed_table.bin"};
    // The four FC tables shrink by 0x20 each and take seeds 0x70 to 0x73. The parser table is
    // 0x100 bytes; the seed table, at i = 3, is 0x100 - 3 * 0x20 = 0xA0 bytes.
    for (BYTE i = 0; i < 4; ++i) write(tables[i], 0x100u - i * 0x20u, static_cast<BYTE>(0x70 + i));
  }

  // Arms one failure. The test calls it for each of a row's failures in order, after the package
  // is written, so a row can combine a refusal with a later open failure.
  void Arm(const Failure& failure) {
    switch (failure.kind) {
      case Failure::Kind::Gone:
        // Off the bus, and its node gone with it: nothing opens.
        ArmFault({{"kind", "drop"}});
        Drive().m_devInst = 0;
        return;
      // Refused builds the fault rule from the row's opcode text and count, and ArmFault installs
      // it before the step runs.
      case Failure::Kind::Refused: ArmFault(Refused(failure.detail.c_str(), failure.nth)); return;
      // Deleting after WritePackage means the step finds every other package file and fails only
      // on this one.
      case Failure::Kind::Missing: RemoveFile(failure.detail); return;
      // Falls out of the switch to the open-failure code below.
      case Failure::Kind::OpenRefused: break;
    }
    // With no log text the open rule goes in at once, so the step's first open fails, as in
    // SpiOpenRefused.
    if (failure.detail.empty()) {
      ArmFault({{"kind", "open_fail"}, {"error", 5}});
      return;
    }
    // The rule goes in once the line is written, before the open after it.
    const std::string path = test_support::OpenedDrivePath(Drive().m_devInst);
    const std::wstring after = platform::FromUtf8(failure.detail);
    // The listener sees every debug line written while it is set. The captured armed flag, mutable
    // in the lambda, shuts it off after one rule, so a later line that repeats the text adds no
    // second rule.
    platform::debug::SetListener([path, after, armed = false](std::wstring_view text) mutable {
      // The text is matched as a substring of the line. For example, "Llf init fail" arms on any
      // line that contains it, which in the hub LLF init rows follows the 0xFC refusal.
      if (armed || text.find(after) == std::wstring_view::npos) return;
      armed = true;
      sim::FaultRule rule;
      rule.kind = sim::FaultRule::Kind::OpenFail;
      rule.path = path;
      rule.error = 5;
      sim::Machine::Current().GetFaults().Add(rule);
    });
  }

  // A leading {exe} sends the rest of the name to RemoveProgramFiles; for example, {exe}config.bin
  // removes config.bin from the program's folder. Any other name is deleted from the package
  // folder under Folder().
  void RemoveFile(const std::string& file) const {
    const std::string exe = "{exe}";
    // rfind from position 0 only tests whether the name starts with {exe}.
    if (file.rfind(exe, 0) != 0) {
      std::filesystem::remove(Folder() / "pkg" / file);
      return;
    }
    RemoveProgramFiles(platform::FromUtf8(file.substr(exe.size())));
  }

  // Turns a row's text into the message the step must leave: {t} becomes the step's own title from
  // StepTitle, and {exe} becomes the program's folder.
  static std::string Expected(const PathRow& row, const MPTestOperation& op) {
    std::string text = row.text;
    const auto replace = [&text](const std::string& from, const std::string& to) {
      // Each search resumes after the inserted text, so a replacement that itself holds the
      // placeholder is not expanded again and the loop ends.
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
      }
    };
    // A negative title leaves {t} untouched. The only such row, Qc1600GoldenIdsUnread, spells its
    // whole message out instead.
    if (row.title >= 0) replace("{t}", platform::ToUtf8(op.StepTitle(row.title).GetString()));
    CString folder;
    // The folder comes from CGeneral::GetExeDir at run time, so {exe} rows need not hard-code
    // where the program sits.
    CGeneral::GetExeDir(folder);
    replace("{exe}", platform::ToUtf8(folder.GetString()));
    return text;
  }
};

// One run per row: bind, write the package, arm the failures, set the open flag, run the step
// once, then compare its posts, its text and the open flag.
TEST_P(StepFailurePaths, PostsItsBeginAndEndAndSaysWhyItFailed) {
  const PathRow& row = GetParam();
  MPTestOperation& op = Bind(row.unit);
  // Written for the bound class's file names, so each row starts from a full package whatever an
  // earlier row removed.
  WritePackage(op);
  for (const Failure& failure : row.failures) Arm(failure);
  // Sets whether the chain's step before left a step open. Some such rows post nothing and stay
  // open, continuing the step already open, as SpiNewImageMissing shows.
  op.m_bStepOpen = row.leftOpen ? 1 : 0;
  (void)TakePosts();
  EXPECT_EQ(row.step(op), 0);
  // Cleared right after the step, so nothing logged later can still arm an open rule.
  platform::debug::SetListener({});
  std::vector<UINT> posts;
  // Only the message ids are kept; the rows list no message parameters.
  for (const engine_test::Posted& post : TakePosts()) posts.push_back(post.message);
  EXPECT_EQ(posts, row.posts);
  EXPECT_EQ(platform::ToUtf8(op.m_szMessage), Expected(row, op));
  // Checks whether a step stays open for the chain's next step. For example, LlfInitOpenRefused
  // posts only its begin and stays open, while LlfInitRefused posts both and closes.
  EXPECT_EQ(op.m_bStepOpen, row.open ? 1 : 0);
}

// The open of a step whose mode was read: the first after the mode read.
const char kAfterMode[] = "Get device mode";
// kNone: the step posted nothing and went on inside a step the chain left open. kBegun: it posted
// its begin and left its step open for the next step to end. kEnded: it posted its begin and its
// end.
const std::vector<UINT> kNone = {};
const std::vector<UINT> kBegun = {kBegin};
const std::vector<UINT> kEnded = {kBegin, kEnd};

// The steps as the classes call them.
BOOL SpiDownload(MPTestOperation& op) { return op.DownloadSpi(); }
// Points the DL-SPI loader at unlock_spi_0.ram in the package folder before the download through
// RAM. SpiNewLoaderRefused expects that path in its text when the 0xFB write is refused.
BOOL SpiThroughRam(MPTestOperation& op) {
  op.m_strDlSpiLoaderPath = L"T:\\pkg\\unlock_spi_0.ram";
  return op.DownloadSpiNew();
}
BOOL Config(MPTestOperation& op) { return op.DownloadConfig(); }
BOOL FcTables(MPTestOperation& op) { return op.DownloadFcTable(); }
BOOL Banka1(MPTestOperation& op) { return op.DownloadBanka1(); }
// Runs under the banka1 title. Its one row, with the drive gone, expects the plain text Device
// operation fail without that title.
BOOL UnlockImage(MPTestOperation& op) { return op.DownloadBanka1ForUnlockSpi(); }
// The Base wrappers qualify the call with MPTestOperation::, which bypasses virtual dispatch, so
// the engine's own step runs even on a class that overrides it.
BOOL BaseLlfInit(MPTestOperation& op) { return op.MPTestOperation::LlfInit(0, 2000); }
// The plain wrappers dispatch virtually and so run the bound class's override where it has one;
// compare LlfInitOpenRefused with Qc1100LlfInitOpenRefused.
BOOL LlfInit(MPTestOperation& op) { return op.LlfInit(0, 2000); }
BOOL BaseLlfMode(MPTestOperation& op) { return op.MPTestOperation::SwitchToLlfMode(); }
BOOL LlfMode(MPTestOperation& op) { return op.SwitchToLlfMode(); }
// Runs with kEraseAll. Its refusal row expects Erase nand fail once 0xFC is refused.
BOOL EraseNand(MPTestOperation& op) { return op.EraseNandFlash(kEraseAll); }
BOOL BaseDoLlf(MPTestOperation& op) { return op.MPTestOperation::DoLlf(); }
BOOL DoLlf(MPTestOperation& op) { return op.DoLlf(); }
BOOL Sblock(MPTestOperation& op) { return op.DestroySblock(); }
BOOL BaseSettings(MPTestOperation& op) { return op.MPTestOperation::WriteSettingToSip(); }
BOOL Settings(MPTestOperation& op) { return op.WriteSettingToSip(); }
BOOL Efuse(MPTestOperation& op) { return op.WriteSettingToEfuse(); }
BOOL BaseFlashType(MPTestOperation& op) { return op.MPTestOperation::CheckFlashType(); }
BOOL Gpio(MPTestOperation& op) { return op.CheckGPIOState(); }
// Sets m_bEaMode before the call. The rows show this step reading the device mode first, then
// writing register 0xa003fffc.
BOOL RomWord(MPTestOperation& op) {
  op.m_bEaMode = 1;
  return op.ResetDeviceToRomCodeByReg();
}
BOOL SaveLog(MPTestOperation& op) { return op.SaveLogInfo(); }
BOOL Partition(MPTestOperation& op) { return op.DeletePartitionInfo(); }
// BurnInDriveGone starts with a step open and expects only an end post, with the text Get
// controller info fail.
BOOL BurnIn(MPTestOperation& op) { return op.ReadWriteTest(); }
BOOL CleanSmart(MPTestOperation& op) { return op.CleanSmart(); }
BOOL Erase(MPTestOperation& op) { return op.SecurityErase(); }
BOOL ToSpiCode(MPTestOperation& op) { return op.ResetDeviceToSpiCode(); }
BOOL ToRomCode(MPTestOperation& op) { return op.ResetDeviceToRomCode(); }
// Reboots into firmware. On the QC1100 NVMe and SATA classes a refused open ends as Device reboot
// fail, not Open device fail.
BOOL Reset(MPTestOperation& op) { return op.ResetDevice(kRebootToFirmware); }
// Through the USB-SATA bridge's hub, on a drive that is on an AHCI port:
// the hub port is not found.
BOOL ResetByHub(MPTestOperation& op) {
  // As throws if the bound object is not the QC1100 SATA class. Both hub rows arm no failure,
  // since the missing hub port alone fails the step.
  return As<MPTestOperationQC1100Sata>(op).ResetDeviceWithUsbSataBridge();
}
BOOL ToRomByHub(MPTestOperation& op) {
  return As<MPTestOperationQC1100Sata>(op).ResetDeviceToRomCodeWithUsbSataBridge();
}
// The QC1300 SATA class's own overload takes the reboot kind and a second argument. Its row also
// arms nothing.
BOOL ResetByHub1300(MPTestOperation& op) {
  return As<MPTestOperationQC1300Sata>(op).ResetDeviceWithUsbSataBridge(kRebootToFirmware, 0);
}
// Sets m_bWithBridge before a virtual LlfInit. On the QC1300, a refused response read then posts
// its begin twice before the end.
BOOL HubLlfInit(MPTestOperation& op) {
  op.m_bWithBridge = 1;
  return op.LlfInit(0, 2000);
}
// As casts to the one family that declares the step. ClearSpiTag exists on both the QC1200 and
// QC1500 classes, so each gets its own wrapper.
BOOL ClearTag1200(MPTestOperation& op) { return As<MPTestOperationQC1200Nvme>(op).ClearSpiTag(); }
BOOL ClearTag1500(MPTestOperation& op) { return As<MPTestOperationQC1500Nvme>(op).ClearSpiTag(); }
// LoadFlashId(1) called on the QC1500 class. FlashIds below calls LoadFlashId(1) through the base
// reference for the QC1400.
BOOL FlashIds1500(MPTestOperation& op) { return As<MPTestOperationQC1500Nvme>(op).LoadFlashId(1); }
BOOL Otp1500(MPTestOperation& op) { return As<MPTestOperationQC1500Nvme>(op).WriteSettingToOtp(); }
// The QC1300's two-argument ResetDevice, reached by cast, next to the one-argument form that Reset
// calls through the base.
BOOL Reset1300(MPTestOperation& op) {
  return As<MPTestOperationQC1300Sata>(op).ResetDevice(kRebootToFirmware, 0);
}
// Runs as the prepare-for-SPI-download step. A refused 0xFB leaves Device operation fail without a
// title.
BOOL MdioPatch(MPTestOperation& op) { return As<MPTestOperationQC1300Sata>(op).PatchForVersionA(); }
// Used for edition A under the LLF init title and for edition B under the release-SPI title. The
// edition B row casts to the QC1300 SATA class, which works only if the Vb class derives from it.
BOOL UnlockSpi(MPTestOperation& op) { return As<MPTestOperationQC1300Sata>(op).UnlockSpi(); }
BOOL LlfTag(MPTestOperation& op) { return As<MPTestOperationQC1300Sata>(op).SetLlfTag(); }
// A virtual CheckFlashType, used on edition C, whose reads get past a refused first 0xFA.
BOOL FlashType(MPTestOperation& op) { return op.CheckFlashType(); }
// Reaches ClearSpiDlTag through Qc1400Steps, which makes the QC1400's version public.
BOOL ClearTag1400(MPTestOperation& op) { return As<Qc1400Steps>(op).ClearSpiDlTag(); }
// AutoGenConfig. On the QC1400 with the drive gone, its row expects an empty message.
BOOL GenConfig(MPTestOperation& op) { return op.AutoGenConfig(); }
BOOL FlashIds(MPTestOperation& op) { return op.LoadFlashId(1); }
// Called on the QC1600 class directly, so its rows test that class's ClearSpiDlTag, not the
// QC1400's.
BOOL ClearTag1600(MPTestOperation& op) { return As<MPTestOperationQC1600Sata>(op).ClearSpiDlTag(); }
BOOL SpiTag1600(MPTestOperation& op) { return As<MPTestOperationQC1600Sata>(op).CheckSpiTag(); }
// Its row passes title -1 and gives the whole message at step 00.
BOOL GoldenIds1600(MPTestOperation& op) {
  return As<MPTestOperationQC1600Sata>(op).CompareFlashIdWithGolden();
}
// SetLpInEfuse, run under the set-flash-type title.
BOOL LowPowerEfuse(MPTestOperation& op) { return As<MPTestOperationQC1600Sata>(op).SetLpInEfuse(); }
BOOL OtpCheck1800(MPTestOperation& op) {
  return As<MPTestOperationQC1800Sata>(op).CheckFlashTypeInOtp();
}
BOOL OtpWrite1800(MPTestOperation& op) {
  return As<MPTestOperationQC1800Sata>(op).WriteSettingToOtp();
}
BOOL LowPowerOtp(MPTestOperation& op) { return As<MPTestOperationQC1800Sata>(op).SetLpInOtp(); }
// TryUnlockAndClearSpiTag. Its read row lets four 0xFA commands through and refuses the fifth,
// leaving Read reg(0xff501020) fail.
BOOL ClearTag1800(MPTestOperation& op) {
  return As<MPTestOperationQC1800Sata>(op).TryUnlockAndClearSpiTag();
}

// Short names for the step title ids the rows pass to StepTitle. kIds is a text id, not an
// MP_STEP_ value.
constexpr int kSpi = MP_STEP_DOWNLOAD_SPI;
constexpr int kConfig = MP_STEP_LOAD_CONFIGURE_FILE;
constexpr int kBanka1 = MP_STEP_DOWNLOAD_BANKA1;
constexpr int kInit = MP_STEP_LLF_INIT;
constexpr int kMode = MP_STEP_SWITCH_TO_LLF_MODE;
constexpr int kLlf = MP_STEP_DO_LLF;
constexpr int kSettings = MP_STEP_SET_FLASH_TYPE;
constexpr int kCheck = MP_STEP_CHECK_FLASH_TYPE;
constexpr int kClearTag = MP_STEP_CLEAR_DL_TAG_IN_SPI;
constexpr int kIds = kTextLoadFlashIdTitle;

// clang-format off
const PathRow kRows[] = {
    // The engine's steps, on the QC1100 NVMe class.
    {"SpiImageMissing", Unit::Qc1100, SpiDownload, kSpi, {Missing("QC1100.bin")}, false,
     kEnded, "{t} Check file(T:\\pkg\\QC1100.bin) fail", false},
    {"SpiOpenRefused", Unit::Qc1100, SpiDownload, kSpi, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"SpiEraseRefused", Unit::Qc1100, SpiDownload, kSpi, {Refuses("0xFC")}, false,
     kEnded, "{t} Erase nor flash fail", false},
    {"SpiNewImageMissing", Unit::Qc1100, SpiThroughRam, kSpi, {Missing("QC1100.bin")}, true,
     kNone, "{t} Check file(T:\\pkg\\QC1100.bin) fail", true},
    {"SpiNewOpenRefused", Unit::Qc1100, SpiThroughRam, kSpi, {OpenRefused()}, true,
     kNone, "{t} Open device fail", true},
    {"SpiNewLoaderRefused", Unit::Qc1100, SpiThroughRam, kSpi, {Refuses("0xFB")}, false,
     kEnded, "{t} Check file(T:\\pkg\\unlock_spi_0.ram) fail", false},
    {"ConfigMissing", Unit::Qc1100, Config, kConfig, {Missing("{exe}config.bin")}, false,
     kEnded, "{t} Check file({exe}config.bin) fail", false},
    {"ConfigOpenRefused", Unit::Qc1100, Config, kConfig, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"ConfigWriteRefused", Unit::Qc1100, Config, kConfig, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0x8021f000) fail", false},
    {"FcTableMissing", Unit::Qc1200, FcTables, MP_STEP_DOWNLOAD_FC_TABLE,
     {Missing("parser_table.bin")}, false,
     kEnded, "{t} Check file(T:\\pkg\\parser_table.bin) fail", false},
    {"FcTableOpenRefused", Unit::Qc1200, FcTables, MP_STEP_DOWNLOAD_FC_TABLE, {OpenRefused()},
     false, kEnded, "{t} Open device fail", false},
    {"FcTableWriteRefused", Unit::Qc1200, FcTables, MP_STEP_DOWNLOAD_FC_TABLE,
     {Refuses("0xFB")}, false, kEnded, "{t}Download parser tables fail.", false},
    {"Banka1Missing", Unit::Qc1100, Banka1, kBanka1, {Missing("banka1_llf.ram")}, false,
     kEnded, "{t} Check file(T:\\pkg\\banka1_llf.ram) fail", false},
    {"Banka1OpenRefused", Unit::Qc1100, Banka1, kBanka1, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Banka1WriteRefused", Unit::Qc1100, Banka1, kBanka1, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0x80100000) fail", false},
    {"UnlockImageTagUnread", Unit::Qc1100, UnlockImage, kBanka1, {Gone()}, false,
     kEnded, "Device operation fail", false},
    {"LlfInitOpenRefused", Unit::Qc1100, BaseLlfInit, kInit, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"LlfInitRefused", Unit::Qc1100, BaseLlfInit, kInit, {Refuses("0xFC")}, false,
     kEnded, "{t} Llf init fail", false},
    {"LlfModeOpenRefused", Unit::Qc1100, BaseLlfMode, kMode, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"LlfModeRefused", Unit::Qc1100, BaseLlfMode, kMode, {Refuses("0xFC")}, false,
     kBegun, "{t} Set device to llf mode fail, SPI lock ?", true},
    {"EraseNandOpenRefused", Unit::Qc1100, EraseNand, MP_STEP_ERASE_NAND_FLASH, {OpenRefused()},
     false, kBegun, "{t} Open device fail", true},
    {"EraseNandRefused", Unit::Qc1100, EraseNand, MP_STEP_ERASE_NAND_FLASH, {Refuses("0xFC")},
     false, kEnded, "{t} Erase nand fail", false},
    {"DoLlfImageMissing", Unit::Qc1100, BaseDoLlf, kLlf, {Missing("nvme_bank_dram_pm.ram")},
     false, kEnded, "{t} Check file(T:\\pkg\\nvme_bank_dram_pm.ram) fail", false},
    {"DoLlfOpenRefused", Unit::Qc1100, BaseDoLlf, kLlf, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"DoLlfWriteRefused", Unit::Qc1100, BaseDoLlf, kLlf, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0x00100000) fail", false},
    {"SblockOpenRefused", Unit::Qc1100, Sblock, MP_STEP_CLEAR_SYSTEM_BLOCK, {OpenRefused()},
     false, kBegun, "{t} Open device fail", true},
    {"SblockWriteRefused", Unit::Qc1100, Sblock, MP_STEP_CLEAR_SYSTEM_BLOCK, {Refuses("0xFB")},
     false, kEnded, "{t} Write reg(0x00000000) fail", false},
    {"SettingsOpenRefused", Unit::Qc1100, BaseSettings, kSettings, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"SettingsReadRefused", Unit::Qc1100, BaseSettings, kSettings, {Refuses("0xFA")}, false,
     kBegun, "{t} Fail", true},
    {"EfuseOpenRefused", Unit::Qc1100, Efuse, kSettings, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"EfuseWriteRefused", Unit::Qc1100, Efuse, kSettings, {Refuses("0xFB")}, false,
     kBegun, "{t} Write efuse(4) fail", true},
    {"FlashTypeModeUnread", Unit::Qc1100, BaseFlashType, kCheck, {Gone()}, false,
     kEnded, "{t} Get device mode fail", false},
    {"FlashTypeOpenRefused", Unit::Qc1100, BaseFlashType, kCheck, {OpenRefused(kAfterMode)},
     false, kEnded, "{t} Open device fail", false},
    {"FlashTypeReadRefused", Unit::Qc1100, BaseFlashType, kCheck, {Refuses("0xFA", 2)}, false,
     kEnded, "{t} Read reg(0xa003ffe0) fail", false},
    {"GpioOpenRefused", Unit::Qc1100, Gpio, MP_STEP_CHECK_DEVICE_SETTING, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"GpioReadRefused", Unit::Qc1100, Gpio, MP_STEP_CHECK_DEVICE_SETTING, {Refuses("0xFA")},
     false, kEnded, "{t} Read reg(0xff501018) fail", false},
    {"RomWordModeUnread", Unit::Qc1100, RomWord, MP_STEP_RESET_DEVICE_TO_ROM_CODE, {Gone()},
     false, kEnded, "{t} Get device mode fail", false},
    {"RomWordOpenRefused", Unit::Qc1100, RomWord, MP_STEP_RESET_DEVICE_TO_ROM_CODE,
     {OpenRefused(kAfterMode)}, false, kBegun, "{t} Open device fail", true},
    {"RomWordWriteRefused", Unit::Qc1100, RomWord, MP_STEP_RESET_DEVICE_TO_ROM_CODE,
     {Refuses("0xFB")}, false, kEnded, "{t} Write reg(0xa003fffc) fail", false},
    {"SaveLogOpenRefused", Unit::Qc1100, SaveLog, MP_STEP_SAVE_LOG_INFO, {OpenRefused()}, false,
     kEnded, "{t} Fail", false},
    {"PartitionDiskGone", Unit::Qc1100, Partition, MP_STEP_CLEAR_PARTITION, {Gone()}, false,
     kEnded, "{t} Fail", false},
    {"BurnInDriveGone", Unit::Qc1100, BurnIn, MP_STEP_READ_WRITE_TEST, {Gone()}, true,
     {kEnd}, "{t} Get controller info fail", false},
    {"CleanSmartOpenRefused", Unit::Qc1100, CleanSmart, MP_STEP_CLEAN_SMART, {OpenRefused()},
     false, kBegun, "{t} Open device fail", true},
    {"CleanSmartRefused", Unit::Qc1100, CleanSmart, MP_STEP_CLEAN_SMART, {Refuses("0xFC")},
     false, kEnded, "{t} Fail", false},
    {"EraseOpenRefused", Unit::Qc1100, Erase, MP_STEP_SECURITY_ERASE, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"EraseRefused", Unit::Qc1100, Erase, MP_STEP_SECURITY_ERASE, {Refuses("0xFC")}, false,
     kEnded, "{t} Fail", false},
    // The QC1100 NVMe class.
    {"Qc1100ToSpiOpenRefused", Unit::Qc1100, ToSpiCode, MP_STEP_RESET_DEVICE_TO_SPI_CODE,
     {OpenRefused()}, false, kBegun, "{t} Open device fail", true},
    {"Qc1100ToSpiRebootRefused", Unit::Qc1100, ToSpiCode, MP_STEP_RESET_DEVICE_TO_SPI_CODE,
     {Refuses("0xFC")}, false, kEnded, "{t} Device reboot fail", false},
    {"Qc1100ResetOpenRefused", Unit::Qc1100, Reset, MP_STEP_RESET_DEVICE, {OpenRefused()}, false,
     kEnded, "{t} Device reboot fail", false},
    {"Qc1100LlfInitOpenRefused", Unit::Qc1100, LlfInit, kInit, {OpenRefused()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1100LlfInitRefused", Unit::Qc1100, LlfInit, kInit, {Refuses("0xFC")}, false,
     kEnded, "{t} Llf init fail", false},
    // The QC1100 SATA class on its AHCI port.
    {"Qc1100SataResetOpenRefused", Unit::Qc1100Sata, Reset, MP_STEP_RESET_DEVICE,
     {OpenRefused()}, false, kEnded, "{t} Device reboot fail", false},
    {"Qc1100SataResetNoHubPort", Unit::Qc1100Sata, ResetByHub, MP_STEP_RESET_DEVICE, {}, false,
     kEnded, "{t} Device reboot fail", false},
    {"Qc1100SataToRomNoHubPort", Unit::Qc1100Sata, ToRomByHub, MP_STEP_RESET_DEVICE_TO_ROM_CODE,
     {}, false, kEnded, "{t} Device reboot fail", false},
    {"Qc1100SataToRomModeUnread", Unit::Qc1100Sata, ToRomCode, MP_STEP_RESET_DEVICE_TO_ROM_CODE,
     {Gone()}, false, kEnded, "{t} Get device mode fail", false},
    {"Qc1100SataToRomOpenRefused", Unit::Qc1100Sata, ToRomCode,
     MP_STEP_RESET_DEVICE_TO_ROM_CODE, {OpenRefused(kAfterMode)}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1100SataToSpiOpenRefused", Unit::Qc1100Sata, ToSpiCode,
     MP_STEP_RESET_DEVICE_TO_SPI_CODE, {OpenRefused()}, false, kBegun, "{t} Open device fail",
     true},
    {"Qc1100SataLlfInitOpenRefused", Unit::Qc1100Sata, LlfInit, kInit, {OpenRefused()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1100SataLlfInitResponseRefused", Unit::Qc1100Sata, LlfInit, kInit, {Refuses("0xFA")},
     false, kEnded, "{t} Llf get response fail", false},
    {"Qc1100SataHubLlfInitReopenRefused", Unit::Qc1100Sata, HubLlfInit, kInit,
     {Refuses("0xFC"), OpenRefused("Llf init fail")}, false, kBegun, "{t} Open device fail",
     true},
    {"Qc1100SataSettingsOpenRefused", Unit::Qc1100Sata, Settings, kSettings, {OpenRefused()},
     true, kNone, "{t} Open device fail", true},
    {"Qc1100SataSettingsReadRefused", Unit::Qc1100Sata, Settings, kSettings, {Refuses("0xFA")},
     true, kNone, "{t} Fail", true},
    {"Qc1100SataDoLlfImageMissing", Unit::Qc1100Sata, DoLlf, kLlf,
     {Missing("sata_bank_dram_pm.ram")}, true,
     kNone, "{t} Check file(T:\\pkg\\sata_bank_dram_pm.ram) fail", true},
    {"Qc1100SataDoLlfOpenRefused", Unit::Qc1100Sata, DoLlf, kLlf, {OpenRefused()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1100SataDoLlfWriteRefused", Unit::Qc1100Sata, DoLlf, kLlf, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0x00100000) fail", false},
    // The QC1200 NVMe class.
    {"Qc1200SpiImageMissing", Unit::Qc1200, SpiDownload, kSpi, {Missing("QC1200.bin")}, false,
     kEnded, "{t} Check file(T:\\pkg\\QC1200.bin) fail", false},
    {"Qc1200SpiOpenRefused", Unit::Qc1200, SpiDownload, kSpi, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1200SpiRecordUnread", Unit::Qc1200, SpiDownload, kSpi, {Refuses("0xFA")}, false,
     kEnded, "{t} Read SPI fail", false},
    {"Qc1200SettingsModeUnread", Unit::Qc1200, Settings, kSettings, {Gone()}, false,
     kBegun, "{t} Get device mode fail", true},
    {"Qc1200SettingsOpenRefused", Unit::Qc1200, Settings, kSettings, {OpenRefused(kAfterMode)},
     false, kBegun, "{t} Open device fail", true},
    {"Qc1200SettingsAccessRefused", Unit::Qc1200, Settings, kSettings, {Refuses("0xFB")}, false,
     kBegun, "{t} Write reg(0xbfd40008) fail", true},
    {"Qc1200ClearTagModeUnread", Unit::Qc1200, ClearTag1200, kClearTag, {Gone()}, false,
     kEnded, "{t} Get device mode fail", false},
    {"Qc1200ClearTagOpenRefused", Unit::Qc1200, ClearTag1200, kClearTag,
     {OpenRefused(kAfterMode)}, false, kEnded, "{t} Open device fail", false},
    {"Qc1200ClearTagAccessRefused", Unit::Qc1200, ClearTag1200, kClearTag, {Refuses("0xFB")},
     false, kEnded, "{t} Write reg(0xbfd40008) fail", false},
    {"Qc1200Banka1Missing", Unit::Qc1200, Banka1, kBanka1, {Missing("banka1_llf.ram")}, false,
     kEnded, "{t} Check file(T:\\pkg\\banka1_llf.ram) fail", false},
    {"Qc1200Banka1OpenRefused", Unit::Qc1200, Banka1, kBanka1, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1200Banka1WritesRefused", Unit::Qc1200, Banka1, kBanka1, {Refuses("0xFB", 0)}, false,
     kEnded, "{t} Write block(0x80100000) fail", false},
    {"Qc1200ConfigMissing", Unit::Qc1200, Config, kConfig, {Missing("{exe}config.bin")}, false,
     kEnded, "{t} Check file({exe}config.bin) fail", false},
    {"Qc1200ConfigOpenRefused", Unit::Qc1200, Config, kConfig, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1200ConfigWriteRefused", Unit::Qc1200, Config, kConfig, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0x8810c000) fail", false},
    {"Qc1200LlfInitOpenRefused", Unit::Qc1200, LlfInit, kInit, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1200LlfInitResponseRefused", Unit::Qc1200, LlfInit, kInit, {Refuses("0xFA")}, false,
     kEnded, "{t} Llf get response fail", false},
    {"Qc1200DoLlfImageMissing", Unit::Qc1200, DoLlf, kLlf, {Missing("bank_imem.ram")}, false,
     kEnded, "{t} Check file(T:\\pkg\\bank_imem.ram) fail", false},
    {"Qc1200DoLlfOpenRefused", Unit::Qc1200, DoLlf, kLlf, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1200DoLlfWriteRefused", Unit::Qc1200, DoLlf, kLlf, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0x88002040) fail", false},
    // The QC1500 NVMe class.
    {"Qc1500LlfModeOpenRefused", Unit::Qc1500, LlfMode, kMode, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1500LlfModeReadRefused", Unit::Qc1500, LlfMode, kMode, {Refuses("0xFA")}, false,
     kEnded, "{t} Read reg(0xff501020) fail", false},
    {"Qc1500ClearTagModeUnread", Unit::Qc1500, ClearTag1500, kClearTag, {Gone()}, false,
     kEnded, "{t} Get device mode fail", false},
    {"Qc1500ClearTagOpenRefused", Unit::Qc1500, ClearTag1500, kClearTag,
     {OpenRefused(kAfterMode)}, false, kEnded, "{t} Open device fail", false},
    {"Qc1500ClearTagWriteRefused", Unit::Qc1500, ClearTag1500, kClearTag, {Refuses("0xFB")},
     false, kEnded, "{t} Write reg(0xa003fffc) fail", false},
    {"Qc1500SettingsModeUnread", Unit::Qc1500, Settings, kSettings, {Gone()}, false,
     kBegun, "{t} Get device mode fail", true},
    {"Qc1500SettingsOpenRefused", Unit::Qc1500, Settings, kSettings, {OpenRefused(kAfterMode)},
     false, kBegun, "{t} Open device fail", true},
    {"Qc1500SettingsReadRefused", Unit::Qc1500, Settings, kSettings, {Refuses("0xFA", 3)},
     false, kBegun, "{t} Fail", true},
    {"Qc1500SpiImageMissing", Unit::Qc1500, SpiDownload, kSpi, {Missing("QC1500.bin")}, false,
     kEnded, "{t} Check file(T:\\pkg\\QC1500.bin) fail", false},
    {"Qc1500SpiOpenRefused", Unit::Qc1500, SpiDownload, kSpi, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1500SpiEraseRefused", Unit::Qc1500, SpiDownload, kSpi, {Refuses("0xFC")}, false,
     kEnded, "{t} Erase nor flash fail", false},
    {"Qc1500Banka1Missing", Unit::Qc1500, Banka1, kBanka1, {Missing("banka1_llf.ram")}, false,
     kEnded, "{t} Check file(T:\\pkg\\banka1_llf.ram) fail", false},
    {"Qc1500Banka1OpenRefused", Unit::Qc1500, Banka1, kBanka1, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1500DoLlfImageMissing", Unit::Qc1500, DoLlf, kLlf, {Missing("bank_imem.ram")}, false,
     kEnded, "{t} Check file(T:\\pkg\\bank_imem.ram) fail", false},
    {"Qc1500DoLlfOpenRefused", Unit::Qc1500, DoLlf, kLlf, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1500DoLlfWriteRefused", Unit::Qc1500, DoLlf, kLlf, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0xacfd4000) fail", false},
    {"Qc1500FlashIdsUnread", Unit::Qc1500, FlashIds1500, kIds, {Gone()}, false,
     kEnded, "{t} Fail", false},
    {"Qc1500OtpUnread", Unit::Qc1500, Otp1500, kSettings, {Gone()}, false,
     kEnded, "{t} Fail", false},
    // The QC1300 line: edition A, B and C.
    {"Qc1300LlfModeGone", Unit::Qc1300, LlfMode, kMode, {Gone()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300LlfModeRefused", Unit::Qc1300, LlfMode, kMode, {Refuses("0xFC")}, false,
     kEnded, "{t} Set device to llf mode fail, SPI lock ?", false},
    {"Qc1300ToSpiOpenRefused", Unit::Qc1300, ToSpiCode, MP_STEP_RESET_DEVICE_TO_SPI_CODE,
     {OpenRefused()}, false, kBegun, "{t} Open device fail", true},
    {"Qc1300ToSpiRebootRefused", Unit::Qc1300, ToSpiCode, MP_STEP_RESET_DEVICE_TO_SPI_CODE,
     {Refuses("0xFC")}, false, kEnded, "{t} Device reboot fail", false},
    {"Qc1300ResetOpenRefused", Unit::Qc1300, Reset1300, MP_STEP_RESET_DEVICE, {OpenRefused()},
     false, kEnded, "{t} Device reboot fail", false},
    {"Qc1300ResetNoHubPort", Unit::Qc1300, ResetByHub1300, MP_STEP_RESET_DEVICE, {}, false,
     kEnded, "{t} Device reboot fail", false},
    {"Qc1300LlfInitOpenRefused", Unit::Qc1300, LlfInit, kInit, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300LlfInitResponseRefused", Unit::Qc1300, LlfInit, kInit, {Refuses("0xFA")}, false,
     kEnded, "{t} Llf get response fail", false},
    {"Qc1300HubLlfInitOpenRefused", Unit::Qc1300, HubLlfInit, kInit, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300HubLlfInitResponseRefused", Unit::Qc1300, HubLlfInit, kInit, {Refuses("0xFA")},
     false, {kBegin, kBegin, kEnd}, "{t} Llf get response fail", false},
    {"Qc1300HubLlfInitReopenRefused", Unit::Qc1300, HubLlfInit, kInit,
     {Refuses("0xFC"), OpenRefused("Llf init fail")}, false,
     {kBegin, kBegin}, "{t} Open device fail", true},
    {"Qc1300SpiImageMissing", Unit::Qc1300, SpiDownload, kSpi, {Missing("QC1300.bin")}, false,
     kBegun, "{t} Check file(T:\\pkg\\QC1300.bin) fail", true},
    {"Qc1300SpiOpenRefused", Unit::Qc1300, SpiDownload, kSpi, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300SpiPrepareRefused", Unit::Qc1300, SpiDownload, kSpi, {Refuses("0xFA")}, false,
     kEnded, "{t} Erase nor flash fail", false},
    {"Qc1300MdioOpenRefused", Unit::Qc1300, MdioPatch, MP_STEP_PREPARE_FOR_DOWNLOAD_SPI,
     {OpenRefused()}, false, kBegun, "{t} Open device fail", true},
    {"Qc1300MdioRefused", Unit::Qc1300, MdioPatch, MP_STEP_PREPARE_FOR_DOWNLOAD_SPI,
     {Refuses("0xFB")}, false, kEnded, "Device operation fail", false},
    {"Qc1300UnlockOpenRefused", Unit::Qc1300, UnlockSpi, kInit, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300UnlockRefused", Unit::Qc1300, UnlockSpi, kInit, {Refuses("0xFC")}, false,
     kEnded, "{t} Fail", false},
    {"Qc1300LlfTagOpenRefused", Unit::Qc1300, LlfTag, MP_STEP_SET_LLF_TAG, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300LlfTagRefused", Unit::Qc1300, LlfTag, MP_STEP_SET_LLF_TAG, {Refuses("0xFB")}, false,
     kEnded, "Device operation fail", false},
    {"Qc1300SettingsOpenRefused", Unit::Qc1300, Settings, kSettings, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300SettingsReadRefused", Unit::Qc1300, Settings, kSettings, {Refuses("0xFA")}, false,
     kEnded, "{t} Fail", false},
    {"Qc1300EfuseOpenRefused", Unit::Qc1300, Efuse, kSettings, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1300EfuseRefused", Unit::Qc1300, Efuse, kSettings, {Refuses("0xFB")}, false,
     kEnded, "{t} Read efuse fail", false},
    {"Qc1300BReleaseOpenRefused", Unit::Qc1300B, UnlockSpi, MP_STEP_RELEASE_SPI, {OpenRefused()},
     true, kNone, "{t} Open device fail", true},
    {"Qc1300BReleaseRefused", Unit::Qc1300B, UnlockSpi, MP_STEP_RELEASE_SPI, {Refuses("0xFC")},
     false, kEnded, "{t} Set device to llf mode fail, SPI lock ?", false},
    {"Qc1300CFlashTypeModeUnread", Unit::Qc1300C, FlashType, kCheck, {Gone()}, false,
     kEnded, "{t} Get device mode fail", false},
    {"Qc1300CFlashTypeOpenRefused", Unit::Qc1300C, FlashType, kCheck, {OpenRefused(kAfterMode)},
     false, kBegun, "{t} Open device fail", true},
    {"Qc1300CFlashTypeReadRefused", Unit::Qc1300C, FlashType, kCheck, {Refuses("0xFA", 2)},
     false, kEnded, "{t} Read reg(0xa003ffe0) fail", false},
    // The QC1400.
    {"Qc1400SpiImageMissing", Unit::Qc1400, SpiDownload, kSpi, {Missing("QC1400.bin")}, true,
     kNone, "{t} Check file(T:\\pkg\\QC1400.bin) fail", true},
    {"Qc1400SpiOpenRefused", Unit::Qc1400, SpiDownload, kSpi, {OpenRefused()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1400SpiPrepareRefused", Unit::Qc1400, SpiDownload, kSpi, {Refuses("0xFA")}, false,
     kEnded, "{t} Erase nor flash fail", false},
    {"Qc1400SettingsOpenRefused", Unit::Qc1400, Settings, kSettings, {OpenRefused()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1400SettingsReadRefused", Unit::Qc1400, Settings, kSettings, {Refuses("0xFA")}, true,
     kNone, "{t} Fail", true},
    {"Qc1400ClearTagOpenRefused", Unit::Qc1400, ClearTag1400, kClearTag, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1400ClearTagEraseRefused", Unit::Qc1400, ClearTag1400, kClearTag, {Refuses("0xFC")},
     false, kEnded, "{t} Erase nor flash fail", false},
    {"Qc1400ConfigIdsUnread", Unit::Qc1400, GenConfig, MP_STEP_GENERATE_CONFIG, {Gone()}, false,
     kEnded, "", false},
    {"Qc1400FlashIdsUnread", Unit::Qc1400, FlashIds, kIds, {Gone()}, false,
     kEnded, "{t} Fail", false},
    // The QC1600.
    {"Qc1600LlfModeGone", Unit::Qc1600, LlfMode, kMode, {Gone()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1600LlfModeReadRefused", Unit::Qc1600, LlfMode, kMode, {Refuses("0xFA", 4)}, false,
     kEnded, "{t} Read reg(0xff501020) fail", false},
    {"Qc1600SpiImageMissing", Unit::Qc1600, SpiDownload, kSpi, {Missing("QC1600.bin")}, false,
     kBegun, "{t} Check file(T:\\pkg\\QC1600.bin) fail", true},
    {"Qc1600SpiOpenRefused", Unit::Qc1600, SpiDownload, kSpi, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1600SettingsModeUnread", Unit::Qc1600, Settings, kSettings, {Gone()}, false,
     kEnded, "{t} Fail", false},
    {"Qc1600ClearTagModeUnread", Unit::Qc1600, ClearTag1600, kClearTag, {Gone()}, false,
     kEnded, "{t} Get device mode fail", false},
    {"Qc1600ClearTagOpenRefused", Unit::Qc1600, ClearTag1600, kClearTag,
     {OpenRefused(kAfterMode)}, false, kBegun, "{t} Open device fail", true},
    {"Qc1600ClearTagWriteRefused", Unit::Qc1600, ClearTag1600, kClearTag, {Refuses("0xFB")},
     false, kEnded, "{t} Write reg(0xa003fffc) fail", false},
    {"Qc1600SpiTagModeUnread", Unit::Qc1600, SpiTag1600, MP_STEP_CHECK_DEVICE_SETTING, {Gone()},
     false, kEnded, "{t} Get device mode fail", false},
    {"Qc1600SpiTagReadRefused", Unit::Qc1600, SpiTag1600, MP_STEP_CHECK_DEVICE_SETTING,
     {Refuses("0xFA", 3)}, false, kEnded, "{t} Read reg(0xa003ffe0) fail", false},
    {"Qc1600Banka1Missing", Unit::Qc1600, Banka1, kBanka1, {Missing("banka1_llf.ram")}, false,
     kBegun, "{t} Check file(T:\\pkg\\banka1_llf.ram) fail", true},
    {"Qc1600Banka1OpenRefused", Unit::Qc1600, Banka1, kBanka1, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1600Banka1WritesRefused", Unit::Qc1600, Banka1, kBanka1, {Refuses("0xFB", 0)}, false,
     kEnded, "{t} Write block(0x80100000) fail", false},
    {"Qc1600DoLlfImageMissing", Unit::Qc1600, DoLlf, kLlf, {Missing("bank_imem.ram")}, true,
     kNone, "{t} Check file(T:\\pkg\\bank_imem.ram) fail", true},
    {"Qc1600DoLlfOpenRefused", Unit::Qc1600, DoLlf, kLlf, {OpenRefused()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1600DoLlfWriteRefused", Unit::Qc1600, DoLlf, kLlf, {Refuses("0xFB")}, false,
     kEnded, "{t} Write block(0xcfff0000) fail", false},
    {"Qc1600LowPowerOpenRefused", Unit::Qc1600, LowPowerEfuse, kSettings, {OpenRefused()}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1600LowPowerEfuseRefused", Unit::Qc1600, LowPowerEfuse, kSettings, {Refuses("0xFB")},
     false, kEnded, "{t} Open device fail", false},
    {"Qc1600ConfigIdsUnread", Unit::Qc1600, GenConfig, MP_STEP_GENERATE_CONFIG, {Gone()}, false,
     kEnded, "{t} Fail", false},
    {"Qc1600GoldenIdsUnread", Unit::Qc1600, GoldenIds1600, -1, {Gone()}, false,
     kEnded, "-- Step 00 -- Check flash id  -> Fail", false},
    // The QC1800.
    {"Qc1800OtpCheckGone", Unit::Qc1800, OtpCheck1800, kCheck, {Gone()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1800OtpCheckRefused", Unit::Qc1800, OtpCheck1800, kCheck, {Refuses("0xFB")}, false,
     kEnded, "{t} Read efuse fail", false},
    {"Qc1800OtpWriteGone", Unit::Qc1800, OtpWrite1800, kSettings, {Gone()}, true,
     kNone, "{t} Open device fail", true},
    {"Qc1800OtpWriteRefused", Unit::Qc1800, OtpWrite1800, kSettings, {Refuses("0xFB")}, false,
     kEnded, "{t} Read efuse fail", false},
    {"Qc1800LowPowerOpenRefused", Unit::Qc1800, LowPowerOtp, kSettings, {OpenRefused()}, false,
     kBegun, "{t} Open device fail", true},
    {"Qc1800LowPowerRefused", Unit::Qc1800, LowPowerOtp, kSettings, {Refuses("0xFB")}, false,
     kEnded, "{t} Open device fail", false},
    {"Qc1800ClearTagModeUnread", Unit::Qc1800, ClearTag1800, kClearTag, {Gone()}, false,
     kEnded, "{t} Get device mode fail", false},
    {"Qc1800ClearTagReadRefused", Unit::Qc1800, ClearTag1800, kClearTag, {Refuses("0xFA", 5)},
     false, kEnded, "{t} Read reg(0xff501020) fail", false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Steps, StepFailurePaths, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PathRow>& row) {
                           // The row name becomes the test's suffix, e.g.
                           // Steps/StepFailurePaths.PostsItsBeginAndEndAndSaysWhyItFailed/SpiOpenRefused.
                           // Googletest wants these names unique and made only of letters, digits
                           // and underscores.
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace drive_test
