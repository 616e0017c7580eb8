// A request's hold on the work the program keeps. A flow or an update keeps
// its drive's work: its state, written by the window once the request posts
// it, goes with the mark the request claimed. From the start of the
// request until the window has kept the states it posted (or the request
// ended without one), the kept work is that drive's alone: a selection of
// another drive meanwhile (the person's, or one queued before) claims
// nothing and brings no set-aside work back, so the state never lands under
// another drive's mark or values.
//
// The worker owns the hold and starts and ends it around its request. Every
// device state for the window is posted through the hold, which notes whose
// it is (the running request's, or the window's and the worker's own waits);
// the window notes each state it has kept, in the order they were posted, so
// that only the request's own states keep it held. The window's own moves of
// kept work run through the hold too: checked and made as one step, with no
// request beginning between. Any thread may ask whose it is.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "DriveMark.h"

class KeptWorkHold {
 public:
  // The request for `drive` starts (worker thread).
  void Begin(const DriveMark& drive);
  // Posts a device state for the window to keep (`post` posts it): the
  // running request's when `ofRequest` and a request runs.
  void PostState(bool ofRequest, const std::function<void()>& post);
  // The request's handler ends (worker thread): the hold ends with it
  // unless a state it posted waits for the window.
  void EndRequest();
  // The window kept the oldest device state posted (UI thread).
  void NoteStateKept();
  // The drive whose request holds the kept work; nothing while none does.
  [[nodiscard]] std::optional<DriveMark> Holder() const;
  // Runs `move` unless a request holds the kept work, no request beginning
  // until it returns; false (nothing run) while one holds it. `move` must
  // not ask the hold anything.
  [[nodiscard]] bool UnlessHeld(const std::function<void()>& move);

 private:
  void EndWhenDone();

  mutable std::mutex mutex_;
  std::optional<DriveMark> drive_;
  bool requestRuns_ = false;
  unsigned request_ = 0;  // the running or last request's number, from 1
  // The request each posted state the window has not kept yet is of, in
  // the order posted; 0 for a state no request posted.
  std::vector<unsigned> posted_;
};
