// The update step (see UpdateStep.h).
#include "UpdateStep.h"

#include <cwchar>

#include "MPTestOperation.h"
#include "MessageText.h"
#include "StepTextIds.h"

// Clears the message before StepBegin, then opens inside the begun step, so a failed open reports
// device operation fail under the update title; End must still be called.
UpdateStep::UpdateStep(MPTestOperation& operation, const std::function<bool()>& open)
    : operation_(operation) {
  std::wmemset(operation_.m_szMessage, 0, kMessageChars);
  operation_.StepBegin(GetMessageText(kTextUpdateTitle));
  opened_ = open();
  if (!opened_) operation_.ReportDeviceOperationFail();
}

void UpdateStep::End() { operation_.StepEnd(); }

void UpdateStep::PostUnended(UINT message, BOOL withText) {
  operation_.PostResult(message, withText);
}
