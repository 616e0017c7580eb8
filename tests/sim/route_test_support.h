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

#include "irst_nvme_ioctl.h"
#include "ntddscsi.h"
#include "nvme.h"
#include "ofa_nvme_ioctl.h"
#include "sim/nvme/controller.h"
#include "sim/nvme/family.h"
#include "sim/routes.h"
#include "winerror.h"
#include "winioctl.h"

namespace route_test {

using Bytes = std::vector<BYTE>;

// Builds a controller of the named family with revision 1.0.0 and 4096 blocks, keeping its state
// under folder.
inline std::unique_ptr<sim::nvme::Controller> MakeController(const std::string& family,
                                                             const std::filesystem::path& folder) {
  sim::nvme::ControllerConfig config;
  config.family = sim::nvme::FindFamily(family);
  config.firmwareRevision = "1.0.0";
  config.capacityBlocks = 4096;
  config.stateFolder = folder;
  return std::make_unique<sim::nvme::Controller>(config);
}

// Gives each test two controllers, one of the QC1100 family and one of the "foreign" family, each
// with its own state folder under a temporary folder.
class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins gtest's random seed and the test name, and whatever an earlier run
    // left there is removed before the folders are made again.
    folder_ = std::filesystem::temp_directory_path() /
              ("fw_route_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    maker_ = MakeController("QC1100", folder_ / "maker");
    foreign_ = MakeController("foreign", folder_ / "foreign");
  }
  void TearDown() override {
    // Both controllers are destroyed before their folder is removed.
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
  // The same buffer serves as input and output; a handler that returns no result fails the
  // expectation and yields a default IoResult.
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

// Copies sizeof(T) bytes with memcpy, so offsets need no alignment; offset plus sizeof(T) must lie
// inside the buffer, since neither Get nor Put checks it.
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

// Writes the SRB_IO_CONTROL header at offset 0; exactly 8 signature bytes are copied, and Length
// counts every byte after the header, so the buffer must be at least a header long.
inline void FillSrb(Bytes& buffer, const char* signature, DWORD controlCode) {
  SRB_IO_CONTROL header{};
  header.HeaderLength = sizeof(SRB_IO_CONTROL);
  std::memcpy(header.Signature, signature, 8);
  header.Timeout = 30;
  header.ControlCode = controlCode;
  header.Length = static_cast<DWORD>(buffer.size() - sizeof(SRB_IO_CONTROL));
  Put(buffer, 0, header);
}

// Sets only the opcode, the NSID and CDW10 to CDW13; every other command field stays zero.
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
  // dataBytes sizes the data area while dataLengthField is written as given, so a request can
  // state a data length that differs from the space behind it; ReturnBufferLen is the whole
  // buffer.
  Bytes buffer(NVME_PASS_THROUGH_DATA_OFFSET + dataBytes, 0);
  FillSrb(buffer, NVME_SIG_STR, NVME_PASS_THROUGH_SRB_IO_CODE);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd), command);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, Direction), direction);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, QueueId), queue);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, DataBufferLen), dataLengthField);
  Put(buffer, offsetof(NVME_PASS_THROUGH_IOCTL, ReturnBufferLen),
      static_cast<DWORD>(buffer.size()));
  // A payload longer than dataBytes is cut to dataBytes; a shorter one leaves the rest zero.
  if (!payload.empty()) {
    std::memcpy(buffer.data() + NVME_PASS_THROUGH_DATA_OFFSET, payload.data(),
                std::min<size_t>(payload.size(), dataBytes));
  }
  return buffer;
}

// Intel RST "IntelNvm" request of 164 + dataBytes bytes.
inline Bytes IrstRequest(const NVME_COMMAND& command, BYTE pathId, DWORD dataBytes,
                         DWORD dataLengthField) {
  // Address {1, pathId, 0, 0}, data at the fixed IRST_NVME_DATA_OFFSET; as in OfaRequest, the
  // stated data length is independent of dataBytes.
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
  // The request block follows the 28-byte header, or the header and a 4-byte address at 32 for
  // RST, and the function data follows the block; FirmwareDataAt must give the same offset.
  const DWORD blockOffset = irst ? 32 : 28;
  const DWORD dataOffset = blockOffset + sizeof(FIRMWARE_REQUEST_BLOCK);
  Bytes buffer(dataOffset + dataBytes, 0);
  if (irst) {
    FillSrb(buffer, IRST_FIRMWARE_SIGNATURE, IOCTL_IRST_FIRMWARE);
    Put(buffer, 28, IRST_NVME_ADDRESS{1, 0, 0, 0});
  } else {
    FillSrb(buffer, "FIRMWARE", IOCTL_SCSI_MINIPORT_FIRMWARE);
  }
  // Version 1, the block's size, the function, the flags, the data offset and the data length, in
  // that order.
  FIRMWARE_REQUEST_BLOCK block{
      1, sizeof(FIRMWARE_REQUEST_BLOCK), function, flags, dataOffset, dataBytes};
  Put(buffer, blockOffset, block);
  return buffer;
}

// An image the QC1100 family accepts: its last 8 bytes are the revision.
inline Bytes FirmwareImage(const std::string& revision, size_t bytes = 24 * 1024) {
  // Filler i * 7 + 3, then the revision in the last 8 bytes, padded with spaces or cut to 8
  // characters; bytes must be at least 8.
  Bytes image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
  std::string trailer = revision;
  trailer.resize(8, ' ');
  std::memcpy(image.data() + bytes - 8, trailer.data(), 8);
  return image;
}

// Inbox protocol-specific property query: the query, the protocol record,
// then `length` data bytes at kPropertyDataAt.
constexpr DWORD kPropertyDataAt = 48;  // 8 + ProtocolDataOffset 40
inline Bytes PropertyQuery(DWORD propertyId, DWORD dataType, DWORD value, DWORD subValue,
                           DWORD length) {
  // Property ID at 0 and query type at 4, then the protocol record at 8; with length 0 both its
  // data offset and its data length are 0.
  Bytes buffer(kPropertyDataAt + length, 0);
  Put(buffer, 0, DWORD{propertyId});
  Put(buffer, 4, DWORD{PropertyStandardQuery});
  STORAGE_PROTOCOL_SPECIFIC_DATA data{};
  data.ProtocolType = ProtocolTypeNvme;
  data.DataType = dataType;
  data.ProtocolDataRequestValue = value;
  data.ProtocolDataRequestSubValue = subValue;
  data.ProtocolDataOffset = length != 0 ? sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) : 0;
  data.ProtocolDataLength = length;
  Put(buffer, 8, data);
  return buffer;
}

// The host's protocol command: 208-byte fixed part, data after it.
constexpr DWORD kProtocolDataAt = 208;
inline Bytes ProtocolCommand(const NVME_COMMAND& command, DWORD dataBytes, bool fromDevice) {
  // The 64-byte command goes at the record's Command field, error info gets 64 bytes at 144, and
  // data starts at 208; fromDevice picks which single direction is filled, and neither is when
  // dataBytes is 0.
  Bytes buffer(kProtocolDataAt + dataBytes, 0);
  STORAGE_PROTOCOL_COMMAND r{};
  r.Version = 1;
  r.Length = sizeof(STORAGE_PROTOCOL_COMMAND);
  r.ProtocolType = ProtocolTypeNvme;
  r.Flags = STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST;
  r.CommandLength = 64;
  r.ErrorInfoLength = 64;
  r.ErrorInfoOffset = 144;
  r.TimeOutValue = 60;
  r.CommandSpecific = STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND;
  if (dataBytes != 0 && fromDevice) {
    r.DataFromDeviceTransferLength = dataBytes;
    r.DataFromDeviceBufferOffset = kProtocolDataAt;
  }
  if (dataBytes != 0 && !fromDevice) {
    r.DataToDeviceTransferLength = dataBytes;
    r.DataToDeviceBufferOffset = kProtocolDataAt;
  }
  Put(buffer, 0, r);
  Put(buffer, offsetof(STORAGE_PROTOCOL_COMMAND, Command), command);
  return buffer;
}

// Buffered SCSI pass-through: record, 32 sense bytes, data.
constexpr DWORD kScsiSenseAt = sizeof(SCSI_PASS_THROUGH);
// With the 56-byte record of 64-bit builds, sense starts at 56 and data at 88.
constexpr DWORD kScsiDataAt = kScsiSenseAt + 32;
// The CDB must be at most 16 bytes, the size of Cdb; with dataBytes 0 there is no data area,
// though DataBufferOffset still names where it would start.
inline Bytes ScsiBuffered(const std::vector<BYTE>& cdb, BYTE dataIn, DWORD dataBytes) {
  Bytes buffer(kScsiDataAt + dataBytes, 0);
  SCSI_PASS_THROUGH spt{};
  spt.Length = sizeof(SCSI_PASS_THROUGH);
  spt.CdbLength = static_cast<BYTE>(cdb.size());
  spt.SenseInfoLength = 32;
  spt.DataIn = dataIn;
  spt.DataTransferLength = dataBytes;
  spt.TimeOutValue = 60;
  spt.DataBufferOffset = kScsiDataAt;
  spt.SenseInfoOffset = kScsiSenseAt;
  std::copy(cdb.begin(), cdb.end(), spt.Cdb);
  Put(buffer, 0, spt);
  return buffer;
}

// Where a firmware request's function data starts.
inline DWORD FirmwareDataAt(bool irst) {
  // Must match FirmwareRequest's data offset: 28 or 32, plus the request block.
  return (irst ? 32u : 28u) + sizeof(FIRMWARE_REQUEST_BLOCK);
}

// A download of one piece: STORAGE_FIRMWARE_DOWNLOAD (inbox) or _V2 (RST,
// slot 0xFF), then the piece.
inline Bytes FirmwareDownload(bool irst, ULONGLONG offset, const BYTE* piece, DWORD bytes) {
  // header is the size of the download record before its image bytes; the function data holds that
  // record and then the piece.
  const DWORD header = irst ? offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, ImageBuffer)
                            : offsetof(STORAGE_FIRMWARE_DOWNLOAD, ImageBuffer);
  Bytes buffer = FirmwareRequest(irst, FIRMWARE_FUNCTION_DOWNLOAD, 0, header + bytes);
  const DWORD at = FirmwareDataAt(irst);
  // Version (2 for _V2, 1 otherwise), Size set to header, the piece's offset in the image at +8
  // and its length at +16; piece must hold bytes bytes.
  Put(buffer, at, DWORD{irst ? 2u : 1u});
  Put(buffer, at + 4, header);
  Put(buffer, at + 8, offset);
  Put(buffer, at + 16, ULONGLONG{bytes});
  if (irst) buffer[at + offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, Slot)] = 0xFF;
  std::memcpy(buffer.data() + at + header, piece, bytes);
  return buffer;
}

inline Bytes FirmwareActivate(bool irst, BYTE slot) {
  // Activation with flags 1 and a version-1 STORAGE_FIRMWARE_ACTIVATE naming slot.
  Bytes buffer =
      FirmwareRequest(irst, FIRMWARE_FUNCTION_ACTIVATE, 1, sizeof(STORAGE_FIRMWARE_ACTIVATE));
  Put(buffer, FirmwareDataAt(irst),
      STORAGE_FIRMWARE_ACTIVATE{1, sizeof(STORAGE_FIRMWARE_ACTIVATE), slot, {}});
  return buffer;
}

// The ReturnCode of a miniport request.
inline DWORD ReturnCode(const Bytes& buffer) {
  return Get<DWORD>(buffer, offsetof(SRB_IO_CONTROL, ReturnCode));
}

inline std::string Text(const Bytes& buffer, size_t offset, size_t length) {
  // Trailing spaces and NULs are dropped, so an 8-byte field "NVMe    " comes back as "NVMe";
  // offset plus length must lie inside buffer.
  std::string s(reinterpret_cast<const char*>(buffer.data() + offset), length);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// NVMe Identify Controller offsets of the model number and firmware revision fields.
constexpr size_t kIdentifyModelOffset = 24;
constexpr size_t kIdentifyRevisionOffset = 64;

}  // namespace route_test
