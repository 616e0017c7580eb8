// Fixtures for the route tests: a real simulated controller on a temporary
// state folder, and the request bytes each route's host side builds, made
// from the shared Windows records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../sim/src/routes/nvme_routes.h"
#include "irst_nvme_ioctl.h"
#include "ntddscsi.h"
#include "nvme.h"
#include "ofa_nvme_ioctl.h"
#include "sim/nvme/controller.h"
#include "sim/nvme/family.h"
#include "winerror.h"
#include "winioctl.h"

namespace route_test {

using Bytes = std::vector<BYTE>;

inline std::unique_ptr<sim::nvme::Controller> MakeController(const std::string& family,
                                                             const std::filesystem::path& folder) {
  sim::nvme::ControllerConfig config;
  config.family = sim::nvme::FindFamily(family);
  config.firmwareRevision = "1.0.0";
  config.capacityBlocks = 4096;
  config.stateFolder = folder;
  return std::make_unique<sim::nvme::Controller>(config);
}

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("fw_route_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    maker_ = MakeController("QC1100", folder_ / "maker");
    foreign_ = MakeController("foreign", folder_ / "foreign");
  }
  void TearDown() override {
    maker_.reset();
    foreign_.reset();
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
  std::unique_ptr<sim::nvme::Controller> maker_;
  std::unique_ptr<sim::nvme::Controller> foreign_;
};

// Sends one IOCTL with `buffer` as input and output, as the host does.
template <typename Handler>
sim::IoResult Send(Handler&& handler, DWORD code, Bytes& buffer) {
  sim::IoRequest request;
  request.code = code;
  request.in = buffer.data();
  request.inSize = static_cast<DWORD>(buffer.size());
  request.out = buffer.data();
  request.outSize = static_cast<DWORD>(buffer.size());
  const auto result = handler(request);
  EXPECT_TRUE(result.has_value()) << "request not served";
  return result.value_or(sim::IoResult{});
}

template <typename T>
T Get(const Bytes& buffer, size_t offset) {
  T value{};
  std::memcpy(&value, buffer.data() + offset, sizeof(T));
  return value;
}
template <typename T>
void Put(Bytes& buffer, size_t offset, const T& value) {
  std::memcpy(buffer.data() + offset, &value, sizeof(T));
}

inline void FillSrb(Bytes& buffer, const char* signature, DWORD controlCode) {
  SRB_IO_CONTROL header{};
  header.HeaderLength = sizeof(SRB_IO_CONTROL);
  std::memcpy(header.Signature, signature, 8);
  header.Timeout = 30;
  header.ControlCode = controlCode;
  header.Length = static_cast<DWORD>(buffer.size() - sizeof(SRB_IO_CONTROL));
  Put(buffer, 0, header);
}

inline NVME_COMMAND Command(BYTE opcode, DWORD nsid, DWORD cdw10, DWORD cdw11 = 0, DWORD cdw12 = 0,
                            DWORD cdw13 = 0) {
  NVME_COMMAND command{};
  command.CDW0.OPC = opcode;
  command.NSID = nsid;
  command.u.GENERAL.CDW10 = cdw10;
  command.u.GENERAL.CDW11 = cdw11;
  command.u.GENERAL.CDW12 = cdw12;
  command.u.GENERAL.CDW13 = cdw13;
  return command;
}

// OFA "NvmeMini" request of 152 + dataBytes bytes.
inline Bytes OfaRequest(const NVME_COMMAND& command, DWORD direction, DWORD queue, DWORD dataBytes,
                        DWORD dataLengthField, const Bytes& payload = {}) {
  Bytes buffer(NVME_PASS_THROUGH_DATA_OFFSET + dataBytes, 0);
  FillSrb(buffer, NVME_SIG_STR, NVME_PASS_THROUGH_SRB_IO_CODE);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd), command);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, Direction), direction);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, QueueId), queue);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, DataBufferLen), dataLengthField);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, ReturnBufferLen), static_cast<DWORD>(buffer.size()));
  if (!payload.empty()) {
    std::memcpy(buffer.data() + NVME_PASS_THROUGH_DATA_OFFSET, payload.data(), std::min<size_t>(payload.size(), dataBytes));
  }
  return buffer;
}

// Intel RST "IntelNvm" request of 164 + dataBytes bytes.
inline Bytes IrstRequest(const NVME_COMMAND& command, BYTE pathId, DWORD dataBytes, DWORD dataLengthField) {
  Bytes buffer(IRST_NVME_DATA_OFFSET + dataBytes, 0);
  FillSrb(buffer, IRST_NVME_SIGNATURE, IOCTL_IRST_NVME_PASS_THROUGH);
  Put(buffer, offsetof(IRST_NVME_PASS_THROUGH, Address), IRST_NVME_ADDRESS{1, pathId, 0, 0});
  Put(buffer, offsetof(IRST_NVME_PASS_THROUGH, Command), command);
  Put(buffer, offsetof(IRST_NVME_PASS_THROUGH, DataBufferOffset), DWORD{IRST_NVME_DATA_OFFSET});
  Put(buffer, offsetof(IRST_NVME_PASS_THROUGH, DataBufferLength), dataLengthField);
  return buffer;
}

// A Windows firmware request ("FIRMWARE" or "IntelFw "): header, [address],
// request block, function data of dataBytes.
inline Bytes FirmwareRequest(bool irst, DWORD function, DWORD flags, DWORD dataBytes) {
  const DWORD blockOffset = irst ? 32 : 28;
  const DWORD dataOffset = blockOffset + sizeof(FIRMWARE_REQUEST_BLOCK);
  Bytes buffer(dataOffset + dataBytes, 0);
  if (irst) {
    FillSrb(buffer, IRST_FIRMWARE_SIGNATURE, IOCTL_IRST_FIRMWARE);
    Put(buffer, 28, IRST_NVME_ADDRESS{1, 0, 0, 0});
  } else {
    FillSrb(buffer, "FIRMWARE", IOCTL_SCSI_MINIPORT_FIRMWARE);
  }
  FIRMWARE_REQUEST_BLOCK block{1, sizeof(FIRMWARE_REQUEST_BLOCK), function, flags, dataOffset, dataBytes};
  Put(buffer, blockOffset, block);
  return buffer;
}

// An image the QC1100 family accepts: its last 8 bytes are the revision.
inline Bytes FirmwareImage(const std::string& revision, size_t bytes = 24 * 1024) {
  Bytes image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
  std::string trailer = revision;
  trailer.resize(8, ' ');
  std::memcpy(image.data() + bytes - 8, trailer.data(), 8);
  return image;
}

inline std::string Text(const Bytes& buffer, size_t offset, size_t length) {
  std::string s(reinterpret_cast<const char*>(buffer.data() + offset), length);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

constexpr size_t kIdentifyModelOffset = 24;
constexpr size_t kIdentifyRevisionOffset = 64;

}  // namespace route_test
