// Bridge identification and information: supported revisions, the chip, the
// boot image, the firmware version and build date, link speed, device name
// and the tracking identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dhandle.h"
#include "ic_series.h"

class SptiUsb_p;

class SptiUsb {
 public:
  SptiUsb();
  SptiUsb(const SptiUsb& other);
  SptiUsb& operator=(const SptiUsb& other);
  virtual ~SptiUsb();

  [[nodiscard]] int fw_write_unlock(const dHandle& handle);
  // INQUIRY succeeds and its product revision is "1.00", "1.01", "2.00" or "2.01".
  [[nodiscard]] bool is_supported_bridge(const dHandle& handle);
  [[nodiscard]] bool check_icseries(const dHandle& handle);
  [[nodiscard]] bool check_icseries(const dHandle& handle, ICSeries& series);
  // "Rom", "Flash", "Golden" (or "Unknown").
  [[nodiscard]] int get_boot_str(const dHandle& handle, std::string& text);
  // Version "major.minor.build" and build date "YYYY.MM.DD" from the
  // firmware signature record; either output may be null.
  [[nodiscard]] int get_fwver_str(const dHandle& handle, std::string* version,
                                  std::string* buildDate);
  [[nodiscard]] int get_lnkspeed_str(const dHandle& handle, std::string* text);
  // INQUIRY vendor and product: "vendor product".
  [[nodiscard]] int get_device_str(const dHandle& handle, std::string& text);
  // Keeps an existing tracking identifier; writes a fresh one when it is 0.
  [[nodiscard]] int write_trackID_autogen(const dHandle& handle, uint32_t& trackId);

 private:
  std::unique_ptr<SptiUsb_p> p_;
};
