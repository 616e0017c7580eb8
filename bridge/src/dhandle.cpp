#include "dhandle.h"

dHandle::dHandle() : p_(std::make_unique<dHandle_p>()) {}

dHandle::dHandle(const dHandle& other) : p_(std::make_unique<dHandle_p>(*other.p_)) {}

dHandle& dHandle::operator=(const dHandle& other) {
  if (this != &other) {
    p_->handle = other.p_->handle;
    p_->padding_checked = other.p_->padding_checked;
    p_->needs_len_padding = other.p_->needs_len_padding;
  }
  return *this;
}

dHandle::~dHandle() = default;

int dHandle::open(const std::string& path) { return open(path.c_str()); }

int dHandle::open(const char* path) {
  p_->handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  return is_invalid() ? static_cast<int>(GetLastError()) : 0;
}

int close_handle(dHandle_p& handle) {
  if (handle.handle == nullptr || handle.handle == INVALID_HANDLE_VALUE) return -1;
  if (!CloseHandle(handle.handle)) return -1;
  handle.handle = INVALID_HANDLE_VALUE;
  return 0;
}

int dHandle::close() { return close_handle(*p_); }

bool dHandle::is_invalid() const {
  return p_->handle == nullptr || p_->handle == INVALID_HANDLE_VALUE;
}
