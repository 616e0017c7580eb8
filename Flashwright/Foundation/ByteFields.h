// A little-endian field of a byte block (a system block, a record the
// drive returned) read as its type, whatever the block's alignment.
#pragma once

#include <cstring>

#include <windows.h>

template <class T>
[[nodiscard]] T FieldAt(const BYTE* block, int offset) {
  T value{};
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}
