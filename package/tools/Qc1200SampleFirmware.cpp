/*
 * Writes a sample firmware folder containing a bank_imem.ram image and one 512-byte file per name
 * in kUpdateTableFiles. The image is patterned filler up to the version offset of the DRAM or
 * DRAM-less layout, followed by a 64-byte tail holding the version and NAND type text. Files
 * written before a failing step stay on disk.
 */
#include "Qc1200SampleFirmware.h"

#include <fstream>
#include <vector>

#include "Qc1200/Qc1200FirmwareChecks.h"
#include "UpdateImage.h"

namespace {

constexpr std::size_t kVersionChars = 8;
constexpr std::size_t kNandChars = 4;
// The firmware ends right after its identification: the version and NAND
// type sit in its last 64 bytes.
constexpr std::size_t kIdentificationTail = 0x40;
constexpr std::size_t kTableBytes = 512;

// Success is judged from the stream state after close, so a failure to open, write or flush all
// come out false. `error` is set only when it is non-null.
bool Write(const std::filesystem::path& file, const std::vector<unsigned char>& bytes,
           std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  if (error != nullptr) *error = "cannot write " + file.string();
  return false;
}

// Copies the characters without a terminator. The caller keeps offset plus size within `bytes`.
void Put(std::vector<unsigned char>& bytes, std::size_t offset, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    bytes[offset + i] = static_cast<unsigned char>(text[i]);
}

}  // namespace

bool WriteQc1200SampleFirmware(const std::filesystem::path& folder,
                               const Qc1200SampleFirmware& firmware, std::string* error) {
  if (firmware.version.size() != kVersionChars || firmware.nandType.size() != kNandChars) {
    if (error != nullptr) *error = "the version takes 8 characters and the NAND type 4";
    return false;
  }
  const std::size_t versionOffset = firmware.dramLess ? kVersionOffsetDramLess : kVersionOffsetDram;
  const std::size_t nandOffset = firmware.dramLess ? kNandTypeOffsetDramLess : kNandTypeOffsetDram;
  // The vector is zero-initialized, so tail bytes not covered by the version or NAND text stay 0.
  std::vector<unsigned char> bank(versionOffset + kIdentificationTail);
  // Byte i holds i * 13 + 7 truncated to 8 bits: 7, 20, 33 and so on, with byte 20 giving 267,
  // stored as 11.
  for (std::size_t i = 0; i < versionOffset; ++i) bank[i] = static_cast<unsigned char>(i * 13 + 7);
  Put(bank, versionOffset, firmware.version);
  Put(bank, nandOffset, firmware.nandType);
  // The feature words stay zero (no feature declared): the image fits any
  // drive's features.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    if (error != nullptr) *error = "cannot create " + folder.string();
    return false;
  }
  if (!Write(folder / "bank_imem.ram", bank, error)) return false;
  // Each table file gets its own fill byte, 0x11, 0x22, 0x33 and so on in list order. Because fill
  // is one byte, it wraps past 0xFF.
  unsigned char fill = 0x11;
  for (const wchar_t* table : kUpdateTableFiles) {
    if (!Write(folder / table, std::vector<unsigned char>(kTableBytes, fill), error)) return false;
    fill = static_cast<unsigned char>(fill + 0x11);
  }
  return true;
}
