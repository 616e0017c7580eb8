// One session of a step with the drive: the facade's open when the session
// begins and its close when the session ends, whichever way the step leaves.
// A step that ends its session early (to pause with the drive closed) calls
// Close; the destructor then closes nothing more.
#pragma once

#include "QrxSSD.h"

class DriveSession {
 public:
  explicit DriveSession(QrxSSD* drive)
      : drive_(drive), open_(drive != nullptr && drive->DeviceOpen() != 0) {}
  ~DriveSession() { Close(); }
  DriveSession(const DriveSession&) = delete;
  DriveSession& operator=(const DriveSession&) = delete;

  [[nodiscard]] bool IsOpen() const { return open_; }
  void Close() {
    if (open_) (void)drive_->DeviceClose();
    open_ = false;
  }

 private:
  QrxSSD* drive_;
  bool open_;
};
