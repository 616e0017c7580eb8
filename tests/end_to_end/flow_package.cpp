/*
 * Writes a simulated LLF package into a program folder so the program under test finds firmware to
 * flash. ImagesOf builds each image as a byte pattern from the package description and stamps the
 * package version into the bank image. InstallLlfPackage creates the firmware folder, writes the
 * version mapping and the configuration text, then the images. When a system-block NAND is named,
 * it writes the same files again into a folder below. Every file is truncated on write, so
 * installing again replaces a damaged package; any failed write returns false.
 */
#include "flow_package.h"

#include <fstream>
#include <system_error>

namespace road_test {
namespace {

constexpr DWORD kSpiImageBytes = 0x1800;
constexpr DWORD kBanka1Bytes = 0x1000;
constexpr DWORD kUnlockBytes = 0x400;
constexpr DWORD kVersionChars = 8;
constexpr DWORD kFcTableBytes = 512;
constexpr const char* kFcTables[] = {"parser_table.bin", "sequencer_table.bin",
                                     "parser_sequencer_index_table.bin", "seed_table.bin"};

// Each image gets its own seed, so no two images match. Example with seed 0x11: byte 0 is 0x11,
// and byte 512 is (0x11 + 3584 + 1) & 0xFF = 0x12.
std::vector<BYTE> Pattern(DWORD bytes, BYTE seed) {
  std::vector<BYTE> data(bytes);
  for (DWORD i = 0; i < bytes; ++i) data[i] = static_cast<BYTE>(seed + i * 7 + (i >> 9));
  return data;
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream failed, and flush then converts to false.
  return static_cast<bool>(file.flush());
}

bool WriteText(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << "\r\n";
  return static_cast<bool>(file.flush());
}

}  // namespace

LlfImages ImagesOf(const LlfPackage& package) {
  // The bank image is versionAt + 8 bytes long, so it ends right after the version. For a dramLess
  // QC1200 that is 0x33FC0 + 8 = 0x33FC8 bytes.
  LlfImages images{Pattern(kSpiImageBytes, 0x11), Pattern(kBanka1Bytes, 0x22),
                   Pattern(package.versionAt + kVersionChars, 0x33), Pattern(kUnlockBytes, 0x44),
                   Pattern(kFcTableBytes, 0x66)};
  // Only the eight version characters replace pattern bytes; the terminating null of kLlfVersion
  // is not copied.
  for (DWORD i = 0; i < kVersionChars; ++i) {
    images.bankImage[package.versionAt + i] = static_cast<BYTE>(kLlfVersion[i]);
  }
  return images;
}

LlfPackage Qc1100NvmePackage(std::vector<std::string> testParameters) {
  return {"QC1100.bin", "nvme_bank_dram_pm.ram", 0xFFFC0, "Q1100R10", std::move(testParameters)};
}

LlfPackage Qc1100SataPackage(std::vector<std::string> testParameters) {
  return {"QC1100.bin", "sata_bank_dram_pm.ram", 0xFFFC0, "S1100R10", std::move(testParameters)};
}

LlfPackage Qc1200NvmePackage(bool dramLess, std::vector<std::string> testParameters) {
  // dramLess chooses where the version sits in the bank image, and the trailing true turns on the
  // four flash controller tables.
  return {"QC1200.bin", "bank_imem.ram",           dramLess ? 0x33FC0u : 0xFFFC0u,
          "C1200R10",   std::move(testParameters), true};
}

std::filesystem::path LlfFirmwareFolder(const std::filesystem::path& programFolder,
                                        const std::string& nand) {
  return programFolder / "Res" / "LLF" / kLlfVersion / nand;
}

bool InstallLlfPackage(const std::filesystem::path& programFolder, const LlfPackage& package) {
  const std::filesystem::path folder = LlfFirmwareFolder(programFolder, package.nand);
  std::error_code ec;
  // A folder that already exists is not an error here, so installing again succeeds.
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  // A drive without firmware of its own is taken for one that runs the
  // mapping's first entry (SUPPORT_NOT_WS).
  if (!WriteText(programFolder / "Res" / "fwversion_mapping.ini",
                 {"[FWVERSION_MAPPING]",
                  package.deviceVersion + "\\" + package.nand + "=" + kLlfVersion})) {
    return false;
  }
  std::vector<std::string> config = {"[TEST_PARAMETER]",       "LLF_INIT_WAIT_TIME=1",
                                     "LLF_INIT_TIMEOUT=60",    "LLF_ALL_TIMEOUT=200",
                                     "REBOOT_TIMEOUT=10",      "SERIAL_NUM_START=SN000001",
                                     "SERIAL_NUM_END=SN000099"};
  config.insert(config.end(), package.testParameters.begin(), package.testParameters.end());
  // The capacity class of the flow machines' 256 GB drives, by which a drive
  // running its full firmware is given this configuration.
  config.insert(config.end(), {"[FW_SECTION]", "0x000_1_SmartInfo=1", "0xc70_8_MaxCapacity=256"});
  config.insert(config.end(), package.fwSection.begin(), package.fwSection.end());
  const LlfImages images = ImagesOf(package);
  // The same file set is reused for the system-block folder below.
  const auto writeFiles = [&](const std::filesystem::path& into) {
    for (const char* table : kFcTables) {
      // Without fcTables no table file is written.
      if (package.fcTables && !WriteBytes(into / table, images.fcTable)) return false;
    }
    return WriteText(into / kLlfConfigName, config) &&
           WriteBytes(into / package.firmwareFile, images.spi) &&
           WriteBytes(into / "banka1_llf.ram", images.banka1) &&
           WriteBytes(into / package.bankImageFile, images.bankImage) &&
           WriteBytes(into / package.unlockFile, images.unlock);
  };
  if (!writeFiles(folder)) return false;
  if (package.systemBlockNand.empty()) return true;
  const std::filesystem::path below = folder / package.systemBlockNand;
  std::filesystem::create_directories(below, ec);
  return !ec && writeFiles(below);
}

}  // namespace road_test
