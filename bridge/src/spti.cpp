#include "spti.h"

#include <ntddscsi.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "bridge_log.h"

namespace {

// The direct request: the shared record, then the sense area.
struct DirectRequest {
  SCSI_PASS_THROUGH_DIRECT header;
  ULONG filler;  // keeps the sense area 8-byte aligned after the header
  BYTE sense[kSenseBytes];
};

// The buffered request: the shared record, the sense area, the data area.
struct BufferedRequest {
  SCSI_PASS_THROUGH header;
  ULONG filler;
  BYTE sense[kSenseBytes];
  BYTE data[kBufferedDataBytes];
};

// Data-out transfers of 1..15 bytes announced as this many on padded handles.
constexpr uint32_t kPaddedLength = 16;
constexpr BYTE kTargetId = 1;

const std::map<int, const char*>& StatusNames() {
  static const std::map<int, const char*> names = {
      {0x02, "Check condition."},      {0x04, "Condition met."}, {0x08, "Busy."},
      {0x18, "Reservation conflict."}, {0x28, "Task set full."}, {0x30, "ACA active."},
      {0x40, "Task aborted."},         {-1, "Unhandled error."},
  };
  return names;
}

template <typename Header>
void FillHeader(Header& header, const SptiCommand& command, bool dataIn, uint32_t transferLength,
                uint32_t timeoutSeconds, uint32_t senseOffset) {
  header.Length = sizeof(Header);
  header.TargetId = kTargetId;
  header.CdbLength = command.cdb_len;
  header.SenseInfoLength = kSenseBytes;
  header.DataIn = dataIn ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
  header.DataTransferLength = transferLength;
  header.TimeOutValue = timeoutSeconds;
  header.SenseInfoOffset = senseOffset;
  std::memcpy(header.Cdb, command.cdb, std::min<std::size_t>(command.cdb_len, sizeof header.Cdb));
}

// Steps shared by both senders after the request is built: the call, one
// retry on ERROR_GEN_FAILURE, and the error and status reporting, logged in
// the name of `sender`. `afterCall` copies the data back (buffered request)
// after each call.
template <typename Request>
int SendAndReport(const char* sender, HANDLE handle, DWORD code, Request& request, DWORD inSize,
                  DWORD outSize, bool noWait, BYTE* sense, const std::function<void()>& afterCall) {
  for (int attempt = 0;; ++attempt) {
    DWORD returned = 0;
    const BOOL ok =
        DeviceIoControl(handle, code, &request, inSize, &request, outSize, &returned, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (sense != nullptr) std::memcpy(sense, request.sense, kSenseBytes);
    afterCall();
    if (noWait) return 0;
    if (!ok && error == ERROR_GEN_FAILURE && attempt == 0) {
      bridge_log_w(kLogWarning, __FILE__, sender, __LINE__, L"Retry due to (0x%x) %s", error,
                   format_error_w(error));
      continue;
    }
    if (!ok) {
      bridge_log_w(kLogCritical, __FILE__, sender, __LINE__, L"Error(0x%x) %ls", error,
                   format_error_w(error));
      return static_cast<int>(error);
    }
    const int status = request.header.ScsiStatus;
    if (status != 0) {
      bridge_log(kLogCritical, __FILE__, sender, __LINE__, "Error(0x%x) %s", status,
                 scsi_status_name(status));
      print_sense(request.sense, kSenseBytes);
      return status;
    }
    return 0;
  }
}

}  // namespace

const char* scsi_status_name(int status) {
  const auto& names = StatusNames();
  const auto found = names.find(status);
  return found != names.end() ? found->second : names.at(-1);
}

void print_sense(const BYTE* sense, int count) {
  std::printf("Sense Info: ");
  for (int i = 0; i < count; ++i) std::printf("%02X ", sense[i]);
  std::printf("\n");
}

int spti_direct_with_buffer(const dHandle& handle, const SptiCommand* command, void* data,
                            uint32_t length, bool dataIn, uint32_t timeoutSeconds, bool noWait,
                            BYTE* sense) {
  if (command == nullptr || command->cdb_len == 0 || command->cdb_len > 16 ||
      (data == nullptr && length != 0)) {
    BRIDGE_LOG(kLogCritical, "Invalid request. (cdb_len = %d, length = %u)",
               command == nullptr ? 0 : command->cdb_len, length);
    return -1;
  }
  const dHandle_p& state = handle.impl();
  const bool padded =
      !dataIn && state.needs_len_padding != 0 && length >= 1 && length < kPaddedLength;

  DirectRequest request{};
  // A padded transfer reads 16 bytes: stage the data so nothing past the
  // caller's buffer is read. An unaligned buffer is bounced to an aligned one.
  alignas(8) BYTE staging[kPaddedLength] = {};
  std::vector<uint32_t> bounce;
  void* buffer = data;
  if (padded) {
    std::memcpy(staging, data, length);
    buffer = staging;
  } else if (data != nullptr && reinterpret_cast<uintptr_t>(data) % 4 != 0) {
    bounce.resize((length + 3) / 4);
    std::memcpy(bounce.data(), data, length);
    buffer = bounce.data();
  }
  FillHeader(request.header, *command, dataIn, padded ? kPaddedLength : length, timeoutSeconds,
             offsetof(DirectRequest, sense));
  request.header.DataBuffer = buffer;

  const int result = SendAndReport(__func__, state.handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, request,
                                   sizeof request, sizeof request, noWait, sense, [] {});
  // Only data from the device comes back: a data-out buffer is the caller's
  // to keep as it was (it may be read-only).
  if (result == 0 && dataIn && !bounce.empty()) std::memcpy(data, bounce.data(), length);
  return result;
}

int spti_with_buffer(const dHandle& handle, const SptiCommand* command, void* data, uint32_t length,
                     bool dataIn, uint32_t timeoutSeconds, bool noWait, BYTE* sense,
                     int /*unused*/) {
  if (command == nullptr || command->cdb_len == 0 || command->cdb_len > 16 ||
      (data == nullptr && length != 0)) {
    BRIDGE_LOG(kLogCritical, "Invalid request. (cdb_len = %d, length = %u)",
               command == nullptr ? 0 : command->cdb_len, length);
    return -1;
  }
  if (length > kBufferedDataBytes) {
    BRIDGE_LOG(kLogCritical, "Data length %u exceeds the request's data area (%u).", length,
               kBufferedDataBytes);
    return -1;
  }
  auto request = std::make_unique<BufferedRequest>();  // zero-filled
  FillHeader(request->header, *command, dataIn, length, timeoutSeconds,
             offsetof(BufferedRequest, sense));
  request->header.DataBufferOffset = offsetof(BufferedRequest, data);
  if (length != 0) std::memcpy(request->data, data, length);
  // Data in: the driver reads the header and writes header, sense and data.
  // Data out: the data travels in the input as well.
  const DWORD outSize = static_cast<DWORD>(offsetof(BufferedRequest, data) + length);
  const DWORD inSize = dataIn ? static_cast<DWORD>(sizeof(SCSI_PASS_THROUGH)) : outSize;
  return SendAndReport(__func__, handle.impl().handle, IOCTL_SCSI_PASS_THROUGH, *request, inSize,
                       outSize, noWait, sense, [&] {
                         if (length != 0) std::memcpy(data, request->data, length);
                       });
}

int spti_direct(const dHandle& handle, bool dataIn, const SptiCommand* command, void* data,
                uint32_t length, uint32_t timeoutSeconds, bool noWait, BYTE* sense) {
  return spti_direct_with_buffer(handle, command, data, length, dataIn, timeoutSeconds, noWait,
                                 sense);
}

int spti_buffered(const dHandle& handle, bool dataIn, const SptiCommand* command, void* data,
                  uint32_t length, uint32_t timeoutSeconds, bool noWait, BYTE* sense) {
  return spti_with_buffer(handle, command, data, length, dataIn, timeoutSeconds, noWait, sense, 0);
}

int InquiryProperty(const dHandle& handle, BYTE* inquiry36, uint32_t timeoutSeconds) {
  SptiCommand command{};
  command.cdb_len = 12;
  command.cdb[0] = 0x12;
  command.cdb[4] = kInquiryBytes;
  const int result = spti_buffered(handle, true, &command, inquiry36, kInquiryBytes, timeoutSeconds,
                                   false, nullptr);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Inquiry failed.(%x)", result);
  return result;
}
