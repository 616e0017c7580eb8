// Selecting a drive: the operation object of its family, the firmware folder
// the package and the mapping file give it, the package check, the refusals
// (a position outside the list, the LLF flow on a SATA drive before Windows 8)
// and the answer to the dialog.
#include <memory>
#include <typeinfo>

#include "OperationFactory.h"
#include "Qc1100/MPTestOperationQC1100Nvme.h"
#include "Qc1100/MPTestOperationQC1100Sata.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/MPTestOperationQC1200Sata.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "Qc1300/MPTestOperationQC1300SataVb.h"
#include "Qc1300/MPTestOperationQC1300SataVc.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1700/MPTestOperationQC1700Nvme.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"
#include "sim/os_facts.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

constexpr int kUiTextUpToDate = 2;
constexpr int kUiTextDeviceUnread = 23;
constexpr int kUiTextWindowsVersion = 17;

TEST(OperationFactory, FamilyCodesAndEditionsPickTheirClassAndFiles) {
  const struct {
    int code;
    int edition;
    const wchar_t* className;
    const std::type_info* type;  // the class of the object made
    const wchar_t* fwFile;
    const wchar_t* bankImage;
  } cases[] = {
      {0, 0, L"MPTestOperationQC1100Nvme", &typeid(MPTestOperationQC1100Nvme), L"QC1100.bin",
       L"nvme_bank_dram_pm.ram"},
      {1, 3, L"MPTestOperationQC1100Sata", &typeid(MPTestOperationQC1100Sata), L"QC1100.bin",
       L"sata_bank_dram_pm.ram"},
      {2, 0, L"MPTestOperationQC1300Sata", &typeid(MPTestOperationQC1300Sata), L"QC1300.bin",
       L"bank_imem.ram"},
      {2, 1, L"MPTestOperationQC1300SataVb", &typeid(MPTestOperationQC1300SataVb), L"QC1300.bin",
       L"bank_imem.ram"},
      {2, 2, L"MPTestOperationQC1300SataVc", &typeid(MPTestOperationQC1300SataVc), L"QC1300.bin",
       L"bank_imem.ram"},
      {2, 3, L"MPTestOperationQC1300SataVb", &typeid(MPTestOperationQC1300SataVb), L"QC1300.bin",
       L"bank_imem.ram"},
      {3, 2, L"MPTestOperationQC1400Sata", &typeid(MPTestOperationQC1400Sata), L"QC1400.bin",
       L"bank_imem.ram"},
      {4, 0, L"MPTestOperationQC1200Nvme", &typeid(MPTestOperationQC1200Nvme), L"QC1200.bin",
       L"bank_imem.ram"},
      {5, 0, L"MPTestOperationQC1200Sata", &typeid(MPTestOperationQC1200Sata), L"QC1200.bin",
       L"bank_imem.ram"},
      {6, 0, L"MPTestOperationQC1500Nvme", &typeid(MPTestOperationQC1500Nvme), L"QC1500.bin",
       L"bank_imem.ram"},
      {7, 0, L"MPTestOperationQC1600Sata", &typeid(MPTestOperationQC1600Sata), L"QC1600.bin",
       L"bank_imem.ram"},
      {8, 0, L"MPTestOperationQC1800Sata", &typeid(MPTestOperationQC1800Sata), L"QC1800.bin",
       L"bank_imem.ram"},
      {9, 1, L"MPTestOperationQC1700Nvme", &typeid(MPTestOperationQC1700Nvme), L"QC1700.bin",
       L"bank_imem.ram"},
      {10, 0, L"MPTestOperationQC1100Nvme", &typeid(MPTestOperationQC1100Nvme), L"", L""},
      {-1, 0, L"MPTestOperationQC1100Nvme", &typeid(MPTestOperationQC1100Nvme), L"", L""},
  };
  for (const auto& each : cases) {
    EXPECT_STREQ(OperationClassName(each.code, each.edition), each.className) << each.code;
    const FamilyFileNames files = FamilyFiles(each.code);
    EXPECT_STREQ(files.fwFile, each.fwFile) << each.code;
    EXPECT_STREQ(files.bankImageFile, each.bankImage) << each.code;
    EXPECT_STREQ(files.banka1File, *each.fwFile != L'\0' ? L"banka1_llf.ram" : L"") << each.code;
    const std::unique_ptr<MPTestOperation> made = NewOperationObject(each.code, each.edition);
    ASSERT_NE(made, nullptr) << each.code;
    const MPTestOperation& object = *made;
    EXPECT_EQ(typeid(object), *each.type) << each.code << "/" << each.edition;
  }
}

class Selection : public WorkerTest {
 protected:
  // The NAND type the test machine's QC1200 drives report on their
  // firmware-slot log, as a folder name, and the folder of the NAND their
  // system block names, which the update takes.
  static constexpr const char* kNand = "R74B";
  static constexpr const char* kNandFolder = "B47R";

  // The drive's firmware text as the selection keys the mapping file.
  CString FwText(int index) const {
    const QrxSSD* device = worker_.DeviceAt(index);
    CString fw(device->m_szLlfFwVersion);
    if (fw.IsEmpty()) fw = CString(device->m_szFwRevision);
    return fw;
  }
  void WriteMapping(const std::string& entry, const std::string& folder) const {
    WriteFile("Res/fwversion_mapping.ini",
              "[FWVERSION_MAPPING]\r\n" + entry + "=" + folder + "\r\n");
  }
  // The one selection result posted; its wParam and text.
  Posted SelectionResult() {
    const auto results = Only(TakePosts(), WM_SELECT_DEVICE_RESULT);
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? Posted{0, 99, L"none"} : results.front();
  }
};

TEST_F(Selection, TheDrivesFamilyObjectIsMadeAndBound) {
  WriteFile(std::string("Res/") + kNand + "/bank_imem.ram", "image");
  worker_.OnSelectDevice(kFirstNvme, 0);
  auto* object = dynamic_cast<MPTestOperationQC1200Nvme*>(worker_.m_pMpTestOperation.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->m_pSsd, worker_.DeviceAt(kFirstNvme));
  EXPECT_EQ(object->m_nDut, 0);
  EXPECT_EQ(object->m_pOwnerWnd, &dialog_);
  EXPECT_EQ(object->m_dwConfigAddress, 0x8810C000u);
  EXPECT_EQ(object->m_dwBankImageAddress, 0x88002040u);
  EXPECT_EQ(object->m_strBankImageName, L"bank_imem.ram");
  EXPECT_TRUE(Logged("CTestThread::InitMpTestOperation -> m_pMpTestOperation = 4 \n"));
}

TEST_F(Selection, TheQc1200SataDriveGetsItsOwnClass) {
  worker_.m_pCurDevice = worker_.DeviceAt(kFirstSata + 1);
  ASSERT_EQ(worker_.m_pCurDevice->IcTypeCode, 5);
  ASSERT_TRUE(worker_.InitMpTestOperation());
  const auto* object = dynamic_cast<MPTestOperationQC1200Sata*>(worker_.m_pMpTestOperation.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->m_strFwFileName, L"QC1200.bin");
  EXPECT_EQ(object->m_strBankImageName, L"bank_imem.ram");
  EXPECT_TRUE(Logged("CTestThread::InitMpTestOperation -> m_pMpTestOperation = 5 \n"));
}

TEST_F(Selection, TheQc1800SataDriveGetsItsOwnClass) {
  worker_.m_pCurDevice = worker_.DeviceAt(kFirstSata);
  ASSERT_EQ(worker_.m_pCurDevice->IcTypeCode, 8);
  ASSERT_TRUE(worker_.InitMpTestOperation());
  const auto* object = dynamic_cast<MPTestOperationQC1800Sata*>(worker_.m_pMpTestOperation.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->m_strFwFileName, L"QC1800.bin");
  EXPECT_EQ(object->m_strBankImageName, L"bank_imem.ram");
  EXPECT_TRUE(Logged("CTestThread::InitMpTestOperation -> m_pMpTestOperation = 8 \n"));
}

// Where the update's firmware is looked for, by what the package holds.
TEST_F(Selection, TheUpdateFolderFollowsThePackageAndTheMappingFile) {
  const std::string nand = kNandFolder;
  // The mapping key of the drive: its firmware and NAND text as the
  // selection finds them (the system block's NAND once a selection read it).
  const std::string driveKey = "<the drive's key>";
  const auto keyOfDrive = [this] {
    CString nandText(worker_.DeviceAt(kFirstNvme)->m_szFlashType);
    const CString key = FwText(kFirstNvme).MakeUpper() + L"\\" + nandText.MakeReverse();
    return platform::ToUtf8(key.GetString());
  };
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::string mappingEntry;  // empty: no mapping file
    bool ready;
    std::wstring fwPath;
    int fwFound;
  } cases[] = {
      {"image in the NAND folder",
       {"Res/" + nand + "/bank_imem.ram"},
       "",
       true,
       L"T:\\Res\\B47R\\",
       0},
      {"no NAND folder", {"Res/bank_imem.ram"}, "", true, L"T:\\Res\\", 0},
      {"mapped folder",
       {"Res/V2/" + nand + "/bank_imem.ram"},
       driveKey,
       true,
       L"T:\\Res\\V2\\B47R\\",
       0},
      {"mapping without the drive's entry",
       {"Res/" + nand + "/bank_imem.ram"},
       "OTHER\\ABCD",
       true,
       L"T:\\Res\\\\B47R\\",
       0},
      {"support list only",
       {"Res/" + nand + "/nand_support_list_v1.ini"},
       "",
       true,
       L"T:\\Res\\B47R\\",
       1},
      {"image and support list",
       {"Res/" + nand + "/bank_imem.ram", "Res/" + nand + "/nand_support_list.ini"},
       "",
       true,
       L"T:\\Res\\B47R\\",
       0},
      {"neither", {"Res/" + nand + "/QC1200.bin"}, "", false, L"T:\\Res\\B47R\\", -1},
  };
  for (const auto& each : cases) {
    std::filesystem::remove_all(Folder() / "Res");
    for (const std::string& file : each.files) WriteFile(file, "x");
    if (!each.mappingEntry.empty())
      WriteMapping(each.mappingEntry == driveKey ? keyOfDrive() : each.mappingEntry, "V2");
    dialog_.m_bFwFound = -1;
    dialog_.m_bDriverSwitch = 1;
    worker_.OnSelectDevice(kFirstNvme, 0);
    const Posted result = SelectionResult();
    EXPECT_EQ(result.wParam, each.ready ? 1u : 0u) << each.name;
    EXPECT_EQ(result.text, each.ready ? L"" : UiText(kUiTextUpToDate)) << each.name;
    EXPECT_EQ(worker_.m_strFwPath.GetString(), each.fwPath) << each.name;
    EXPECT_EQ(dialog_.m_strFwPath.GetString(), each.fwPath) << each.name;
    EXPECT_EQ(dialog_.m_bFwFound, each.fwFound) << each.name;
    EXPECT_EQ(dialog_.m_bDriverSwitch, 0) << each.name;
    EXPECT_EQ(worker_.m_strBankImageFile.GetString(), each.fwPath + L"bank_imem.ram") << each.name;
    EXPECT_EQ(worker_.m_strFwFile.GetString(), each.fwPath + L"QC1200.bin") << each.name;
    EXPECT_EQ(worker_.m_strNandListPattern.GetString(), each.fwPath + L"nand_support_list*.ini")
        << each.name;
  }
}

TEST_F(Selection, AReadyDriveLeavesItsRecoveryValuesAndDriver) {
  WriteFile(std::string("Res/") + kNandFolder + "/bank_imem.ram", "image");
  worker_.OnSelectDevice(kFirstNvme, 0);
  EXPECT_EQ(SelectionResult().wParam, 1u);
  const QrxSSD* device = worker_.DeviceAt(kFirstNvme);
  EXPECT_EQ(dialog_.m_strDriverName, device->m_strDriverName);
  EXPECT_EQ(RegistryText(L"SerialNum"), CString(device->m_szSerialNumber));
  EXPECT_EQ(RegistryText(L"DriverName"), device->m_strDriverName);
  EXPECT_EQ(RegistryText(L"FwVerDevice"), FwText(kFirstNvme));
  EXPECT_EQ(RegistryText(L"PackagePath"), L"T:\\Flashwright.exe");
}

// Each drive's work is a work of its own: selecting another drive, with the
// first one's idle values kept, gives the new work an identity of its own,
// never the earlier work's, which a set-aside copy could still carry.
TEST_F(Selection, AnotherDrivesSelectionStartsAWorkOfItsOwn) {
  WriteFile(std::string("Res/") + kNandFolder + "/bank_imem.ram", "image");
  worker_.OnSelectDevice(kFirstNvme, 0);
  ASSERT_EQ(SelectionResult().wParam, 1u);
  const CString first = RegistryText(L"KeptWorkId");
  ASSERT_FALSE(first.IsEmpty());
  worker_.OnSelectDevice(kSecondNvme, 0);
  ASSERT_EQ(SelectionResult().wParam, 1u);
  const CString second = RegistryText(L"KeptWorkId");
  EXPECT_FALSE(second.IsEmpty());
  EXPECT_NE(second, first);
  EXPECT_EQ(RegistryText(L"SerialNum"), CString(worker_.DeviceAt(kSecondNvme)->m_szSerialNumber));
}

// After a driver switch the drive is read again and selected anew: the same
// drive (not the first of the list), and no ready answer that would start
// the running request a second time.
TEST_F(Selection, ARescanReselectsTheSameDriveQuietly) {
  WriteFile(std::string("Res/") + kNandFolder + "/bank_imem.ram", "image");
  worker_.OnSelectDevice(kSecondNvme, 0);
  EXPECT_EQ(SelectionResult().wParam, 1u);
  worker_.RescanQxDevice();
  EXPECT_TRUE(Only(TakePosts(), WM_SELECT_DEVICE_RESULT).empty());
  EXPECT_EQ(worker_.m_pCurDevice, worker_.DeviceAt(kSecondNvme));
  ASSERT_NE(worker_.m_pMpTestOperation, nullptr);
  EXPECT_EQ(worker_.m_pMpTestOperation->m_pSsd, worker_.DeviceAt(kSecondNvme));
  EXPECT_TRUE(Logged("CTestThread::RescanQxDevice -> \n"));
}

TEST_F(Selection, APositionOutsideTheListIsRefused) {
  for (const int index : {kListedDrives, -1, 1000}) {
    worker_.OnSelectDevice(static_cast<WPARAM>(index), 0);
    const auto posts = TakePosts();
    const auto results = Only(posts, WM_SELECT_DEVICE_RESULT);
    ASSERT_EQ(results.size(), 1u) << index;
    EXPECT_EQ(results[0].wParam, 0u) << index;
    // No drive was read there: a failure (its text beside the fail icon),
    // never "up to date".
    EXPECT_EQ(results[0].text, UiText(kUiTextDeviceUnread)) << index;
    const auto failures = Only(posts, WM_SHOW_DEVICE_MESSAGE);
    ASSERT_EQ(failures.size(), 1u) << index;
    EXPECT_EQ(failures[0].wParam, 0u) << index;
    EXPECT_EQ(failures[0].text, UiText(kUiTextDeviceUnread)) << index;
    EXPECT_EQ(worker_.m_pMpTestOperation, nullptr) << index;
  }
}

// The LLF flow on a SATA drive needs Windows 8 (6.2) or later; NVMe drives
// and updates are never asked.
TEST_F(Selection, TheLlfFlowOnASataDriveNeedsWindowsEight) {
  const struct {
    DWORD major, minor;
    int index;
    BOOL llf;
    bool refused;
  } cases[] = {
      {6, 1, kFirstSata, TRUE, true},  {5, 2, kFirstSata, TRUE, true},
      {6, 2, kFirstSata, TRUE, false}, {10, 0, kFirstSata, TRUE, false},
      {7, 0, kFirstSata, TRUE, false}, {6, 1, kFirstSata, FALSE, false},
      {6, 1, kFirstNvme, TRUE, false},
  };
  for (const auto& each : cases) {
    platform::machine::OsFacts facts = sim::CurrentOsFacts();
    facts.major = each.major;
    facts.minor = each.minor;
    sim::OverrideOsFacts(&facts);
    worker_.m_pMpTestOperation.reset();
    worker_.OnSelectDevice(static_cast<WPARAM>(each.index), each.llf);
    sim::OverrideOsFacts(nullptr);
    const Posted result = SelectionResult();
    const std::string row = std::to_string(each.major) + "." + std::to_string(each.minor);
    if (each.refused) {
      EXPECT_EQ(result.wParam, 0u) << row;
      EXPECT_EQ(result.text, UiText(kUiTextWindowsVersion)) << row;
      EXPECT_EQ(worker_.m_pMpTestOperation, nullptr) << row;
    } else {
      EXPECT_NE(result.text, UiText(kUiTextWindowsVersion)) << row;
      EXPECT_NE(worker_.m_pMpTestOperation, nullptr) << row;
    }
  }
}

TEST_F(Selection, TheLlfFlowTakesTheConfigurationThatFitsTheCapacity) {
  const std::string folder = std::string("Res/LLF/") + kNand + "/";
  // 512 GB is 476 GiB: it fits a class of 512, not one of 256 or 1024.
  WriteFile(folder + "config_a.ini", "[FW_SECTION]\r\n0xc70_8_MaxCapacity=256\r\n");
  WriteFile(folder + "config_b.ini", "[FW_SECTION]\r\n0xc70_8_MaxCapacity=512\r\n");
  WriteFile(folder + "config_c.ini", "[FW_SECTION]\r\n0xc70_8_MaxCapacity=1024\r\n");
  WriteFile(folder + "nand_support_list.ini", "[x]\r\n");
  worker_.m_bTroubleWithOS = 1;
  worker_.OnSelectDevice(kFirstNvme, 1);
  EXPECT_EQ(SelectionResult().wParam, 1u);
  EXPECT_EQ(worker_.m_strConfigName, L"config_b.ini");
  EXPECT_EQ(worker_.m_strNandType, L"R74B");
  EXPECT_EQ(worker_.m_strFwPath, L"T:\\Res\\LLF\\R74B\\");
  EXPECT_EQ(dialog_.m_strConfigPath, L"T:\\Res\\LLF\\R74B\\config_b.ini");
  EXPECT_EQ(dialog_.m_bFwFound, 1);
  EXPECT_EQ(worker_.m_bTroubleWithOS, 0);
  EXPECT_EQ(NandFlashConfig::ConfigReady, 1);
}

// The LLF flow needs the support list, or both the firmware file and the
// banka1 file, in its folder (here the LLF folder itself: no configuration
// fits).
TEST_F(Selection, AnLlfPackageWithoutItsFilesIsRefused) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    bool ready;
  } cases[] = {
      {"nothing", {}, false},
      {"the firmware file only", {"QC1200.bin"}, false},
      {"the banka1 file only", {"banka1_llf.ram"}, false},
      {"both files", {"QC1200.bin", "banka1_llf.ram"}, true},
      {"the support list", {"nand_support_list.ini"}, true},
  };
  for (const auto& each : cases) {
    std::filesystem::remove_all(Folder() / "Res");
    for (const std::string& file : each.files) WriteFile("Res/LLF/" + file, "x");
    dialog_.m_bFwFound = -1;
    worker_.OnSelectDevice(kFirstNvme, 1);
    const Posted result = SelectionResult();
    EXPECT_EQ(result.wParam, each.ready ? 1u : 0u) << each.name;
    EXPECT_EQ(result.text, each.ready ? L"" : UiText(kUiTextUpToDate)) << each.name;
    EXPECT_EQ(dialog_.m_bFwFound, each.ready ? 1 : 0) << each.name;
    // The drive reports its firmware, so it is no drive the OS has trouble with.
    EXPECT_EQ(worker_.m_bTroubleWithOS, 0) << each.name;
    EXPECT_EQ(worker_.m_strFwPath, L"T:\\Res\\LLF\\") << each.name;
  }
}

}  // namespace
}  // namespace worker_test
