// Shared helpers for the NVMe controller tests: a controller on a clock the
// test moves, command builders and update images.
#pragma once

#include <gtest/gtest.h>
#include <nvme/types.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/nvme/controller.h"
#include "test_machine.h"
#include "update_images.h"

namespace nvme_test {

using sim::nvme::Controller;
using sim::nvme::ControllerConfig;
using sim::nvme::NvmeCommand;
using sim::nvme::NvmeCompletion;
using sim::nvme::Queue;

// Sets only opcode, nsid and cdw10 to cdw14; any other field keeps what NvmeCommand's default
// construction gives. nsid comes after cdw13 in the argument order, so a namespace command passes
// four zeros before it, as in Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS, 0, 0, 0, 1).
inline NvmeCommand Command(BYTE opcode, DWORD cdw10 = 0, DWORD cdw11 = 0, DWORD cdw12 = 0,
                           DWORD cdw13 = 0, DWORD nsid = 0, DWORD cdw14 = 0) {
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

// Little-endian, with the byte at `at` lowest: 78 56 34 12 reads as 0x12345678. There is no bounds
// check, so the vector must hold at + 4 bytes. The top byte is widened to DWORD before the 24-bit
// shift so that a byte of 0x80 or more never shifts into the sign bit of int.
inline DWORD Le32(const std::vector<BYTE>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<DWORD>(bytes[at + 3]) << 24);
}

// Inverse of Le32; the vector must already hold at + 4 bytes.
inline void PutLe32(std::vector<BYTE>& bytes, std::size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// Raw bytes with no trimming, so padding spaces or NULs stay in the result.
inline std::string Text(const std::vector<BYTE>& bytes, std::size_t at, std::size_t length) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// Readable names for parameterized cases: the case's text with every
// character that is not a letter or digit turned into '_'.
inline std::string CaseName(std::string text) {
  // The cast keeps isalnum defined for chars above 0x7F, so "QC1200 NVMe" becomes "QC1200_NVMe".
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

using test_images::ReferenceCrc32;
using test_images::TcrcImage;
using test_images::TrailerImage;

// Every controller it makes reads the fixture's `now` as its clock, so a test moves time by adding
// to `now`.
class ControllerTest : public ::testing::Test {
 protected:
  // Defaults are revision "OLDREV01" and 4096 blocks; `adjust` runs last, so it can override any
  // of them. The clock captures `this`, so a controller must not outlive the fixture.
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

  // The controller's bytes from `address` as a vendor read would see them.
  std::vector<BYTE> Memory(Controller& c, DWORD address, std::size_t bytes) {
    std::vector<BYTE> out(bytes);
    // A failed read is reported without stopping the test and returns zeros.
    EXPECT_TRUE(c.ReadMemory(address, out));
    return out;
  }

  NvmeCompletion Admin(Controller& c, const NvmeCommand& command, std::vector<BYTE>& data) {
    return c.Execute(Queue::Admin, command, data);
  }
  NvmeCompletion Admin(Controller& c, const NvmeCommand& command) {
    // Passes an empty data buffer for commands that carry no data.
    return c.Execute(Queue::Admin, command, {});
  }

  // Sends the image in pieces and commits it.
  NvmeCompletion DownloadAndCommit(Controller& c, const std::vector<BYTE>& image, BYTE slot,
                                   BYTE action, std::size_t piece = 0x10000) {
    // cdw10 is the zero-based dword count and cdw11 the offset in dwords. A 0x18000-byte image is
    // sent as 0x10000 bytes with cdw10 0x3FFF and cdw11 0, then 0x8000 bytes with cdw10 0x1FFF and
    // cdw11 0x4000. An empty image sends only the commit.
    for (std::size_t at = 0; at < image.size(); at += piece) {
      std::vector<BYTE> part(
          image.begin() + static_cast<std::ptrdiff_t>(at),
          image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), at + piece)));
      const auto done =
          Admin(c,
                Command(nvme_admin_fw_download, static_cast<DWORD>(part.size() / 4 - 1),
                        static_cast<DWORD>(at / 4)),
                part);
      // The first refused piece is returned as is, and nothing is committed.
      if (!done.Ok()) return done;
    }
    // Action 1 into slot 2 gives cdw10 0x0A.
    return Admin(c, Command(nvme_admin_fw_commit, (action << 3) | slot));
  }

  std::string IdentifyRevision(Controller& c) {
    std::vector<BYTE> id(4096);
    EXPECT_TRUE(Admin(c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_CTRL), id).Ok());
    // Bytes 64 to 71 of Identify Controller, with trailing spaces dropped.
    std::string fr = Text(id, 64, 8);
    while (!fr.empty() && fr.back() == ' ') fr.pop_back();
    return fr;
  }

  // A fresh folder, removed when the test program exits.
  static std::filesystem::path TempFolder(const std::string& name) {
    return test_support::ProcessTempFolder("fw-nvme-" + name);
  }

  // Tests step it in milliseconds, for example two hours as 2 * 3600 * 1000.
  ULONGLONG now = 1000;
};

}  // namespace nvme_test
