// CTestThread: the requests that start jobs on a ready drive - the firmware
// update (one drive, or every listed drive with MULTI_DEVICE), the LLF and
// mass-production flow, and the driver switch asked for by message.
#include <cwchar>

#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "KeptWork.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "PackageFolders.h"
#include "SetAsideWork.h"
#include "StepTextIds.h"
#include "TestThread.h"
#include "UiTextIds.h"

namespace {

// Drives above this many LBAs keep their own serial number, model and WWN.
constexpr UINT64 kOwnIdentityLbas = 1048576;

}  // namespace

void CTestThread::OnUpdateFw(WPARAM wParam, LPARAM) {
  const auto hold = LockForHandler();
  std::wmemset(DeviceNameTable, L'\0', kDeviceNameTableChars);
  const int index = static_cast<int>(wParam);
  if (DeviceAt(index) == nullptr || m_pMainDlg == nullptr) {
    // No drive at that position (the list changed since the window's): no
    // drive was read, so nothing says it is up to date.
    PostUiText(WM_SHOW_DEVICE_MESSAGE, 0, kUiTextDeviceUnread);
    return;
  }
  DebugPrint(L"%s -> Device index: %d\n", L"CTestThread::OnUpdateFw", index);
  m_pCurDevice = DeviceAt(index);
  // What the update keeps is its drive's until the window has kept it.
  m_keptWorkHold.Begin(MarkOf(*m_pCurDevice));
  UpdateWithTheHold();
  m_keptWorkHold.EndRequest();
}

void CTestThread::UpdateWithTheHold() {
  InitMpTestOperation();
  (void)GenerateSblkInfoForUpdate();
  if (m_pMainDlg->m_bMultiDevice) {
    // Every listed drive gets the job of the family of the drive at `index`.
    for (int i = 0; i < m_nDeviceCount && DeviceAt(i) != nullptr; ++i) {
      m_pMpTestOperation->ResetState(i);
      if (!UpdateOneDevice(DeviceAt(i))) {
        // The window shows one result for all drives: the log says which
        // drive keeps its old firmware.
        CString serial(DeviceAt(i)->m_szSerialNumber);
        DebugPrint(L"%s -> [DUT %d] update fail, serial number: %s (%s)\n",
                   L"CTestThread::OnUpdateFw", i, serial.Trim().GetString(),
                   m_pMpTestOperation->m_szMessage);
      }
    }
    return;
  }
  (void)UpdateOneDevice(m_pCurDevice);
}

bool CTestThread::UpdateOneDevice(QrxSSD* device) {
  m_pMpTestOperation->SetSsdDevice(0, device);
  bool updated = m_pMpTestOperation->UpdateFirmwareTask() != 0;
  if (m_pMainDlg->m_bDriverSwitch && m_pMpTestOperation->m_bSeparateSpiUpdate == 1) {
    (void)TryToUpdateDriver(1, 5);
    updated = m_pMpTestOperation->TryToUpdateSpi() != 0 && updated;
  }
  return updated;
}

void CTestThread::OnUpdateDriverMsg(WPARAM wParam, LPARAM) {
  const auto hold = LockForHandler();
  (void)TryToUpdateDriver(static_cast<int>(wParam), 2);
}

bool CTestThread::PrepareLlfByFlashType() {
  if (m_pCurDevice->m_bLlfInfoValid) {
    if (!GetSblkInfoOrReport()) return false;
    // No folder or configuration of the package fits the drive's flash:
    // the package has nothing for it, unless the flash could not be told.
    if (!m_pMpTestOperation->UpdateLlfFwPakagePath() ||
        !UpdateConfigFWPath(CapacityInGiB(m_pCurDevice->m_capacity))) {
      ReportNothingForDrive();
      return false;
    }
    if (!m_pMpTestOperation->AutoGenConfig()) {
      ReportFailure(GetUiText(kUiTextConfigGenerateFail));
      return false;
    }
  }
  if (GetFwVersionFromFile().IsEmpty()) {
    ReportFailure(GetUiText(kUiTextNoPackageFwVersion));
    return false;
  }
  (void)NandFlashConfig::UpdateConfigValue(L"FW_SECTION", L"FW_version", m_strPackageFwVersion, 32);
  m_pMpTestOperation->LoadTestSettings(&NandFlashConfig::ConfigIni);
  return true;
}

bool CTestThread::PrepareLlfByPackage(bool resuming, bool* driveNeedsNothing) {
  if (resuming) {
    if (!m_pCurDevice->m_bLlfInfoValid) return true;
    // A resumed flow on a drive that reports its LLF information again (it
    // runs a system) cannot go on from the package alone, and the drive
    // needs nothing more of it.
    *driveNeedsNothing = true;
    ReportDriveNeedsNothing();
    return false;
  }
  if (GetFwVersionFromFile().IsEmpty()) {
    ReportFailure(GetUiText(kUiTextNoPackageFwVersion));
    return false;
  }
  if (!m_pMpTestOperation->CheckFwExist()) {
    ReportFailure(GetMessageText(kTextLoadFail));
    return false;
  }
  if (m_pCurDevice->m_bLlfInfoValid) {
    CheckDiskReady();
    if (!m_pMpTestOperation->LoadFlashId(0)) {
      ReportFailure(GetMessageText(kTextGetFlashIdFail));
      return false;
    }
    if (UpdateConfigFWPath(m_pMpTestOperation->GetFlashStructure(),
                           CapacityInGiB(m_pCurDevice->m_capacity))) {
      (void)SaveLlfInfoToRegistry();
    }
  }
  return true;
}

bool CTestThread::AssignSerialNumber() {
  if (m_pCurDevice->m_lbaCount > kOwnIdentityLbas) {
    m_pMpTestOperation->SetSerialNum(m_pCurDevice->m_szSerialNumber);
    m_pMpTestOperation->SetWorldWideName(
        CStringA(CGeneral::CStringToString(m_pCurDevice->m_strWwn).c_str()));
    return true;
  }
  // A number the range cannot give (past its end, or unreadable) would be
  // another drive's too: the drive gets no configuration.
  if (m_pMpTestOperation->GenSerialNum() == 0) {
    // The flow may end in a power cycle that never closes the program: the
    // configuration file keeps the next number from now on, so no later
    // stage, run or drive is given this one again.
    (void)MPTestOperation::SaveSerialNumToFile(NandFlashConfig::ConfigIni.Path());
    return true;
  }
  ReportFailure(GetUiText(kUiTextNoSerialNumber));
  return false;
}

bool CTestThread::WriteLlfConfiguration() {
  if (!AssignSerialNumber()) return false;
  if (m_pCurDevice->m_lbaCount > kOwnIdentityLbas) {
    int inherit = 1;
    const CString value = CGeneral::StringToCString(
        NandFlashConfig::ConfigIni.GetValue("TEST_PARAMETER", "MODEL_NAME_INHERIT", "1"));
    (void)NandFlashConfig::ParseDecimal(value, &inherit);
    if (inherit) {
      CString model(m_pCurDevice->m_szModelNumber);
      (void)NandFlashConfig::UpdateConfigValue(L"FW_SECTION", L"Model_Name", model.Trim(), 32);
    }
    (void)NandFlashConfig::UpdateConfigValue(L"FW_SECTION", L"FW_version", m_strPackageFwVersion,
                                             32);
  }
  CString configBin;
  if (!WriteConfigImage(&configBin)) return false;
  if (NandFlashConfig::ConfigReady == 0 && m_pMpTestOperation->m_bSblkInfoValid &&
      !m_pMpTestOperation->GenConfigFromSblk(configBin)) {
    ReportFailure(GetUiText(kUiTextConfigGenerateFail));
    return false;
  }
  return true;
}

bool CTestThread::WriteConfigImage(CString* path) {
  *path = NandFlashConfig::ConfigImagePath();
  if (NandFlashConfig::ConfigInfoToBin(*path)) return true;
  PostUiText(WM_SHOW_DEVICE_MESSAGE, 0, kUiTextConfigImageFail);
  return false;
}

void CTestThread::NoteLlfRequest(bool resuming) {
  const std::lock_guard hold(llfRequestsMutex_);
  llfRequestsResuming_.push_back(resuming);
}

bool CTestThread::TakeLlfRequestResuming() {
  const std::lock_guard hold(llfRequestsMutex_);
  if (llfRequestsResuming_.empty()) return m_pMainDlg != nullptr && m_pMainDlg->m_bPendingWork != 0;
  const bool resuming = llfRequestsResuming_.front();
  llfRequestsResuming_.erase(llfRequestsResuming_.begin());
  return resuming;
}

void CTestThread::OnLlfUpdate(WPARAM, LPARAM lParam) {
  const auto hold = LockForHandler();
  const bool resuming = TakeLlfRequestResuming();
  // What the request keeps is its drive's until the window has kept the
  // state its flow posts: a selection meanwhile changes nothing kept.
  if (m_pCurDevice != nullptr) m_keptWorkHold.Begin(MarkOf(*m_pCurDevice));
  LPARAM resumeState = lParam;
  KeptWorkTaken taken;
  if (!StartLlfFlow(resuming, &resumeState, &taken) && m_pMainDlg != nullptr) {
    EndRequestWithoutPass(resumeState, taken);
    // The run's pending work, resumed on its drive, did not go on: the
    // window counts it against the wait. A flow that went on and failed
    // counts nothing: its start went on.
    const KeptRecord kept = ReadKeptRecord();
    if (resuming && !taken.flowStarted && m_pCurDevice != nullptr && kept.Pending() &&
        kept.IsFor(ListingFor(*m_pCurDevice, this))) {
      ::PostMessageW(MainWindow(), WM_RESUME_NOT_STARTED, taken.driveNeedsNothing ? 1 : 0, 0);
    }
  }
  m_keptWorkHold.EndRequest();
}

void CTestThread::EndRequestWithoutPass(LPARAM resumeState, const KeptWorkTaken& taken) {
  // A request that does not pass puts the drive back on the driver it ran
  // under before. A fresh request, declined, failed, or with a flow that
  // failed, stops for no power cycle: an OTP padding flag its flash
  // detection set belongs to no later request. A resumed request leaves its
  // flow pending, and the flag with it, until the flow ends; so does
  // another drive's pending work that the request did not replace, which
  // comes back as it was where the request set it aside.
  m_pMainDlg->RestoreDriver();
  if (resumeState == static_cast<LPARAM>(DEVICE_STATE_IDLE) && m_pCurDevice != nullptr &&
      !ReadKeptRecord().PendsForAnother(ListingFor(*m_pCurDevice, this))) {
    WriteKeptOtpPadding(0, CString());
  }
  PutBackKeptWork(taken);
  DebugPrint(taken.flowStarted ? L"%s -> The flow ended without a pass\n"
                               : L"%s -> The request ended with no flow to resume\n",
             L"CTestThread::OnLlfUpdate");
}

bool CTestThread::ConfirmFlow() {
  const int question =
      m_pMainDlg->m_bHibernateEnabled ? kUiTextConfirmAutoRestart : kUiTextConfirmManualRestart;
  return ::MessageBoxW(MainWindow(), GetUiText(question).GetString(), L"",
                       MB_YESNO | MB_ICONSTOP) == IDYES;
}

bool CTestThread::TakeUpKeptWork(LPARAM* resumeState, KeptWorkTaken* taken) {
  const wchar_t* where = L"CTestThread::TakeUpKeptWork";
  const DriveListing listing = ListingFor(*m_pCurDevice, this);
  const DriveMark own = listing.marks[static_cast<size_t>(listing.self)];
  const KeptRecord kept = ReadKeptRecord();
  if (kept.PendsForAnother(listing)) {
    // The flow of this drive takes the place of another drive's pending
    // work only once the person confirms it, before anything reaches this
    // drive; declined, the pending work stays as it was. Confirmed, the
    // work is set aside for its drive, and comes back if this flow does not
    // start.
    if (!ConfirmFlow()) return false;
    taken->confirmed = true;
    taken->setAside = m_pMainDlg->SetAsideWorkAndItsTask(&own, where);
    if (!taken->setAside) {
      ReportFailure(m_pMainDlg->PendingDriveAbsentText());
      return false;
    }
  }
  const bool ownPending = kept.Pending() && !taken->setAside;
  if (!ownPending && !TakeUpSetAsideWork(listing, resumeState, taken)) return false;
  // The selection ran while the other drive's values were kept, which it
  // could not take for this drive's: with the drive's own work back, its
  // package and configuration are chosen anew from its own values.
  if (taken->setAside && taken->ownBroughtBack &&
      !SelectDevice(CurrentIndex(), m_pMainDlg->m_bLlfFolder, false)) {
    return false;
  }
  // A flow resumes only from the state kept for this drive.
  if (!ownPending && !taken->ownBroughtBack) *resumeState = DEVICE_STATE_IDLE;
  if (!ClaimKeptWork(listing, where)) {
    ReportFailure(m_pMainDlg->PendingDriveAbsentText());
    return false;
  }
  // What the selection could not keep while the other drive's work was
  // pending.
  if (taken->setAside && !taken->ownBroughtBack && m_pCurDevice->m_bLlfInfoValid) {
    (void)SaveLlfInfoToRegistry();
  }
  return true;
}

bool CTestThread::TakeUpSetAsideWork(const DriveListing& listing, LPARAM* resumeState,
                                     KeptWorkTaken* taken) {
  const wchar_t* where = L"CTestThread::TakeUpKeptWork";
  const DriveMark own = listing.marks[static_cast<size_t>(listing.self)];
  // Work set aside for this drive comes back as its pending work: the flow
  // resumes it. Work that names no drive comes back only on the drive the
  // person confirms it for, never on the drive whose flow set it aside.
  std::optional<SetAsideWork> work = SetAsideWorkFor(listing.marks, listing.self);
  bool nameless = false;
  if (!work) {
    work = NamelessSetAsideWorkFor(own);
    if (!work) return true;
    if (!taken->confirmed && !ConfirmFlow()) return false;
    taken->confirmed = true;
    nameless = true;
  }
  taken->ownBroughtBack = m_pMainDlg->BringBackWorkAndItsTask(*work, &own, where);
  if (!taken->ownBroughtBack) return true;
  if (nameless) MarkNamelessWorkFor(listing);
  *resumeState = static_cast<LPARAM>(work->record.state);
  return true;
}

void CTestThread::PutBackKeptWork(const KeptWorkTaken& taken) {
  if (!taken.setAside || taken.flowStarted) return;
  const wchar_t* where = L"CTestThread::PutBackKeptWork";
  const DriveMark own = MarkOf(*m_pCurDevice);
  if (taken.ownBroughtBack) {
    // This drive's own work, brought back for the flow, waits again.
    if (!m_pMainDlg->SetAsideWorkAndItsTask(&own, where)) return;
  } else {
    // What this request kept of its own goes with it.
    ForgetKeptWork(false);
  }
  (void)m_pMainDlg->BringBackWorkAndItsTask(*taken.setAside, &own, where);
}

bool CTestThread::StartLlfFlow(bool resuming, LPARAM* resumeState, KeptWorkTaken* taken) {
  if (m_pCurDevice == nullptr || m_pMainDlg == nullptr) {
    ReportFailure(GetUiText(kUiTextDeviceUnread));
    return false;
  }
  if (!TakeUpKeptWork(resumeState, taken)) return false;
  InitMpTestOperation();
  m_pMpTestOperation->SetSsdDevice(0, m_pCurDevice);
  if (!TryToUpdateDriver(1, 5)) {
    (void)::MessageBoxW(MainWindow(),
                        L"Install Driver Fail\r\nPlease confirm that no other app using the disk",
                        L"", MB_OK);
    ::PostMessageW(MainWindow(), WM_UPDATE_PROGRESS, 0, 0);
    return false;
  }
  ::PostMessageW(MainWindow(), WM_UPDATE_PROGRESS, 0, 0);
  // A resumed flow whose drive went through the stage's LLF before the
  // power went needs neither the package nor a configuration image.
  const bool pastLlf =
      resuming && m_pMpTestOperation->ResumesPastItsLlf(static_cast<int>(*resumeState));
  const bool prepared = pastLlf || (m_pMainDlg->m_bFwFound
                                        ? PrepareLlfByFlashType()
                                        : PrepareLlfByPackage(resuming, &taken->driveNeedsNothing));
  if (!prepared) return false;
  // Whichever way the package was chosen and whether or not the flow
  // resumes, it never formats the disk the program or the system runs from.
  if (!IsSafeToFormat()) {
    (void)::MessageBoxW(MainWindow(), GetUiText(kUiTextAppOnTargetDisk).GetString(), L"", MB_OK);
    return false;
  }
  if (!resuming && !taken->confirmed && !ConfirmFlow()) return false;
  if (!pastLlf && !WriteLlfConfiguration()) return false;
  // The pending work is taken up now; a later request asks again. Its
  // flow goes on: the starts it waited through count afresh.
  m_pMainDlg->NoteKeptWork(static_cast<DWORD>(*resumeState), true);
  if (*resumeState != static_cast<LPARAM>(DEVICE_STATE_IDLE)) RestartKeptWaitCounts();
  taken->flowStarted = true;
  return m_pMpTestOperation->StartOperationWithoutBridge(static_cast<int>(*resumeState)) != FALSE;
}
