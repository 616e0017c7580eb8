/*
 * Keeps the Windows handle and the cached decisions in a private part owned through a unique
 * pointer. Copying or assigning copies the whole part, raw handle value included, so two objects
 * can hold one handle; close on one marks only that object's part invalid.
 */
#include "dhandle.h"

dHandle::dHandle() : p_(std::make_unique<dHandle_p>()) {}

dHandle::dHandle(const dHandle& other) : p_(std::make_unique<dHandle_p>(*other.p_)) {}

// Every cached decision goes with the handle: they belong to its bridge.
dHandle& dHandle::operator=(const dHandle& other) {
  if (this != &other) *p_ = *other.p_;
  return *this;
}

dHandle::~dHandle() = default;

int dHandle::open(const std::string& path) { return open(path.c_str()); }

int dHandle::open(const char* path) {
  // A null path is compared as the empty string, which is a fresh object's path, so it keeps
  // whatever decisions are cached.
  const std::string opened = path != nullptr ? path : "";
  if (opened != p_->path) {
    p_->padding_checked = 0;
    p_->needs_len_padding = 0;
    p_->misc_reg_base = 0;
    p_->path = opened;
  }
  p_->handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  return is_invalid() ? static_cast<int>(GetLastError()) : 0;
}

int close_handle(dHandle_p& handle) {
  if (handle.handle == nullptr || handle.handle == INVALID_HANDLE_VALUE) return -1;
  if (!CloseHandle(handle.handle)) return -1;
  // Marking the part invalid makes a second close return -1 rather than passing the old value to
  // CloseHandle again.
  handle.handle = INVALID_HANDLE_VALUE;
  return 0;
}

int dHandle::close() { return close_handle(*p_); }

bool dHandle::is_invalid() const {
  return p_->handle == nullptr || p_->handle == INVALID_HANDLE_VALUE;
}
