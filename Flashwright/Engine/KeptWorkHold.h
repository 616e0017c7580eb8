// A request's hold on the work the program keeps. A flow or an update keeps
// its drive's work: its state, written by the window once the request posts
// it, goes with the mark the request claimed. From the start of the
// request until the window has kept the state it posted (or the request
// ended without one), the kept work is that drive's alone: a selection of
// another drive meanwhile (the person's, or one queued before) claims
// nothing and brings no set-aside work back, so the state never lands under
// another drive's mark or values.
//
// The worker owns the hold and starts and ends it around its request; the
// engine notes each state it posts; the window notes each posted state it
// has kept. Any thread may ask whose it is.
#pragma once

#include <mutex>
#include <optional>

#include "DriveMark.h"

class KeptWorkHold {
 public:
  // The request for `drive` starts (worker thread).
  void Begin(const DriveMark& drive);
  // The request posts a device state for the window to keep (before the
  // post).
  void NoteStatePosted();
  // The request's handler ends (worker thread): the hold ends with it
  // unless a state it posted waits for the window.
  void EndRequest();
  // The window kept a device state (UI thread).
  void NoteStateKept();
  // The drive whose request holds the kept work; nothing while none does.
  [[nodiscard]] std::optional<DriveMark> Holder() const;

 private:
  void EndWhenDone();

  mutable std::mutex mutex_;
  std::optional<DriveMark> drive_;
  bool requestRuns_ = false;
  int statesPosted_ = 0;  // posted and not yet kept by the window
};
