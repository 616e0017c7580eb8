// Small builders for endpoint answers: success with a byte count, failure
// with a Windows error, and fixed records copied into the caller's output
// within its size.
#pragma once

#include <algorithm>
#include <cstring>

#include "sim/endpoint.h"
#include "winerror.h"

namespace sim::storage {

[[nodiscard]] inline IoResult Succeed(DWORD bytes) {
  IoResult result;
  result.ok = TRUE;
  result.bytesReturned = bytes;
  return result;
}

[[nodiscard]] inline IoResult Fail(DWORD error) {
  IoResult result;
  result.error = error;
  return result;
}

// A fixed output record: the whole record or ERROR_INSUFFICIENT_BUFFER.
template <class Record>
[[nodiscard]] IoResult AnswerRecord(const IoRequest& request, const Record& record) {
  if (request.out == nullptr || request.outSize < sizeof(Record)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(request.out, &record, sizeof(Record));
  return Succeed(sizeof(Record));
}

// A fixed input record, or nullptr when the input is too short.
template <class Record>
[[nodiscard]] const Record* InputRecord(const IoRequest& request, Record& copy) {
  if (request.in == nullptr || request.inSize < sizeof(Record)) return nullptr;
  std::memcpy(&copy, request.in, sizeof(Record));
  return &copy;
}

// Copies as much of `bytes` as fits the output; returns the count copied.
[[nodiscard]] inline DWORD CopyOut(const IoRequest& request, const void* bytes, DWORD size) {
  const DWORD count = request.out == nullptr ? 0 : std::min(size, request.outSize);
  if (count > 0) std::memcpy(request.out, bytes, count);
  return count;
}

}  // namespace sim::storage
