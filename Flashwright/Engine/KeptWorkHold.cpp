#include "KeptWorkHold.h"

#include <algorithm>

void KeptWorkHold::Begin(const DriveMark& drive) {
  const std::lock_guard lock(mutex_);
  drive_ = drive;
  requestRuns_ = true;
  // States an earlier request posted are that request's: they keep no
  // hold of this one.
  ++request_;
}

void KeptWorkHold::PostState(bool ofRequest, const std::function<void()>& post) {
  // Noted and posted in one step, so the notes keep the order in which the
  // window takes the states.
  const std::lock_guard lock(mutex_);
  posted_.push_back(ofRequest && requestRuns_ ? request_ : 0u);
  post();
}

void KeptWorkHold::EndRequest() {
  const std::lock_guard lock(mutex_);
  requestRuns_ = false;
  EndWhenDone();
}

void KeptWorkHold::NoteStateKept() {
  const std::lock_guard lock(mutex_);
  if (!posted_.empty()) posted_.erase(posted_.begin());
  EndWhenDone();
}

std::optional<DriveMark> KeptWorkHold::Holder() const {
  const std::lock_guard lock(mutex_);
  return drive_;
}

bool KeptWorkHold::UnlessHeld(const std::function<void()>& move) {
  const std::lock_guard lock(mutex_);
  if (drive_) return false;
  move();
  return true;
}

void KeptWorkHold::EndWhenDone() {
  if (requestRuns_) return;
  const bool waits = std::find(posted_.begin(), posted_.end(), request_) != posted_.end();
  if (!waits) drive_.reset();
}
