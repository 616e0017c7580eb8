// The NAND chips of a drive model's "nand" description, by their place: a
// chip of the model's own part, and a 16-bit-wide chip of another part.
#pragma once

#include <nlohmann/json.hpp>

namespace test_support {

inline nlohmann::json Chip(int channel, int ce) { return {{"channel", channel}, {"ce", ce}}; }

inline nlohmann::json X16Chip(int channel, int ce) {
  nlohmann::json chip = Chip(channel, ce);
  chip["id"] = {"0x98", "0x3C", "0x98", "0xB3", "0x76", "0x72"};
  chip["x16"] = true;
  return chip;
}

}  // namespace test_support
