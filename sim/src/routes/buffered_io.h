// A METHOD_BUFFERED request as a driver sees it: one system buffer as large as
// the larger of the caller's two buffers, holding a copy of the input; the
// driver answers in place, and on success the I/O manager copies the
// answer's byte count back to the caller's output buffer. On failure nothing
// is copied back, as on Windows.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

#include "sim/endpoint.h"
#include "win/types.h"

namespace sim::routes {

class BufferedIo {
 public:
  explicit BufferedIo(const IoRequest& request);

  [[nodiscard]] DWORD InSize() const { return inSize_; }
  [[nodiscard]] DWORD OutSize() const { return outSize_; }
  [[nodiscard]] DWORD Size() const { return static_cast<DWORD>(size_); }
  [[nodiscard]] std::span<BYTE> Bytes() { return {buffer_.get(), size_}; }
  // The bytes [offset, offset + length) of the system buffer, or an empty
  // optional when they do not lie inside it.
  [[nodiscard]] std::optional<std::span<BYTE>> Range(ULONGLONG offset, ULONGLONG length);

  // A record at an offset of the system buffer; nullopt when it does not fit.
  template <typename T>
  [[nodiscard]] std::optional<T> Read(DWORD offset = 0) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (static_cast<ULONGLONG>(offset) + sizeof(T) > size_) return std::nullopt;
    T value;
    std::memcpy(&value, buffer_.get() + offset, sizeof(T));
    return value;
  }
  template <typename T>
  bool Write(const T& value, DWORD offset = 0) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (static_cast<ULONGLONG>(offset) + sizeof(T) > size_) return false;
    std::memcpy(buffer_.get() + offset, &value, sizeof(T));
    return true;
  }

  // `decoded`: the route's form for the trace, from a JSON writer of the
  // simulator or a JSON literal (the trace takes it without a check).
  // Success: copies `information` bytes (at most the output size) back.
  [[nodiscard]] IoResult Complete(DWORD information, std::string decoded = {});
  // Failure: nothing reaches the caller's buffer.
  [[nodiscard]] static IoResult Fail(DWORD error, std::string decoded = {});
  // A warning status such as STATUS_BUFFER_OVERFLOW: the call fails with
  // `error`, yet `information` bytes are copied back.
  [[nodiscard]] IoResult FailWithData(DWORD error, DWORD information, std::string decoded = {});

 private:
  // Filled by one copy of the input; only what lies beyond the input is
  // zeroed.
  std::unique_ptr<BYTE[]> buffer_;
  std::size_t size_ = 0;
  void* out_ = nullptr;
  DWORD inSize_ = 0;
  DWORD outSize_ = 0;
};

}  // namespace sim::routes
