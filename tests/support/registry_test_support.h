// Small helpers of the registry tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "test_machine.h"
#include "win/types.h"

namespace registry_test {

using test_support::TempFolder;

inline std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  for (int value : values) bytes.push_back(static_cast<BYTE>(value));
  return bytes;
}

}  // namespace registry_test
