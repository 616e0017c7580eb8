// Shared helpers for the NVMe controller tests: a controller on a clock the
// test moves, command builders and update images.
#pragma once

#include <gtest/gtest.h>
#include <nvme/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/nvme/controller.h"

namespace nvme_test {

using sim::nvme::Controller;
using sim::nvme::ControllerConfig;
using sim::nvme::NvmeCommand;
using sim::nvme::NvmeCompletion;
using sim::nvme::Queue;

inline NvmeCommand Command(BYTE opcode, DWORD cdw10 = 0, DWORD cdw11 = 0, DWORD cdw12 = 0, DWORD cdw13 = 0,
                           DWORD nsid = 0, DWORD cdw14 = 0) {
  NvmeCommand c;
  c.opcode = opcode;
  c.nsid = nsid;
  c.cdw10 = cdw10;
  c.cdw11 = cdw11;
  c.cdw12 = cdw12;
  c.cdw13 = cdw13;
  c.cdw14 = cdw14;
  return c;
}

inline DWORD Le32(const std::vector<BYTE>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<DWORD>(bytes[at + 3]) << 24);
}

inline void PutLe32(std::vector<BYTE>& bytes, std::size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

inline std::string Text(const std::vector<BYTE>& bytes, std::size_t at, std::size_t length) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// CRC-32 written out here so that the image builder does not share the
// controller's code.
inline DWORD ReferenceCrc32(const std::vector<BYTE>& bytes) {
  DWORD crc = 0xFFFFFFFF;
  for (BYTE b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A QC1200-line update image as the host assembles it: firmware with its
// version at the DRAM-less offset, then the "TCRC" trailer.
inline std::vector<BYTE> TcrcImage(const std::string& version, std::size_t size = 0x40000) {
  std::vector<BYTE> image(size, 0);
  for (std::size_t i = 0; i < 0x1000; ++i) image[i] = static_cast<BYTE>(i * 7);
  for (std::size_t i = 0; i < 8; ++i) image[0x33FC0 + i] = i < version.size() ? version[i] : ' ';
  const DWORD crc = ReferenceCrc32(image);
  PutLe32(image, size - 12, 0x43524354);
  PutLe32(image, size - 8, crc);
  PutLe32(image, size - 4, 0x43524354);
  return image;
}

// Images of the families that carry their revision in the last 8 bytes.
inline std::vector<BYTE> TrailerImage(const std::string& revision, std::size_t size = 8192) {
  std::vector<BYTE> image(size, 0x5A);
  for (std::size_t i = 0; i < 8; ++i) image[size - 8 + i] = i < revision.size() ? revision[i] : ' ';
  return image;
}

class ControllerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Controller> Make(const std::string& family, std::filesystem::path folder = {},
                                   void (*adjust)(ControllerConfig&) = nullptr) {
    ControllerConfig config;
    config.family = sim::nvme::FindFamily(family);
    config.firmwareRevision = "OLDREV01";
    config.capacityBlocks = 4096;
    config.stateFolder = std::move(folder);
    config.clock = [this] { return now; };
    if (adjust) adjust(config);
    return std::make_unique<Controller>(std::move(config));
  }

  NvmeCompletion Admin(Controller& c, const NvmeCommand& command, std::vector<BYTE>& data) {
    return c.Execute(Queue::Admin, command, data);
  }
  NvmeCompletion Admin(Controller& c, const NvmeCommand& command) {
    return c.Execute(Queue::Admin, command, {});
  }

  // Sends the image in pieces and commits it.
  NvmeCompletion DownloadAndCommit(Controller& c, const std::vector<BYTE>& image, BYTE slot, BYTE action,
                                   std::size_t piece = 0x10000) {
    for (std::size_t at = 0; at < image.size(); at += piece) {
      std::vector<BYTE> part(image.begin() + static_cast<std::ptrdiff_t>(at),
                             image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), at + piece)));
      const auto done = Admin(c, Command(nvme_admin_fw_download, static_cast<DWORD>(part.size() / 4 - 1),
                                         static_cast<DWORD>(at / 4)), part);
      if (!done.Ok()) return done;
    }
    return Admin(c, Command(nvme_admin_fw_commit, (action << 3) | slot));
  }

  std::string IdentifyRevision(Controller& c) {
    std::vector<BYTE> id(4096);
    EXPECT_TRUE(Admin(c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_CTRL), id).Ok());
    std::string fr = Text(id, 64, 8);
    while (!fr.empty() && fr.back() == ' ') fr.pop_back();
    return fr;
  }

  std::filesystem::path TempFolder(const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("nvme_" + name + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }

  ULONGLONG now = 1000;
};

}  // namespace nvme_test
