// The NVM (I/O queue) commands: Compare, Dataset Management (one range, or
// the ranges collected with AddDsmRange) and Write Uncorrectable. They
// always build the OFA request, whatever the mode.
#include <cstdio>
#include <cstring>

#include "command/StandardCommand.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "platform/crt_files.h"

using nvme_request::CommandWords;
using nvme_request::RequestBuffer;

namespace {

constexpr DWORD kBlockBytes = 512;
constexpr DWORD kRangeBytes = 16;
constexpr DWORD kDeallocate = 4;
constexpr DWORD kNamespace = 1;

struct DsmRange {
  DWORD attributes;
  DWORD length;
  ULONGLONG start;
};
static_assert(sizeof(DsmRange) == kRangeBytes);

CommandWords IoWords(BYTE opcode, DWORD cdw10) {
  CommandWords words;
  words.opcode = opcode;
  words.nsid = kNamespace;
  words.cdw10 = cdw10;
  return words;
}

ULONGLONG Lba(DWORD low, DWORD high) { return static_cast<ULONGLONG>(high) << 32 | low; }

}  // namespace

int NvmeSSD::Compare(DWORD lba, WORD count, BYTE fua, const char* path) {
  const DWORD dataBytes = static_cast<DWORD>(count) * kBlockBytes;
  RequestBuffer request(nvme_request::kOfaDataOffset + dataBytes);
  if (!request.valid() || count == 0 || path == nullptr) return 0;
  FILE* file = nullptr;
  if (fopen_s(&file, path, "rb") != 0 || file == nullptr) {
    QRX_LOG(L"Compare -> Open data file fail!\n");
    return 0;
  }
  const std::size_t read = fread(request.data() + nvme_request::kOfaDataOffset, 1, dataBytes, file);
  fclose(file);
  if (read != dataBytes) {
    QRX_LOG(L"Compare -> Read data from file fail!\n");
    return 0;
  }
  CommandWords words = IoWords(NVME_NVM_COMMAND_COMPARE, lba);
  words.cdw12 = static_cast<DWORD>(count - 1) | static_cast<DWORD>(fua & 1) << 30;
  standard_command::OfaFields fields;
  fields.direction = NVME_FROM_HOST_TO_DEV;
  fields.queue = NVME_IO_QUEUE;
  fields.dataLengthField = dataBytes;
  return standard_command::SendOfa(*this, m_controllerHandle, request, words, fields);
}

int NvmeSSD::DataSetManagement(DWORD lbaLow, DWORD lbaHigh, DWORD length) {
  RequestBuffer request(nvme_request::kOfaDataOffset + kRangeBytes);
  if (!request.valid()) return 0;
  const DsmRange range{0, length, Lba(lbaLow, lbaHigh)};
  std::memcpy(request.data() + nvme_request::kOfaDataOffset, &range, sizeof range);
  CommandWords words = IoWords(NVME_NVM_COMMAND_DATASET_MANAGEMENT, 0);
  words.cdw11 = kDeallocate;
  standard_command::OfaFields fields;
  fields.direction = NVME_FROM_HOST_TO_DEV;
  fields.queue = NVME_IO_QUEUE;
  fields.dataLengthField = kRangeBytes;
  return standard_command::SendOfa(*this, m_controllerHandle, request, words, fields);
}

int NvmeSSD::AddDsmRange(DWORD lbaLow, DWORD lbaHigh, DWORD length) {
  if (m_dsmStart.GetSize() >= kMaxDsmRanges) return 0;
  m_dsmStart.Add(Lba(lbaLow, lbaHigh));
  m_dsmLength.Add(length);
  return 1;
}

int NvmeSSD::DoDsm() {
  const auto ranges = static_cast<DWORD>(m_dsmStart.GetSize());
  if (ranges == 0 || m_dsmLength.GetSize() == 0) return 0;
  RequestBuffer request(nvme_request::kOfaDataOffset + ranges * kRangeBytes);
  int result = 0;
  if (request.valid()) {
    for (DWORD i = 0; i < ranges; ++i) {
      const DsmRange range{0, m_dsmLength[i], m_dsmStart[i]};
      std::memcpy(request.data() + nvme_request::kOfaDataOffset + i * kRangeBytes, &range,
                  sizeof range);
    }
    CommandWords words = IoWords(NVME_NVM_COMMAND_DATASET_MANAGEMENT, (ranges - 1) & 0xFF);
    words.cdw11 = kDeallocate;
    standard_command::OfaFields fields;
    fields.direction = NVME_FROM_HOST_TO_DEV;
    fields.queue = NVME_IO_QUEUE;
    fields.dataLengthField = ranges * kRangeBytes;
    result = standard_command::SendOfa(*this, m_controllerHandle, request, words, fields);
  }
  m_dsmStart.RemoveAll();
  m_dsmLength.RemoveAll();
  return result;
}

int NvmeSSD::WriteUncorrectable(DWORD lba, WORD count) {
  RequestBuffer request(nvme_request::kOfaDataOffset + 4);
  CommandWords words = IoWords(NVME_NVM_COMMAND_WRITE_UNCORRECTABLE, lba);
  words.cdw12 = static_cast<WORD>(count - 1);
  standard_command::OfaFields fields;
  fields.queue = NVME_IO_QUEUE;
  fields.dataLengthField = 4;
  return standard_command::SendOfa(*this, m_controllerHandle, request, words, fields);
}
