// The operation object: its virtual operations in their fixed order, the
// state after construction and after a per-DUT reset, and binding a drive.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace engine_test {
namespace {

// The table slot of a virtual member function in this ABI: a pointer to a
// virtual member holds 1 + the slot's byte offset in its first word.
template <typename Member>
std::ptrdiff_t SlotOf(Member member) {
  // A pointer to member function in this ABI is two words, so the copy below reads the whole
  // member pointer and nothing past it.
  static_assert(sizeof(member) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof(words));
  // A clear low bit means the first word is a plain function address. The -1 can never equal an
  // expected slot of 2 or more, so a member that is not virtual fails the test under its own name.
  if ((words[0] & 1) == 0) return -1;  // not virtual
  // For example, on a 64-bit build the slot at byte offset 16 is stored as 17, and (17 - 1) / 8
  // gives slot 2.
  return static_cast<std::ptrdiff_t>((words[0] - 1) / sizeof(void*));
}

// The name is carried only so that a failed comparison can report which member moved.
struct Slot {
  const char* name;
  std::ptrdiff_t slot;
};

// The member name is stringized for the report and also taken as a pointer to the member of
// MPTestOperation.
#define SLOT(name) \
  Slot { #name, SlotOf(&MPTestOperation::name) }

// The list order is the expected table order. Adding, removing or moving a virtual member of the
// class shifts every slot after it, and each shifted one fails here.
TEST(OperationSlots, KeepTheirFixedOrderAfterTheDestructor) {
  const std::vector<Slot> slots = {
      SLOT(GetSerialNum),
      SLOT(GetModelName),
      SLOT(GetSmartInfo),
      SLOT(GetFWFeatureSetting),
      SLOT(GetSmartInfo1),
      SLOT(GetNormalCapacityOP),
      SLOT(GetRemapProPerBankSize),
      SLOT(GenNewRomConfigValue),
      SLOT(ResetState),
      SLOT(InitOperation),
      SLOT(StartOperation),
      SLOT(StartOperationWithoutBridge),
      SLOT(StartMP),
      SLOT(StartMPNormal),
      SLOT(StartMPWholeSystem),
      SLOT(StartMPWithoutBridge),
      SLOT(StartMPNormalWithoutBridge),
      SLOT(StartMPWholeSystemWithoutBridge),
      SLOT(StartRomResetFlow),
      SLOT(StartRomResetFlowWithoutBridge),
      SLOT(SwitchToLlfMode),
      SLOT(DestroySblock),
      SLOT(ResetDeviceToRomCode),
      SLOT(ResetDeviceToSpiCode),
      SLOT(DownloadSpi),
      SLOT(DownloadSpiNew),
      SLOT(DownloadConfig),
      SLOT(DownloadFcTable),
      SLOT(SpiDownloadPrepare),
      SLOT(SpiDownloadFinish),
      SLOT(LlfInit),
      SLOT(WriteSettingToSip),
      SLOT(WriteSettingToEfuse),
      SLOT(CheckFlashType),
      SLOT(DownloadBanka1),
      SLOT(DownloadBanka1File),
      SLOT(DownloadBanka1ForUnlockSpi),
      SLOT(EraseNandFlash),
      SLOT(DoLlf),
      SLOT(ResetDevice),
      SLOT(RescanDevice),
      SLOT(ReadWriteTest),
      SLOT(SaveLogInfo),
      SLOT(LoadFwBinaryForUpdate),
      SLOT(CheckFwVerForUpdate),
      SLOT(CheckNandFwFeatureForUpdate),
      SLOT(UpdateFirmware),
      SLOT(DeletePartitionInfo),
      SLOT(ReservedStep),
      SLOT(LoadFlashIdTask),
      SLOT(UpdateFirmwareTask),
      SLOT(TryToUpdateSpi),
      SLOT(CheckFwProgress),
      SLOT(RescanDeviceWithUsbSataBridge),
      SLOT(AutoGenConfig),
      SLOT(UpdateSettingToConfig),
      SLOT(GetSblkInfo),
      SLOT(GenConfigFromSblk),
      SLOT(UpdateFwPakagePath),
      SLOT(UpdateLlfFwPakagePath),
      SLOT(GenFwSubPath),
      SLOT(GenFwSubPathByValue),
      SLOT(GetFlashStructure),
      SLOT(CheckFwExist),
      SLOT(DetectFlashProperty),
      SLOT(LoadFlashId),
      SLOT(PassReadFlashIdCmd),
      SLOT(CheckAllFlashId),
      SLOT(FormatFlashIdFailInfo),
      SLOT(CheckAndGetFlashId),
      SLOT(GetFlashIndexList),
      SLOT(ReadFlashIdInfo),
      SLOT(AutoDetectFlashType),
      SLOT(CleanSmart),
      SLOT(SecurityErase),
      SLOT(CheckGPIOState),
  };
  // The virtual destructor takes the first two slots of this ABI; the
  // operations follow it one after another, so the lines' own start at 76.
  for (size_t i = 0; i < slots.size(); ++i) {
    // Entry i must sit in slot i + 2, so GetSerialNum is expected in slot 2 and CheckGPIOState,
    // the last entry, in slot 77.
    EXPECT_EQ(slots[i].slot, static_cast<std::ptrdiff_t>(i) + 2) << slots[i].name;
  }
  // The count pins the list itself, so a dropped line cannot go unnoticed: 76 names fill slots 2
  // through 77.
  EXPECT_EQ(slots.size(), 76u);
}

#undef SLOT

// A line's class, to see that deleting through the base runs its destructor.
class LineOperation : public MPTestOperation {
 public:
  // The flag is not owned by the object and must outlive it.
  explicit LineOperation(bool* destroyed) : destroyed_(destroyed) {}
  ~LineOperation() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// The line destructor only runs if the destructor declared in MPTestOperation is virtual;
// otherwise the flag stays false.
TEST_F(EngineTest, DeletingThroughTheBaseRunsTheLineDestructor) {
  bool destroyed = false;
  MPTestOperation* operation = new LineOperation(&destroyed);
  delete operation;
  EXPECT_TRUE(destroyed);
}

// The object is built directly rather than through NewOperation, so no owner window is set.
TEST_F(EngineTest, ConstructionGivesTheResetStateWithoutAnOwner) {
  const auto operation = std::make_unique<MPTestOperation>();
  EXPECT_EQ(operation->m_pOwnerWnd, nullptr);
  EXPECT_EQ(operation->m_nDut, 0);
  EXPECT_EQ(operation->m_pSsd, nullptr);
  EXPECT_EQ(operation->m_bPostProgress, 1);
  EXPECT_EQ(operation->m_nStepCount, 10);
  EXPECT_EQ(operation->m_nStepDelayMs, 1000);
  EXPECT_EQ(operation->m_nFwBufferSize, 0x200000u);
  EXPECT_EQ(operation->m_nFwSize, 0u);
  // The settings of the (empty) configuration are loaded.
  EXPECT_EQ(operation->m_nLlfPollInterval, 2000);
  EXPECT_EQ(operation->m_nLlfPollCount, 100);
  // The constructor logs its own name with an empty text after the arrow.
  EXPECT_TRUE(Logged("MPTestOperation::MPTestOperation -> \n"));
}

TEST_F(EngineTest, ResetStateClearsTheDutStateAndKeepsWhatTheClassSet) {
  const auto operation = NewOperation();
  // The pointer is only stored and compared, never dereferenced, so any non-null address serves.
  auto* drive = reinterpret_cast<QrxSSD*>(operation.get());  // any address: never used
  // After binding with a first argument of 1, the bridge flag reads 1, which the reset below must
  // clear.
  operation->SetSsdDevice(1, drive);
  EXPECT_EQ(operation->m_pSsd, drive);
  EXPECT_EQ(operation->m_bWithBridge, 1);

  // These fields are given non-default values so that a reset which wrongly cleared them would
  // show. They are checked after the reset as kept.
  operation->m_strFwFileName = L"QC1200.bin";
  operation->m_dwConfigAddress = 0x1234;
  operation->m_cfgSmartInfo = 7;
  operation->m_bSeparateSpiUpdate = 1;
  operation->m_bSpiPackageFeature = 1;
  // These fields are ones the reset must return to their defaults. Index 0x1FFFFF is the last byte
  // of the 0x200000-byte firmware buffer, and index 4095 is the last of the 4096 message
  // characters, so the ends of those arrays are covered too.
  operation->m_nStep = 5;
  operation->m_nStepCount = 3;
  operation->m_nStepDelayMs = 10;
  operation->m_nFwSize = 100;
  operation->m_fwBuffer[0x1FFFFF] = 0xAB;
  operation->m_bankFailInfo[63].recordCount = 2;
  operation->m_sblkBankMapping[15] = 9;
  std::memcpy(operation->m_szSerialNum, "SERIAL", 6);
  operation->m_szMessage[4095] = L'x';
  operation->m_bPostProgress = 0;

  // Reset for DUT 3. The DUT number is taken, the drive and bridge are dropped, and the step
  // settings go back to 10 steps and 1000 ms.
  operation->ResetState(3);

  EXPECT_EQ(operation->m_nDut, 3);
  EXPECT_EQ(operation->m_pSsd, nullptr);
  EXPECT_EQ(operation->m_bWithBridge, 0);
  EXPECT_EQ(operation->m_bPostProgress, 1);
  EXPECT_EQ(operation->m_nStep, 0);
  EXPECT_EQ(operation->m_nStepCount, 10);
  EXPECT_EQ(operation->m_nStepDelayMs, 1000);
  EXPECT_EQ(operation->m_nFwSize, 0u);
  EXPECT_EQ(operation->m_fwBuffer[0x1FFFFF], 0);
  EXPECT_EQ(operation->m_bankFailInfo[63].recordCount, 0);
  EXPECT_EQ(operation->m_sblkBankMapping[15], 0u);
  EXPECT_EQ(operation->m_szSerialNum[0], 0);
  EXPECT_EQ(operation->m_szMessage[4095], 0);
  // What the class and the lines set stays.
  EXPECT_EQ(operation->m_strFwFileName, CString(L"QC1200.bin"));
  EXPECT_EQ(operation->m_dwConfigAddress, 0x1234u);
  EXPECT_EQ(operation->m_cfgSmartInfo, 7);
  EXPECT_EQ(operation->m_bSeparateSpiUpdate, 1);
  EXPECT_EQ(operation->m_bSpiPackageFeature, 1);
  // The owner window set by NewOperation survives the reset.
  EXPECT_NE(operation->m_pOwnerWnd, nullptr);
}

// These are the answers the base class gives when a line does not override the operation.
TEST_F(EngineTest, BaseOperationsAnswerAsTheBaseClass) {
  const auto operation = NewOperation();
  int feature = 5;
  EXPECT_EQ(operation->ReservedStep(), 0);
  EXPECT_EQ(operation->ResetDeviceToRomCode(), 0);
  EXPECT_EQ(operation->ResetDeviceToSpiCode(), 0);
  EXPECT_EQ(operation->ResetDevice(1), 0);
  // This call succeeds without touching its output, so the 5 put in stays 5.
  EXPECT_EQ(operation->CheckNandFwFeatureForUpdate(&feature), 1);
  EXPECT_EQ(feature, 5);
  EXPECT_EQ(operation->AutoGenConfig(), 1);
  EXPECT_EQ(operation->UpdateSettingToConfig(&feature), 0);
  EXPECT_EQ(operation->GetSblkInfo(), 1);
  EXPECT_EQ(operation->GenConfigFromSblk(L"T:\\x.bin"), 0);
  EXPECT_TRUE(operation->GetFlashStructure().IsEmpty());
  EXPECT_EQ(operation->DetectFlashProperty(), 1);

  // TryToUpdateSpi reports success and posts exactly one progress message at 100 percent.
  EXPECT_EQ(operation->TryToUpdateSpi(), 1);
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
  EXPECT_EQ(posts[0].wParam, 100u);
}

// A refused operation returns 0 and logs that it is unavailable, rather than doing nothing
// silently.
TEST_F(EngineTest, AnOperationNotYetAvailableRefusesAndSaysSo) {
  const auto operation = NewOperation();
  EXPECT_EQ(operation->StartMP(), 0);
  EXPECT_TRUE(Logged("MPTestOperation::StartMP -> not available in this build\n"));
}

}  // namespace
}  // namespace engine_test
