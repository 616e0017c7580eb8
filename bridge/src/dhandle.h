// The bridge library's device handle: the Windows handle of the USB disk the
// bridge presents, plus the per-handle decisions the library caches (short
// data-out padding, the base of the bridge's miscellaneous registers). The
// cached decisions belong to the bridge: they survive close() and a later
// open() of the same path, and are made again when the object is opened on
// another path (another bridge, perhaps of another revision).
// Destroying a dHandle does not close the Windows handle: closing is explicit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class dHandle_p {
 public:
  virtual ~dHandle_p() = default;

  HANDLE handle = INVALID_HANDLE_VALUE;
  BYTE padding_checked = 0;    // 1 once the padding decision is made for this handle
  BYTE needs_len_padding = 0;  // 1: data-out transfers of 1..15 bytes are announced as 16
  uint32_t misc_reg_base = 0;  // 0 until first found from the INQUIRY revision
  std::string path;            // what the decisions above were made for
};

class dHandle {
 public:
  dHandle();
  // Both objects then hold the same Windows handle value.
  dHandle(const dHandle& other);
  // Takes over the handle and every decision cached for its bridge.
  dHandle& operator=(const dHandle& other);
  virtual ~dHandle();

  // CreateFileA for reading and writing, shared, OPEN_EXISTING. The result is
  // kept whatever it is; 0 when valid, else GetLastError().
  int open(const std::string& path);
  int open(const char* path);
  // -1 when nothing is open or CloseHandle fails (the value is then kept).
  int close();
  [[nodiscard]] bool is_invalid() const;

  // The private part, for the library's senders and caches.
  [[nodiscard]] dHandle_p& impl() const { return *p_; }

 private:
  std::unique_ptr<dHandle_p> p_;
};

// Closes the handle held by a private part (dHandle::close; the restart
// closes the bridge's handle through it).
int close_handle(dHandle_p& handle);
