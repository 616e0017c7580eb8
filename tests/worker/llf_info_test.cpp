// The LLF recovery set: what a save leaves in the registry, what a second
// save keeps, and what a recovery puts back into the drive's facade, the
// dialog and the worker - never more than the facade's fields hold, and only
// plain names where a name joins a path.
#include <cstring>
#include <string>
#include <utility>

#include "DriveMark.h"
#include "Qc1200/Qc1200UpdateRecord.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

// The record a whole-system flow leaves in controller memory reads back as
// it was built; a text that fills its field has no terminator and is taken
// to the field's width.
TEST(UpdateRecord, TextsReadBackAsBuiltAndWholeFieldsToTheirWidth) {
  UpdateRecordTexts texts;
  texts.serialNum = CString(L'S', 70);
  texts.driverName = L"stornvme";
  texts.fwVerFile = L"V2";
  texts.fwVerDevice = L"C1200R20  ";
  texts.nandType = L"B47R";
  texts.config = CString(L'c', 128);
  texts.packagePath = L"C:\\Pak\u00e9t\\Flashwright.exe";
  BYTE record[kUpdateRecordBytes];
  BuildUpdateRecord(texts, record);
  const UpdateRecordTexts back = ParseUpdateRecord(record);
  EXPECT_EQ(back.serialNum, CString(L'S', 64));
  EXPECT_EQ(back.driverName, L"stornvme");
  EXPECT_EQ(back.fwVerFile, L"V2");
  EXPECT_EQ(back.fwVerDevice, L"C1200R20");
  EXPECT_EQ(back.nandType, L"B47R");
  EXPECT_EQ(back.config, CString(L'c', 128));
  EXPECT_EQ(back.packagePath, texts.packagePath);
  // A path that fills its 256 characters ends there.
  texts.packagePath = CString(L'p', 300);
  BuildUpdateRecord(texts, record);
  EXPECT_EQ(ParseUpdateRecord(record).packagePath, CString(L'p', 256));
}

class LlfInfo : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    worker_.m_pCurDevice = worker_.DeviceAt(kFirstNvme);
    ASSERT_NE(worker_.m_pCurDevice, nullptr);
    device_ = worker_.m_pCurDevice;
  }
  // What the registry keeps is the drive's: its mark beside the values.
  void MarkTheDrive() const {
    SetRegistryText(L"UpdatedDriveMark", MarkOf(*device_).Text().GetString());
  }
  QrxSSD* device_ = nullptr;
};

TEST_F(LlfInfo, ASaveWritesTheSetAndASecondKeepsTheFirstFolderAndDriver) {
  ASSERT_TRUE(worker_.InitMpTestOperation());
  worker_.m_pMpTestOperation->m_smartInfo = 7;
  worker_.m_pMpTestOperation->m_smartInfo1 = 8;
  worker_.m_pMpTestOperation->m_fwFeatureSetting = 9;
  worker_.m_pMpTestOperation->m_normalCapacityOP = 10;
  worker_.m_pMpTestOperation->m_remapProPerBankSize = 0xFFFFFFFF;
  worker_.m_strNandType = L"B47R";
  worker_.m_strConfigName = L"config_b.ini";
  worker_.m_strPackageFwVersion = L"C1200R20";
  std::strcpy(device_->m_szLlfFwVersion, "C1200L11");
  ASSERT_TRUE(worker_.SaveLlfInfoToRegistry());
  const struct {
    const wchar_t* name;
    CString value;
  } first[] = {
      {L"SerialNum", CString(device_->m_szSerialNumber)},
      {L"ModeName", CString(device_->m_szModelNumber)},
      {L"DriverName", device_->m_strDriverName},
      {L"nandType", L"B47R"},
      {L"config", L"config_b.ini"},
      {L"FwVerFile", L"C1200R20"},
      {L"PackagePath", L"T:\\Flashwright.exe"},
      {L"FwVerDevice", L"C1200L11"},
      {L"SmartInfo", L"7"},
      {L"SmartInfo1", L"8"},
      {L"FWFeatureSetting", L"9"},
      {L"NormalCapacityOP", L"10"},
      {L"RemapProPerBankSize", L"-1"},
  };
  for (const auto& each : first) EXPECT_EQ(RegistryText(each.name), each.value) << each.name;

  worker_.m_strPackageFwVersion = L"C1200R30";
  worker_.m_strNandType = L"X9T1";
  worker_.m_bTroubleWithOS = 1;
  std::memset(device_->m_szLlfFwVersion, 0, sizeof device_->m_szLlfFwVersion);
  ASSERT_TRUE(worker_.SaveLlfInfoToRegistry());
  EXPECT_EQ(RegistryText(L"FwVerFile"), L"C1200R20");
  EXPECT_EQ(RegistryText(L"DriverName"), device_->m_strDriverName);
  EXPECT_EQ(RegistryText(L"nandType"), L"X9T1");
  EXPECT_EQ(RegistryText(L"FwVerDevice"), CString(device_->m_szFwRevision));
}

TEST_F(LlfInfo, AnEmptyStoredValueCountsAsAbsent) {
  SetRegistryText(L"FwVerFile", L"");
  SetRegistryText(L"DriverName", L"");
  worker_.m_strPackageFwVersion = L"C1200R20";
  worker_.m_bTroubleWithOS = 1;
  ASSERT_TRUE(worker_.SaveLlfInfoToRegistry());
  EXPECT_EQ(RegistryText(L"FwVerFile"), L"C1200R20");
  EXPECT_EQ(RegistryText(L"DriverName"), L"stornvme");
}

// What a recovery takes from each value, and what it refuses.
TEST_F(LlfInfo, ARecoveryPutsBackWhatFitsAndIsSound) {
  const struct {
    const char* row;
    const wchar_t* nandType;
    const wchar_t* fwVerDevice;
    const wchar_t* fwVerFile;
    const wchar_t* packagePath;
    const char* expectedNand;      // facade NAND text after
    const char* expectedRevision;  // facade revision after
    const wchar_t* expectedFolder;
    const wchar_t* expectedPackage;
  } cases[] = {
      {"whole set", L"ABCD", L"C1200R20", L"V2", L"X:\\pkg\\Flashwright.exe", "DCBA", "C1200R20",
       L"V2\\", L"X:\\pkg\\Flashwright.exe"},
      {"long version cut to 8", L"ABCD", L"ABCDEFGHIJK", L"V2", L"X:\\p.exe", "DCBA", "ABCDEFGH",
       L"V2\\", L"X:\\p.exe"},
      {"empty values change nothing", L"", L"", L"", L"", "keep", "keep", L"kept\\",
       L"T:\\Flashwright.exe"},
      {"a NAND text of five", L"ABCDE", L"", L"", L"", "keep", "keep", L"kept\\",
       L"T:\\Flashwright.exe"},
      {"a NAND text with a separator", L"AB\\C", L"", L"", L"", "keep", "keep", L"kept\\",
       L"T:\\Flashwright.exe"},
      {"a folder that climbs", L"", L"", L"..", L"", "keep", "keep", L"kept\\",
       L"T:\\Flashwright.exe"},
      {"a folder with a separator", L"", L"", L"V2\\..\\..\\x", L"", "keep", "keep", L"kept\\",
       L"T:\\Flashwright.exe"},
  };
  for (const auto& each : cases) {
    ResetRegistryKey();
    MarkTheDrive();
    SetRegistryText(L"nandType", each.nandType);
    SetRegistryText(L"FwVerDevice", each.fwVerDevice);
    SetRegistryText(L"FwVerFile", each.fwVerFile);
    SetRegistryText(L"PackagePath", each.packagePath);
    std::strcpy(device_->m_szFlashType, "keep");
    std::strcpy(device_->m_szFwRevision, "keep");
    worker_.m_strFwVerFolder = L"kept\\";
    dialog_.m_strPackagePath = L"T:\\Flashwright.exe";
    ASSERT_TRUE(worker_.RecoverLlfInfoFromRegistry());
    EXPECT_STREQ(device_->m_szFlashType, each.expectedNand) << each.row;
    EXPECT_STREQ(device_->m_szFwRevision, each.expectedRevision) << each.row;
    EXPECT_EQ(worker_.m_strFwVerFolder, each.expectedFolder) << each.row;
    EXPECT_EQ(dialog_.m_strPackagePath, each.expectedPackage) << each.row;
  }
}

// A drive that reports no LLF information takes its flash folder and
// configuration from the registry only when both are plain names: a name
// that could leave the package's folder, or a missing one, sends the choice
// back to the drive's own flash type (none here, so no folder).
TEST_F(LlfInfo, TheStoredFlashFolderIsTakenOnlyWhenBothNamesArePlain) {
  const struct {
    const char* row;
    const wchar_t* nandType;
    const wchar_t* config;  // nullptr: no value stored
    BOOL taken;
  } cases[] = {
      {"both plain", L"B47R", L"config_b.ini", TRUE},
      {"a configuration that climbs", L"B47R", L"..\\config_b.ini", FALSE},
      {"a flash folder that climbs", L"..", L"config_b.ini", FALSE},
      {"no configuration", L"B47R", nullptr, FALSE},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    ResetRegistryKey();
    MarkTheDrive();
    SetRegistryText(L"nandType", each.nandType);
    if (each.config != nullptr) SetRegistryText(L"config", each.config);
    device_->m_bLlfInfoValid = FALSE;
    device_->m_szFlashType[0] = '\0';
    EXPECT_EQ(worker_.UpdateLlfFWPath(L"C1200R20\\"), each.taken);
    EXPECT_EQ(worker_.m_strNandType, each.taken ? CString(each.nandType) : CString());
    EXPECT_EQ(worker_.m_strConfigName, each.taken ? CString(each.config) : CString());
  }
}

// The recovery logs the set it read, every value in its order.
TEST_F(LlfInfo, ARecoveryLogsTheSetItRead) {
  MarkTheDrive();
  const CString serial = CString(device_->m_szSerialNumber).Trim();
  const CString model = CString(device_->m_szModelNumber).Trim();
  const std::pair<const wchar_t*, const wchar_t*> values[] = {
      {L"SerialNum", serial.GetString()}, {L"ModeName", model.GetString()},
      {L"DriverName", L"stornvme"},       {L"nandType", L"ABCD"},
      {L"config", L"config_b.ini"},       {L"FwVerFile", L"V2"},
      {L"PackagePath", L"X:\\p.exe"},     {L"FwVerDevice", L"C1200R20"}};
  for (const auto& [name, text] : values) SetRegistryText(name, text);
  ASSERT_TRUE(worker_.RecoverLlfInfoFromRegistry());
  for (const auto& [name, text] : values) {
    EXPECT_TRUE(Logged("CTestThread::RecoverLlfInfoFromRegistry -> " + platform::ToUtf8(name) +
                       " : " + platform::ToUtf8(text) + " \n"))
        << platform::ToUtf8(name);
  }
}

// What was kept for another drive never fills this drive's facade, and the
// log says whose it is: values named by another serial number or by the
// mark kept beside them, and work an earlier version left pending without
// naming its drive, which is another's while more than one listed drive
// could be its own.
TEST_F(LlfInfo, AnotherDrivesValuesFillNothing) {
  ASSERT_NE(device_, nullptr);
  const CString model = CString(device_->m_szModelNumber).Trim();
  const CString own = CString(device_->m_szSerialNumber).Trim();
  const CString otherDrive = model + L" QC12Z0000000009";
  const struct {
    const char* row;
    DWORD state;
    CString serial;
    CString model;
    CString mark;
    CString named;  // as the log names the drive the values are for
  } cases[] = {
      {"another serial number", 0, L"QC12Z0000000009", model, CString(), otherDrive},
      {"another drive's mark", 0, own, model,
       model + L"\tQC12Z0000000009\tPCI\\VEN_1FAB&DEV_4C22\\4&1&0&0900", otherDrive},
      {"pending work that names no drive", 3, CString(), CString(), CString(),
       L"DeviceState 3, nandType ABCD, FwVerFile V2, FwVerDevice C1200R20"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    ResetRegistryKey();
    SetRegistryDword(L"DeviceState", each.state);
    SetRegistryText(L"SerialNum", each.serial.GetString());
    SetRegistryText(L"ModeName", each.model.GetString());
    SetRegistryText(L"UpdatedDriveMark", each.mark.GetString());
    SetRegistryText(L"nandType", L"ABCD");
    SetRegistryText(L"FwVerDevice", L"C1200R20");
    SetRegistryText(L"FwVerFile", L"V2");
    SetRegistryText(L"PackagePath", L"X:\\p.exe");
    std::strcpy(device_->m_szFlashType, "keep");
    std::strcpy(device_->m_szFwRevision, "keep");
    worker_.m_strFwVerFolder = L"kept\\";
    dialog_.m_strPackagePath = L"T:\\Flashwright.exe";
    ASSERT_TRUE(worker_.RecoverLlfInfoFromRegistry());
    EXPECT_STREQ(device_->m_szFlashType, "keep");
    EXPECT_STREQ(device_->m_szFwRevision, "keep");
    EXPECT_EQ(worker_.m_strFwVerFolder, L"kept\\");
    EXPECT_EQ(dialog_.m_strPackagePath, L"T:\\Flashwright.exe");
    EXPECT_TRUE(
        Logged("CTestThread::RecoverLlfInfoFromRegistry -> the values kept are not this "
               "drive's: " +
               platform::ToUtf8(each.named.GetString()) + "\n"));
  }
}

// Values an earlier version kept without naming their drive (no mark, no
// serial number or model) and for no pending work are no drive's while
// more than one listed drive could be theirs: the selection of either drive
// for the LLF flow, which reports no LLF information of its own, takes
// neither its NAND type and firmware revision from them nor its flash
// folder and configuration, though the package holds what they name.
TEST_F(LlfInfo, AnEarlierVersionsValuesForNoDriveChooseNothing) {
  for (const char* folder : {"Res/LLF/ABCD/", "Res/LLF/V2/ABCD/"}) {
    WriteFile(std::string(folder) + "config_kept.ini",
              "[FW_SECTION]\r\n0xc70_8_MaxCapacity=512\r\n");
  }
  for (const int index : {kFirstNvme, kSecondNvme}) {
    SCOPED_TRACE(index);
    ResetRegistryKey();
    SetRegistryDword(L"DeviceState", 0);
    SetRegistryText(L"SerialNum", L"");
    SetRegistryText(L"ModeName", L"");
    SetRegistryText(L"nandType", L"ABCD");
    SetRegistryText(L"config", L"config_kept.ini");
    SetRegistryText(L"FwVerDevice", L"C1200K01");
    SetRegistryText(L"FwVerFile", L"V2");
    // The drive as a cut LLF leaves it: it reports no LLF information.
    QrxSSD* drive = worker_.DeviceAt(index);
    ASSERT_NE(drive, nullptr);
    drive->m_bLlfInfoValid = FALSE;
    std::memset(drive->m_szFlashType, 0, sizeof drive->m_szFlashType);
    std::memset(drive->m_szLlfFwVersion, 0, sizeof drive->m_szLlfFwVersion);
    const std::string revision = drive->m_szFwRevision;
    worker_.OnSelectDevice(static_cast<WPARAM>(index), 1);
    EXPECT_EQ(worker_.m_pCurDevice, drive);
    EXPECT_STREQ(drive->m_szFlashType, "");
    EXPECT_EQ(drive->m_szFwRevision, revision);
    EXPECT_EQ(std::wstring(worker_.m_strNandType.GetString()), L"");
    EXPECT_EQ(std::wstring(worker_.m_strConfigName.GetString()), L"");
    EXPECT_EQ(std::wstring(worker_.m_strFwPath.GetString()), L"T:\\Res\\LLF\\");
    EXPECT_EQ(std::wstring(dialog_.m_strConfigPath.GetString()), L"");
  }
}

// A save keeps nothing of the drive while another drive's work is pending;
// once that work has ended, the other drive's values go and the drive's own
// start anew (the first folder and driver kept are its own).
TEST_F(LlfInfo, ASaveKeepsTheDrivesOwnValuesOnly) {
  ASSERT_NE(device_, nullptr);
  ASSERT_TRUE(worker_.InitMpTestOperation());
  const CString model = CString(device_->m_szModelNumber).Trim();
  const CString otherMark = model + L"\tQC12Z0000000009\tPCI\\VEN_1FAB&DEV_4C22\\4&1&0&0900";
  worker_.m_strPackageFwVersion = L"C1200R20";
  worker_.m_strNandType = L"X9T1";
  for (const DWORD pending : {3u, 0u}) {
    SCOPED_TRACE(pending);
    ResetRegistryKey();
    SetRegistryDword(L"DeviceState", pending);
    SetRegistryText(L"UpdatedDriveMark", otherMark.GetString());
    SetRegistryText(L"SerialNum", L"QC12Z0000000009");
    SetRegistryText(L"FwVerFile", L"C1200R05");
    SetRegistryText(L"DriverName", L"nvme");
    SetRegistryText(L"nandType", L"ABCD");
    SetRegistryDword(L"OtpUpdatePadding", 1);
    SetRegistryText(L"OtpUpdatePaddingFlashId", L"2c c3 08 32 ea 30");
    ASSERT_TRUE(worker_.SaveLlfInfoToRegistry());
    if (pending != 0) {
      EXPECT_EQ(RegistryDword(L"OtpUpdatePadding"), 1u);
      EXPECT_EQ(RegistryText(L"OtpUpdatePaddingFlashId"), L"2c c3 08 32 ea 30");
      EXPECT_EQ(RegistryText(L"UpdatedDriveMark"), otherMark);
      EXPECT_EQ(RegistryText(L"SerialNum"), L"QC12Z0000000009");
      EXPECT_EQ(RegistryText(L"FwVerFile"), L"C1200R05");
      EXPECT_EQ(RegistryText(L"DriverName"), L"nvme");
      EXPECT_EQ(RegistryText(L"nandType"), L"ABCD");
      continue;
    }
    EXPECT_EQ(RegistryText(L"UpdatedDriveMark").Left(model.GetLength() + 1), model + L"\t");
    EXPECT_EQ(RegistryText(L"SerialNum"), CString(device_->m_szSerialNumber));
    EXPECT_EQ(RegistryText(L"FwVerFile"), L"C1200R20");
    EXPECT_EQ(RegistryText(L"DriverName"), device_->m_strDriverName);
    EXPECT_EQ(RegistryText(L"nandType"), L"X9T1");
    EXPECT_EQ(RegistryDword(L"OtpUpdatePadding"), 0u);
    EXPECT_EQ(RegistryText(L"OtpUpdatePaddingFlashId"), L"");
  }
}

// The first bytes of a file, at most as many as asked for.
TEST_F(LlfInfo, AFilePrefixIsReadUpToTheLengthAsked) {
  WriteFile("prefix.bin", "abcdef");
  const struct {
    const wchar_t* path;
    int asked;
    BOOL read;
    int length;
    std::string data;
  } cases[] = {
      {L"T:\\prefix.bin", 4, TRUE, 4, "abcd"},
      {L"T:\\prefix.bin", 10, TRUE, 6, "abcdef"},
      {L"T:\\prefix.bin", 0, TRUE, 0, ""},
      {L"T:\\missing.bin", 4, FALSE, 4, ""},
  };
  for (const auto& each : cases) {
    char data[16] = {};
    int length = each.asked;
    EXPECT_EQ(worker_.ReadFilePrefix(each.path, data, &length), each.read) << each.asked;
    EXPECT_EQ(length, each.length) << each.asked;
    EXPECT_EQ(std::string(data), each.data) << each.asked;
  }
}

// The engine's package-path step reaches the worker through its owner: the
// support list when the drive reports no NAND type, the package's version
// and the recovery set once the firmware folder holds the image.
TEST_F(LlfInfo, TheEnginesPackageStepCallsBackIntoTheWorker) {
  std::string image(0x100000, '\0');
  image.replace(0xFFFC0, 8, "C1200R77");
  WriteFile("Res/R74B/bank_imem.ram", image);
  worker_.m_strFwPath = L"T:\\Res\\";
  ASSERT_TRUE(worker_.InitMpTestOperation());
  MPTestOperation& operation = *worker_.m_pMpTestOperation;
  operation.SetSsdDevice(0, device_);
  ASSERT_TRUE(operation.UpdateFwPakagePath());
  EXPECT_EQ(dialog_.m_strFwPath, L"T:\\Res\\R74B\\");
  EXPECT_EQ(worker_.m_strPackageFwVersion, L"C1200R77");
  EXPECT_EQ(RegistryText(L"FwVerFile"), L"C1200R77");
  EXPECT_EQ(RegistryText(L"SerialNum"), CString(device_->m_szSerialNumber));

  std::memset(device_->m_szFlashType, 0, sizeof device_->m_szFlashType);
  EXPECT_FALSE(operation.UpdateFwPakagePath());
  EXPECT_TRUE(Logged("MPTestOperation::UpdateFwPakagePath -> [DUT 0] no nand_support_list\n"));
  EXPECT_TRUE(Logged("CTestThread::LoadFlashInfo -> Flash property info file path: \n"));
}

// The LLF selection already names its folder after the drive's flash type:
// the LLF package step keeps that folder unless the package has a further
// folder of the name below it; a folder of another flash type still gets
// the sub-folder.
TEST_F(LlfInfo, TheLlfPackageStepNestsNoSecondFlashTypeFolder) {
  std::string image(0x100000, '\0');
  image.replace(0xFFFC0, 8, "C1200R77");
  WriteFile("Flat/R74B/bank_imem.ram", image);
  WriteFile("Nested/R74B/config_a.ini", "[FW_SECTION]\r\n");
  WriteFile("Nested/R74B/R74B/bank_imem.ram", image);
  WriteFile("Version/R74B/bank_imem.ram", image);
  WriteFile("Other/X12A/bank_imem.ram", image);
  const struct {
    const wchar_t* selected;
    BOOL found;
    const wchar_t* folder;
  } cases[] = {
      {L"T:\\Flat\\R74B\\", TRUE, L"T:\\Flat\\R74B\\"},
      {L"T:\\Nested\\R74B\\", TRUE, L"T:\\Nested\\R74B\\R74B\\"},
      {L"T:\\Version\\", TRUE, L"T:\\Version\\R74B\\"},
      {L"T:\\Other\\X12A\\", FALSE, L"T:\\Other\\X12A\\R74B\\"},
  };
  ASSERT_TRUE(worker_.InitMpTestOperation());
  MPTestOperation& operation = *worker_.m_pMpTestOperation;
  operation.SetSsdDevice(0, device_);
  for (const auto& each : cases) {
    worker_.m_strFwPath = each.selected;
    dialog_.m_strFwPath = each.selected;
    EXPECT_EQ(operation.UpdateLlfFwPakagePath(), each.found) << each.selected;
    EXPECT_EQ(dialog_.m_strFwPath, each.folder);
  }
}

// The update record a whole-system flow leaves in the drive's memory fills
// the registry only where the kept work is the drive's own: over another
// listed drive's pending work it keeps nothing.
TEST_F(LlfInfo, ASpiRecoveryKeepsNothingOverAnotherDrivesWork) {
  ASSERT_TRUE(worker_.InitMpTestOperation());
  worker_.m_pMpTestOperation->SetSsdDevice(0, device_);
  int ea = 0;
  ASSERT_TRUE(worker_.m_pMpTestOperation->IsRunInEaMode(&ea));
  UpdateRecordTexts texts;
  texts.serialNum = L"QC12S0000000077";
  texts.driverName = L"stornvme";
  texts.fwVerFile = L"C1200R77";
  texts.fwVerDevice = L"C1200L77";
  texts.nandType = L"Y7Q2";
  texts.config = L"config_rec.ini";
  texts.packagePath = L"T:\\Rec\\Flashwright.exe";
  BYTE record[kUpdateRecordBytes];
  BuildUpdateRecord(texts, record);
  const DWORD at = ea != 0 ? kRecordAddressEa : kRecordAddressRom;
  ASSERT_TRUE(device_->DeviceOpen());
  // The record lies in the NOR, which the drive keeps locked.
  ASSERT_TRUE(device_->DeviceLockNor(0));
  ASSERT_TRUE(device_->DeviceWriteBlk(at, 1, 512, record));
  ASSERT_TRUE(device_->DeviceWriteBlk(at + 512, 1, 512, record + 512));
  (void)device_->DeviceClose();
  const CString otherMark = MarkOf(*worker_.DeviceAt(kSecondNvme)).Text();
  for (const bool another : {true, false}) {
    SCOPED_TRACE(another ? "another drive's work pending" : "nothing pending");
    ResetRegistryKey();
    if (another) {
      SetRegistryDword(L"DeviceState", 3);
      SetRegistryText(L"UpdatedDriveMark", otherMark.GetString());
    }
    SetRegistryText(L"nandType", L"B47R");
    SetRegistryText(L"config", L"config_kept.ini");
    ASSERT_TRUE(worker_.RecoverLlfInfoFromSpi());
    EXPECT_EQ(RegistryText(L"nandType"), another ? L"B47R" : L"Y7Q2");
    EXPECT_EQ(RegistryText(L"config"), another ? L"config_kept.ini" : L"config_rec.ini");
    EXPECT_EQ(RegistryText(L"SerialNum"), another ? L"" : L"QC12S0000000077");
    EXPECT_EQ(RegistryText(L"FwVerFile"), another ? L"" : L"C1200R77");
    EXPECT_EQ(RegistryText(L"UpdatedDriveMark"), another ? otherMark : MarkOf(*device_).Text());
  }
}

TEST_F(LlfInfo, TheFirmwareVersionAfterTheUpdateMatchesEitherVersionInAnyCase) {
  std::strcpy(device_->m_szLlfFwVersion, "C1200L11");
  std::strcpy(device_->m_szFwRevision, "C1200R20");
  const struct {
    const wchar_t* expected;
    BOOL matches;
  } cases[] = {{L"C1200L11", TRUE}, {L"c1200r20", TRUE}, {L"C1200R2", FALSE}, {L"", FALSE}};
  for (const auto& each : cases) {
    EXPECT_EQ(worker_.CheckFwVerAfterUpdate(each.expected), each.matches) << each.expected;
  }
  EXPECT_TRUE(Logged("CTestThread::CheckFwVerAfterUpdate -> c1200r20 VS C1200L11 C1200R20 0 1\n"));
  worker_.m_pCurDevice = nullptr;
  EXPECT_FALSE(worker_.CheckFwVerAfterUpdate(L""));
}

TEST_F(LlfInfo, TheSupportListTakenIsTheLastOfTheFolder) {
  dialog_.m_strFwPath = L"T:\\Res\\";
  WriteFile("Res/nand_support_list_a.ini", "[x]\r\n");
  WriteFile("Res/nand_support_list_b.ini", "[x]\r\n");
  (void)worker_.LoadFlashInfo(L"T:\\Res\\");
  EXPECT_TRUE(
      Logged("CTestThread::LoadFlashInfo -> Flash property info file path: "
             "T:\\Res\\nand_support_list_b.ini\n"));
  EXPECT_FALSE(worker_.LoadFlashInfo(L"T:\\None\\"));
  EXPECT_EQ(FlashListLoaded, 0);
}

}  // namespace
}  // namespace worker_test
