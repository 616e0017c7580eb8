// The QC1300 drive's system block: the running firmware keeps a 16-block
// copy of it in RAM at 0xAFF05000 (the bank-mapping words from 0xAFF05790),
// rebuilt at every power-on from what the drive's description gives under
// "systemBlock":
//   channels, ces, planes          geometry bytes (0xC50, 0xC51, 0xC53)
//   mpBlockEnd                     the MP block's last block (0xC5A)
//   capacity                       maximum capacity (0xC70)
//   vendorWord                     flash vendor family and part (0xC78)
//   remapStart                     the MP block's remap start (0xCF6)
//   slcStart, slcEnd               the SLC buffer (0xEF0, 0xEF2)
//   mapping                        up to 16 bank-mapping words (0x790)
// A drive without the field keeps whatever RAM holds there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/nvme/controller.h"

namespace sim::sata {

inline constexpr DWORD kQc1300SblkAddress = 0xAFF05000;
inline constexpr DWORD kQc1300SblkBytes = 16 * 512;

// The block image a description gives; nullopt without "systemBlock".
// `error` takes the first fault of the field.
[[nodiscard]] std::optional<std::vector<BYTE>> ReadQc1300SystemBlock(
    const nlohmann::json& description, const std::string& path, std::string* error);

// Puts the image into the controller's RAM, as its firmware does at power-on.
void LoadQc1300SystemBlock(nvme::Controller& controller, const std::vector<BYTE>& image);

}  // namespace sim::sata
