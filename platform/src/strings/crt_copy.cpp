// The CRT's bounded copies. Errors never abort: a missing destination gives
// EINVAL and touches nothing; a missing source or a destination too small
// leaves an empty string and gives EINVAL or ERANGE.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "win/strings.h"

namespace {

// Scans at most limit characters, so an unterminated text is never read past limit; returns limit
// when no NUL is found within it.
template <typename CharT>
size_t LengthWithin(const CharT* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// Copies at most count characters of source to destination + offset.
template <typename CharT>
errno_t CopyAt(CharT* destination, size_t size, size_t offset, const CharT* source, size_t count) {
  const size_t length = LengthWithin(source, count);
  // length < room guarantees a slot for the terminator. Example: with size 5 and offset 0, "abcd"
  // (4) fits but "abcde" (5) does not.
  const size_t room = size - offset;  // > 0: offset always leaves the terminator's place
  if (length < room) {
    std::copy_n(source, length, destination + offset);
    destination[offset + length] = 0;
    return 0;
  }
  // Only _TRUNCATE keeps a cut copy: room - 1 characters, then the terminator in the last slot.
  if (count == _TRUNCATE) {
    std::copy_n(source, room - 1, destination + offset);
    destination[size - 1] = 0;
    return STRUNCATE;
  }
  // Clears from index 0, not from offset, so a failed append also empties the text that was
  // already there.
  destination[0] = 0;
  return ERANGE;
}

template <typename CharT>
errno_t CopyString(CharT* destination, size_t size, const CharT* source, size_t count) {
  // With no usable buffer nothing is written, not even a terminator.
  if (destination == nullptr || size == 0) return EINVAL;
  if (source == nullptr) {
    destination[0] = 0;
    return EINVAL;
  }
  return CopyAt(destination, size, 0, source, count);
}

template <typename CharT>
errno_t AppendString(CharT* destination, size_t size, const CharT* source) {
  if (destination == nullptr || size == 0) return EINVAL;
  if (source == nullptr) {
    destination[0] = 0;
    return EINVAL;
  }
  // Gives the append position; afterwards existing < size, which is what keeps room above zero in
  // CopyAt.
  const size_t existing = LengthWithin(destination, size);
  if (existing == size) {  // the destination is not terminated
    destination[0] = 0;
    return EINVAL;
  }
  // SIZE_MAX - 1 bounds nothing in practice and is not _TRUNCATE, so a source too long for the
  // space left ends in ERANGE rather than a cut copy.
  return CopyAt(destination, size, existing, source, SIZE_MAX - 1);
}

}  // namespace

errno_t wcscpy_s(wchar_t* destination, size_t size, const wchar_t* source) {
  return CopyString(destination, size, source, SIZE_MAX - 1);
}

errno_t wcsncpy_s(wchar_t* destination, size_t size, const wchar_t* source, size_t count) {
  // The length is bounded by count, so the source needs no terminator within count characters:
  // copying "abcdef" with count 3 into size 5 gives "abc".
  return CopyString(destination, size, source, count);
}

errno_t wcscat_s(wchar_t* destination, size_t size, const wchar_t* source) {
  return AppendString(destination, size, source);
}

errno_t strcpy_s(char* destination, size_t size, const char* source) {
  return CopyString(destination, size, source, SIZE_MAX - 1);
}

errno_t strncpy_s(char* destination, size_t size, const char* source, size_t count) {
  return CopyString(destination, size, source, count);
}

errno_t strcat_s(char* destination, size_t size, const char* source) {
  return AppendString(destination, size, source);
}

errno_t memcpy_s(void* destination, size_t size, const void* source, size_t count) {
  if (count == 0) return 0;
  if (destination == nullptr) return EINVAL;
  // Both errors clear all size bytes of the destination; a zero count returns before any check,
  // even with null pointers.
  if (source == nullptr || size < count) {
    std::memset(destination, 0, size);
    return source == nullptr ? EINVAL : ERANGE;
  }
  std::memcpy(destination, source, count);
  return 0;
}

errno_t memmove_s(void* destination, size_t size, const void* source, size_t count) {
  if (count == 0) return 0;
  if (destination == nullptr || source == nullptr) return EINVAL;
  // Unlike memcpy_s, a failure here leaves the destination untouched; memmove permits overlapping
  // ranges.
  if (size < count) return ERANGE;
  std::memmove(destination, source, count);
  return 0;
}
