// The update step: the one step besides the frame's (StepFrame.h) that
// begins and ends itself. A firmware update (UpdateFirmware,
// UpdateWithEndCall, a line's own update) keeps this order:
//
//   the message cleared and the step begun on the update title;
//   the drive opened the update's own way ("device operation fail" when it
//     cannot be, and nothing sent);
//   the image in pieces and its activation, the drive closed;
//   the step ended (WM_STEP_END), then the result posted.
//
// Only the update step's own object ends it, so no other step can be ended
// from a family's code. The QC1200 line's update of a drive with DRAM is
// the one quirk: a drive that stays busy, or an image that no attempt got
// activated, posts its result as the SPI update's and leaves the step
// unended (PostUnended says so where it happens).
#pragma once

#include <functional>

#include <afxwin.h>

class MPTestOperation;

class UpdateStep {
 public:
  // Begins the step and opens the drive with `open`.
  UpdateStep(MPTestOperation& operation, const std::function<bool()>& open);
  UpdateStep(const UpdateStep&) = delete;
  UpdateStep& operator=(const UpdateStep&) = delete;

  // Whether `open` opened the drive.
  [[nodiscard]] bool Opened() const { return opened_; }
  // Ends the step; the update posts its result after.
  void End();
  // Posts `message` with the result text (PostResult) and leaves the step
  // unended.
  void PostUnended(UINT message, BOOL withText);

 private:
  MPTestOperation& operation_;
  bool opened_;
};
