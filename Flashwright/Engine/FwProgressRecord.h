// The progress record that opens every LLF response of the maker's
// controllers: state, percent and a 16-bit error code, little-endian.
#pragma once

#include <windows.h>

struct FwProgressRecord {
  BYTE state;    // 0 when the command has finished
  BYTE percent;  // 0-100
  WORD errorCode;
};

[[nodiscard]] inline FwProgressRecord RecordOf(const BYTE* response) {
  return {response[0], response[1], static_cast<WORD>(response[2] | (response[3] << 8))};
}
