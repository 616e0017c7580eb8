// The selection and the LLF request that end before the drive is written:
// UI text 2 alone where the package has nothing for the drive, and for a
// failure the text that names it, posted as the selection's answer (the
// update button off) and as a failure (the fail icon). The drive receives
// no write of any kind.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "UiTextIds.h"
#include "platform/gui_testing.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

constexpr const char* kDriveKey = "nvme2";  // the list's second NVMe drive
// Drives above this many LBAs keep their own serial number.
constexpr UINT64 kOwnIdentityLbas = 1048576;
constexpr wchar_t kSblkFail[] = L"Get nand type Info from Sblk fail!";

// The vendor requests that only read (a register or a block).
constexpr DWORD kVendorRead = 0xFA;
constexpr DWORD kIdentify = 0x06;
constexpr DWORD kGetLogPage = 0x02;
constexpr DWORD kGetFeatures = 0x0A;

class RequestRefusals : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    platform::gui::SetMessageBoxAnswerer(
        [](const platform::gui::MessageBoxRequest&) { return IDYES; });
    drive_ = worker_.DeviceAt(kSecondNvme);
    worker_.m_pCurDevice = drive_;
    savedLlfInfoValid_ = drive_->m_bLlfInfoValid;
    savedLbaCount_ = drive_->m_lbaCount;
    // A drive whose driver stays: the request switches nothing.
    dialog_.m_strDriverName = L"storahci";
    dialog_.m_strFwPath = L"T:\\pkg\\";
    dialog_.m_bPendingWork = 0;
    MakeFolder("pkg");
  }
  void TearDown() override {
    sim::Machine::Current().GetFaults().Clear();
    platform::gui::SetMessageBoxAnswerer({});
    std::filesystem::remove_all(ProgramFolder() / "config.bin");
    drive_->m_bLlfInfoValid = savedLlfInfoValid_;
    drive_->m_lbaCount = savedLbaCount_;
    WorkerTest::TearDown();
  }

  static std::filesystem::path ProgramFolder() {
    return sim::Machine::Current().Folder() / "drive_c" / "Program Files" / "Flashwright";
  }
  // The package's bank image with a version where the drive's family reads it.
  void WriteBankImage() const {
    const DWORD at = drive_->m_bDramLess ? 0x33FC0 : 0xFFFC0;
    std::string image(at + 8, '\x11');
    image.replace(at, 8, "C1200R99");
    WriteFile("pkg/bank_imem.ram", image);
  }

  QrxSSD* drive_ = nullptr;
  BOOL savedLlfInfoValid_ = FALSE;
  UINT64 savedLbaCount_ = 0;
};

// "<message> <text>" of each selection answer and shown message.
std::vector<std::wstring> Answers(const std::vector<Posted>& posts) {
  std::vector<std::wstring> answers;
  for (const Posted& post : posts) {
    if (post.message == WM_SELECT_DEVICE_RESULT && post.wParam == 0) {
      answers.push_back(L"refused: " + post.text);
    } else if (post.message == WM_SHOW_DEVICE_MESSAGE && post.wParam == 0) {
      answers.push_back(L"failed: " + post.text);
    }
  }
  return answers;
}

// The opcodes of the NVMe commands the drive received, in order.
std::vector<DWORD> Opcodes(const test_support::TraceWindow& window) {
  std::vector<DWORD> opcodes;
  for (const nlohmann::json& record : window.Records()) {
    // The controller's requests, and those through its disk.
    const std::string device = record.value("device", std::string());
    if (device != kDriveKey && device.rfind(std::string(kDriveKey) + ".", 0) != 0) continue;
    nlohmann::json decoded = record.value("decoded", nlohmann::json());
    if (decoded.is_string())
      decoded = nlohmann::json::parse(decoded.get<std::string>(), nullptr, false);
    if (!decoded.is_object() || !decoded.contains("opcode")) continue;
    const nlohmann::json& field = decoded["opcode"];
    opcodes.push_back(field.is_number()
                          ? field.get<DWORD>()
                          : static_cast<DWORD>(std::stoul(field.get<std::string>(), nullptr, 0)));
  }
  return opcodes;
}

bool Reads(DWORD opcode) {
  return opcode == kVendorRead || opcode == kIdentify || opcode == kGetLogPage ||
         opcode == kGetFeatures;
}

class Refusal;

struct RefusalRow {
  const char* name;
  std::function<void(Refusal&)> arrange;
  bool llfRequest;  // the LLF request, else the update's selection
  std::vector<std::wstring> answers;
  bool readsTheDrive;  // it reads the drive before it ends
};

class Refusal : public RequestRefusals, public ::testing::WithParamInterface<RefusalRow> {
 public:
  static void RefuseReads() { RefuseVendorReads(kDriveKey); }
  using RequestRefusals::WriteBankImage;
  QrxSSD& Drive() { return *drive_; }
  CFlashwrightDlg& Dialog() { return dialog_; }
  static std::filesystem::path Program() { return ProgramFolder(); }
};

TEST_P(Refusal, SaysWhatHappenedAndWritesNothing) {
  const RefusalRow& row = GetParam();
  row.arrange(*this);
  const BOOL pending = dialog_.m_bPendingWork;
  const test_support::TraceWindow window;
  if (row.llfRequest) {
    worker_.OnLlfUpdate(0, pending ? DEVICE_STATE_SPI_DONE : DEVICE_STATE_IDLE);
  } else {
    worker_.OnSelectDevice(kSecondNvme, 0);
  }
  const std::vector<Posted> posts = TakePosts();
  EXPECT_EQ(Answers(posts), row.answers);
  EXPECT_TRUE(Only(posts, WM_MP_FINISHED).empty());
  const std::vector<DWORD> opcodes = Opcodes(window);
  EXPECT_TRUE(std::all_of(opcodes.begin(), opcodes.end(), Reads));
  EXPECT_EQ(!opcodes.empty(), row.readsTheDrive);
  // Nothing of the request is taken up: pending work stays pending.
  EXPECT_EQ(dialog_.m_bPendingWork, pending);
}

void ByFlashType(Refusal& test, BOOL llfInfoValid) {
  test.Dialog().m_bFwFound = 1;
  test.Drive().m_bLlfInfoValid = llfInfoValid;
}

// Past the preparation (a resumed flow whose package is not chosen by flash
// type) to the configuration image.
void ToTheConfiguration(Refusal& test) {
  test.Dialog().m_bFwFound = 0;
  test.Dialog().m_bPendingWork = 1;
  test.Drive().m_bLlfInfoValid = FALSE;
  test.Drive().m_lbaCount = kOwnIdentityLbas + 1;
  std::filesystem::create_directories(Refusal::Program());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Refusal,
    ::testing::Values(
        RefusalRow{"UpdateSelectionBlockUnreadable",
                   [](Refusal& test) { test.RefuseReads(); },
                   false,
                   {std::wstring(L"refused: ") + kSblkFail, std::wstring(L"failed: ") + kSblkFail},
                   true},
        RefusalRow{"LlfBlockUnreadable",
                   [](Refusal& test) {
                     ByFlashType(test, TRUE);
                     test.RefuseReads();
                   },
                   true,
                   {std::wstring(L"refused: ") + kSblkFail, std::wstring(L"failed: ") + kSblkFail},
                   true},
        // The package holds no LLF folder for the flash the system block names.
        RefusalRow{"LlfNoFolderForTheFlash",
                   [](Refusal& test) { ByFlashType(test, TRUE); },
                   true,
                   {L"refused: FW on device is already up to date!"},
                   true},
        RefusalRow{"LlfByFlashTypeWithoutVersion",
                   [](Refusal& test) { ByFlashType(test, FALSE); },
                   true,
                   {L"refused: No firmware version in the package!",
                    L"failed: No firmware version in the package!"},
                   false},
        RefusalRow{"LlfByPackageWithoutVersion",
                   [](Refusal& test) { test.Dialog().m_bFwFound = 0; },
                   true,
                   {L"refused: No firmware version in the package!",
                    L"failed: No firmware version in the package!"},
                   false},
        RefusalRow{"LlfFlashIdUnreadable",
                   [](Refusal& test) {
                     test.Dialog().m_bFwFound = 0;
                     test.Drive().m_bLlfInfoValid = TRUE;
                     test.WriteBankImage();
                     test.RefuseReads();
                   },
                   true,
                   {L"refused: Get flash id fail", L"failed: Get flash id fail"},
                   true},
        // A folder stands where the configuration image goes.
        RefusalRow{"ConfigImageUnwritable",
                   [](Refusal& test) {
                     ToTheConfiguration(test);
                     // An image an earlier flow wrote stands there too.
                     std::filesystem::remove_all(Refusal::Program() / "config.bin");
                     std::filesystem::create_directories(Refusal::Program() / "config.bin");
                   },
                   true,
                   {L"failed: Write configuration image fail!"},
                   false}),
    [](const ::testing::TestParamInfo<RefusalRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace worker_test
