/*
 * Builds one system buffer for a buffered device request, lets a route read and write records in
 * it, and turns the route's result into an IoResult. On success, Complete copies the answer back
 * to the caller's output buffer, capped at its size. FailWithData does the same while still
 * reporting failure; Fail copies nothing.
 */
#include "buffered_io.h"

namespace sim::routes {

// size_ comes from both declared sizes even when a pointer is null. Only inSize_ and outSize_ drop
// to zero for a missing buffer.
BufferedIo::BufferedIo(const IoRequest& request)
    : size_(std::max(request.inSize, request.outSize)),
      out_(request.out),
      inSize_(request.in != nullptr ? request.inSize : 0),
      outSize_(request.out != nullptr ? request.outSize : 0) {
  // At least one byte is allocated, so buffer_ is never null, even for a request with no buffers.
  buffer_ = std::make_unique_for_overwrite<BYTE[]>(std::max<std::size_t>(size_, 1));
  if (inSize_ != 0) std::memcpy(buffer_.get(), request.in, inSize_);
  // Only the bytes beyond the copied input are zeroed; with no input the whole buffer is zeroed.
  std::memset(buffer_.get() + inSize_, 0, size_ - inSize_);
}

std::optional<std::span<BYTE>> BufferedIo::Range(ULONGLONG offset, ULONGLONG length) {
  // The test is written as length > size_ - offset so that offset + length cannot overflow. For
  // example, offset 8 and length 0 on an 8-byte buffer gives an empty span.
  if (offset > size_ || length > size_ - offset) return std::nullopt;
  return Bytes().subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
}

IoResult BufferedIo::Complete(DWORD information, std::string decoded) {
  // A route may report more than the caller can take; for example, information 512 with a 100-byte
  // output copies 100 bytes and reports 100.
  const DWORD copied = std::min(information, outSize_);
  if (copied != 0) std::memcpy(out_, buffer_.get(), copied);
  IoResult result;
  result.ok = TRUE;
  result.bytesReturned = copied;
  result.decoded = std::move(decoded);
  result.decodedIsJson = true;
  return result;
}

IoResult BufferedIo::Fail(DWORD error, std::string decoded) {
  IoResult result;
  result.ok = FALSE;
  result.error = error;
  result.decoded = std::move(decoded);
  result.decodedIsJson = true;
  return result;
}

// Copies data back as Complete would, then marks the result as failed with the given error.
IoResult BufferedIo::FailWithData(DWORD error, DWORD information, std::string decoded) {
  IoResult result = Complete(information, std::move(decoded));
  result.ok = FALSE;
  result.error = error;
  return result;
}

}  // namespace sim::routes
