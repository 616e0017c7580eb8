#include "KeptWorkHold.h"

void KeptWorkHold::Begin(const DriveMark& drive) {
  const std::lock_guard lock(mutex_);
  drive_ = drive;
  requestRuns_ = true;
}

void KeptWorkHold::NoteStatePosted() {
  const std::lock_guard lock(mutex_);
  if (requestRuns_) ++statesPosted_;
}

void KeptWorkHold::EndRequest() {
  const std::lock_guard lock(mutex_);
  requestRuns_ = false;
  EndWhenDone();
}

void KeptWorkHold::NoteStateKept() {
  const std::lock_guard lock(mutex_);
  if (statesPosted_ > 0) --statesPosted_;
  EndWhenDone();
}

std::optional<DriveMark> KeptWorkHold::Holder() const {
  const std::lock_guard lock(mutex_);
  return drive_;
}

void KeptWorkHold::EndWhenDone() {
  if (!requestRuns_ && statesPosted_ == 0) drive_.reset();
}
