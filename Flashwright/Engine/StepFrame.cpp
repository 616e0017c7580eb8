// The step frame: one order for every device step (see StepFrame.h).
#include "StepFrame.h"

#include <utility>

#include "MPTestOperation.h"
#include "MessageText.h"
#include "StepTextIds.h"

// The operation is held by reference and the drive pointer as given, and no session exists until
// Open runs, so IsOpen is false at first; RunStep passes frame.UnopenedEnds() as openFailureEnds.
StepRun::StepRun(MPTestOperation& operation, QrxSSD* drive, CString title, bool openFailureEnds)
    : operation_(operation),
      drive_(drive),
      title_(std::move(title)),
      openFailureEnds_(openFailureEnds) {}

bool StepRun::Open() {
  // reset destroys any earlier session before emplace builds the new one on drive_, so the step
  // never holds two sessions at once.
  session_.reset();
  session_.emplace(drive_);
  if (session_->IsOpen()) return true;
  // A failed open keeps the unopened session in session_, posts text 31 with the step title, and
  // sets the unended flag through NotOpenedReported.
  NotOpened();
  return false;
}

void StepRun::NotOpened() {
  operation_.SetDeviceInfo(GetMessageText(kTextOpenFail), title_.GetString());
  NotOpenedReported();
}

// The flag becomes true only when the frame does not end unopened steps; RunStep then returns the
// body's result without ending the step or closing the drive.
void StepRun::NotOpenedReported() { leftUnended_ = !openFailureEnds_; }

void StepRun::Close() {
  // With no session yet, Close does nothing.
  if (session_) session_->Close();
}

BOOL MPTestOperation::RunStep(int step, const StepFrame& frame,
                              const std::function<BOOL(StepRun&)>& body) {
  return RunStep(StepTitle(step), frame, body);
}

BOOL MPTestOperation::RunStep(const CString& title, const StepFrame& frame,
                              const std::function<BOOL(StepRun&)>& body) {
  using Begin = StepFrame::Begin;
  using Mode = StepFrame::Mode;
  StepRun run(*this, m_pSsd, title, frame.UnopenedEnds());
  const auto end = [&] {
    if (frame.end != StepFrame::End::Never) StepEnd();
  };
  if (frame.begin == Begin::First || frame.begin == Begin::FirstAndBeforeBody) StepBegin(title);
  if (frame.mode != Mode::None) {
    int* into = frame.mode == Mode::IntoMember ? &m_bEaMode : &run.ea_;
    if (!IsRunInEaMode(into)) {
      SetDeviceInfo(GetMessageText(kTextGetDeviceModeFail), title.GetString());
      end();
      return 0;
    }
    if (frame.mode == Mode::RomReset && !run.ea_) {
      SetDeviceInfo(GetMessageText(kTextAlreadyRomMode), title.GetString());
      end();
      return 1;
    }
  }
  if (frame.prepare) {
    const StepGo go = frame.prepare(run);
    if (go == StepGo::StopAndEnd) end();
    if (go != StepGo::On) return 0;
  }
  if (frame.opener == StepFrame::Opener::Frame && !run.Open()) {
    if (frame.UnopenedEnds()) end();
    return 0;
  }
  if (frame.begin == Begin::BeforeBody || frame.begin == Begin::FirstAndBeforeBody)
    StepBegin(title);
  const BOOL result = body(run);
  if (run.leftUnended_) return result;
  if (frame.ClosesBeforeEnd()) {
    run.Close();
    end();
  } else {
    end();
    run.Close();
  }
  return result;
}
