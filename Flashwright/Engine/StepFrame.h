// The shape every device step shares: its title, the step begun, the drive's
// mode read, the drive opened (text 31 when it cannot be), the step's own
// work, then the step ended and the drive closed. The steps differ only in
// the options below (when the step begins, how the mode is read, the work
// before the open, who opens the drive, when the step ends); each option
// keeps a step's posts, texts and device calls in the order the controller
// lines' tools send them.
//
// A step ends (WM_STEP_END) only where its options say so: a step left
// unended lets the chain's next step post the progress, which is why the
// frame never ends a step on a guess.
#pragma once

#include <functional>
#include <optional>

#include <afxstr.h>

#include "DriveSession.h"

class MPTestOperation;
class QrxSSD;

// What the frame's `prepare` work decides.
enum class StepGo {
  On,          // go on to the open
  Stop,        // fail the step and leave it unended
  StopAndEnd,  // fail the step and end it
};

class StepRun;

struct StepFrame {
  // When the step begins (posts its progress).
  enum class Begin {
    First,  // before anything else
    // Just before its body: once the mode is read, `prepare` has gone on
    // and the drive is open (where the frame opens it); a step that stops
    // before its body never begins.
    BeforeBody,
    // First, and again just before its body (the QC1300 line's LLF init
    // behind a hub begins its step a second time once the drive is open).
    FirstAndBeforeBody,
    TitleOnly,  // never: the chain's next step posts
  };
  enum class Mode {
    None,
    IntoMember,  // the drive's mode into m_bEaMode (text 33 when unread)
    ForBody,     // the drive's mode for the body only (StepRun::Ea)
    // The ROM reset: text 33 when unread; a drive already in its ROM code
    // passes with text 81 and the step ends before the open; else the body
    // resets it.
    RomReset,
  };
  // When the step ends, once its body has run. Unless Never, a drive whose
  // mode cannot be read, one already in its ROM code and `prepare` saying
  // StopAndEnd end it at once. A drive that cannot be opened (text 31: the
  // frame's open, the body's or a helper's) leaves it unended, unless the
  // value says "EvenUnopened".
  enum class End {
    BeforeClose,  // the step ends, then the drive closes
    AfterClose,   // the drive closes, then the step ends
    // As BeforeClose and AfterClose, and a drive that cannot be opened
    // ends the step too.
    BeforeCloseEvenUnopened,
    AfterCloseEvenUnopened,
    Never,  // the step stays open: the chain's next step posts
  };
  // Who opens the drive for the step's work.
  enum class Opener {
    Frame,    // the frame, once the mode is read and `prepare` went on
    Body,     // the body, on the step's session (StepRun::Open), as often as it needs
    Helpers,  // the body's helpers, each on a session of its own; the frame opens none
  };
  Begin begin = Begin::First;
  Mode mode = Mode::None;
  // The work after the mode read, before the frame opens the drive (or,
  // where the frame opens none, before the body); it sees no drive open.
  std::function<StepGo(StepRun&)> prepare = nullptr;
  Opener opener = Opener::Frame;
  End end = End::BeforeClose;

  // Whether a drive that cannot be opened ends the step.
  [[nodiscard]] bool UnopenedEnds() const {
    return end == End::BeforeCloseEvenUnopened || end == End::AfterCloseEvenUnopened;
  }
  // Whether the drive closes before the step ends.
  [[nodiscard]] bool ClosesBeforeEnd() const {
    return end == End::AfterClose || end == End::AfterCloseEvenUnopened;
  }

  // A step whose helpers open the drive, each on a session of its own: the
  // frame opens none, and a helper's open failure is the helper's to report.
  static StepFrame HelpersOpen() { return {.opener = Opener::Helpers}; }
};

// What a step's body and its `prepare` work are given.
class StepRun {
 public:
  StepRun(MPTestOperation& operation, QrxSSD* drive, CString title, bool openFailureEnds);

  [[nodiscard]] const CString& Title() const { return title_; }
  // The drive's mode as read for the body (Mode::ForBody, Mode::RomReset).
  [[nodiscard]] int Ea() const { return ea_; }
  // Opens the step's session (closing one that is open): text 31 when the
  // drive cannot be opened, and the step ends or stays unended as the
  // frame says.
  bool Open();
  // A helper that opens the drive itself could not open it: text 31, as Open.
  void NotOpened();
  // As NotOpened, for a helper that has given text 31 itself.
  void NotOpenedReported();
  // Ends the step's session early (a pause with the drive closed).
  void Close();
  [[nodiscard]] bool IsOpen() const { return session_.has_value() && session_->IsOpen(); }

 private:
  friend class MPTestOperation;
  MPTestOperation& operation_;
  QrxSSD* drive_;
  CString title_;
  bool openFailureEnds_;
  int ea_ = 0;
  bool leftUnended_ = false;
  std::optional<DriveSession> session_;
};
