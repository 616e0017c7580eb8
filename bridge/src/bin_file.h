// The bridge firmware file ("bin"): the configuration part FWConf at file
// offset 0 (0x4000 bytes, opening with the 96-byte signature record fwsig)
// and the image part FWImg from 0x4000 to the end; fwsig carries the boot
// tag, the target, a CRC-32 over a file range, the ranges and the version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ICSeries;

// fwsig as the library keeps it; reading a file sets the six range fields.
struct UpdateState {
  uint32_t sig;
  uint32_t target_variant;
  uint8_t target_chip;
  uint8_t unused_9[7];
  uint32_t CRC32;
  uint32_t crc_offset;
  uint32_t crc_length;
  uint32_t img_bin_offset;
  uint32_t img_flash_addr;
  uint32_t img_length;
  uint32_t conf_bin_offset;
  uint32_t conf_flash_addr;
  uint32_t conf_length;
  uint8_t unused_52[24];
  uint32_t ver_major;
  uint32_t ver_minor;
  uint32_t ver_build;
  uint32_t ver_extra;
  uint32_t build_date;
};
static_assert(sizeof(UpdateState) == 96);
static_assert(offsetof(UpdateState, target_chip) == 8);
static_assert(offsetof(UpdateState, CRC32) == 16);
static_assert(offsetof(UpdateState, img_bin_offset) == 28);
static_assert(offsetof(UpdateState, conf_length) == 48);
static_assert(offsetof(UpdateState, ver_major) == 76);
static_assert(offsetof(UpdateState, build_date) == 92);

// The flash map: each image ends where the next part begins, the flash
// image at the flash's end.
inline constexpr uint32_t kFlashBase = 0xAC000000;
inline constexpr uint32_t kFlashBytes = 0x80000;
inline constexpr uint32_t kConfFlashAddress = 0xAC004000;
inline constexpr uint32_t kConfBytes = 0x4000;
inline constexpr uint32_t kGoldenImageAddress = 0xAC013000;
inline constexpr uint32_t kFlashImageAddress = 0xAC020000;
inline constexpr uint32_t kGoldenImageMaxBytes = kFlashImageAddress - kGoldenImageAddress;
inline constexpr uint32_t kFlashImageMaxBytes = kFlashBase + kFlashBytes - kFlashImageAddress;

// Reads and checks a bin file into `state`: a file over 0x4000 bytes, a
// non-empty CRC range inside it whose CRC-32 matches, a Flash or Golden
// tag, an image that fits its place (the golden one before the flash
// image, the flash image before the flash's end). 0, or -1 after the level-3 log
// of what failed (a file that cannot be opened leaves `state` zeroed).
[[nodiscard]] int read_bin_fwsig(const std::string& path, UpdateState& state);

// Whether the bin file is meant for the bridge chip `series` (golden or
// flash image); false when the file does not read.
[[nodiscard]] bool bin_targets(const std::string& path, const ICSeries& series, bool golden);

// The file's size, kNoBinFile when it cannot be opened or is too large
// for 32 bits.
inline constexpr uint32_t kNoBinFile = 0xFFFFFFFF;
[[nodiscard]] uint32_t bin_file_size(const std::string& path);
