// MPTestOperationQC1600Sata: the frame its settings steps (and the QC1800's
// tag and OTP steps) share, from the step's title to its end.
#include "DriveSession.h"
#include "MessageText.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "StepTextIds.h"
#include "define.h"

BOOL MPTestOperationQC1600Sata::RunSettingsStep(
    int step, const SettingsStepFrame& frame,
    const std::function<BOOL(const CString& title)>& body) {
  const CString title = StepTitle(step);
  if (!frame.beginsAfterOpen) StepBegin(title);
  if (frame.readsEaMode && !IsRunInEaMode(&m_bEaMode)) {
    SetDeviceInfo(GetMessageText(kTextGetDeviceModeFail), title.GetString());
    StepEnd();
    return 0;
  }
  if (frame.beforeOpen) frame.beforeOpen();
  DriveSession session(m_pSsd);
  // A drive that cannot be opened leaves the step unended, as the line's
  // tools do.
  if (!session.IsOpen()) {
    SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
    return 0;
  }
  if (frame.beginsAfterOpen) StepBegin(title);
  const BOOL result = body(title);
  session.Close();
  StepEnd();
  return result;
}
