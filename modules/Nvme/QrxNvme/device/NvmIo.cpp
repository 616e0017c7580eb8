// The NVM (I/O queue) commands: Compare, Dataset Management (one range, or
// the ranges collected with AddDsmRange) and Write Uncorrectable. They
// always build the OFA request, whatever the mode.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

// Compare sizes its data as count blocks of 512 bytes: count 8 reads and sends 4096 bytes.
constexpr DWORD kBlockBytes = 512;
// This value is written to CDW11 of Dataset Management, where NVMe defines bit 2 as the deallocate
// attribute.
constexpr DWORD kDeallocate = 4;
constexpr DWORD kNamespace = 1;

// This is the 16-byte NVMe range entry: context attributes, length in logical blocks and starting
// LBA. The static_assert holds the size a range list relies on.
struct DsmRange {
  DWORD attributes;
  DWORD length;
  ULONGLONG start;
};
static_assert(sizeof(DsmRange) == 16);

NvmeCommand IoCommand(BYTE opcode, DWORD cdw10) {
  NvmeCommand command;
  command.words.opcode = opcode;
  command.words.nsid = kNamespace;
  command.words.cdw10 = cdw10;
  return command;
}

// An I/O-queue request whose data area is the command's data.
OfaTransport::Layout IoLayout(DWORD area) { return {.area = area, .queue = NVME_IO_QUEUE}; }

// The high word is shifted above the low one: high 1 and low 0x10 give 0x100000010.
ULONGLONG Lba(DWORD low, DWORD high) { return static_cast<ULONGLONG>(high) << 32 | low; }

// Deallocates `ranges` (at most 256) in one command.
int SendRanges(const OfaTransport& ofa, const std::vector<DsmRange>& ranges) {
  const auto count = static_cast<DWORD>(ranges.size());
  // The range-count field is zero-based and 8 bits wide: one range writes 0 and 256 ranges write
  // 255, so at most 256 fit in one command.
  NvmeCommand command = IoCommand(NVME_NVM_COMMAND_DATASET_MANAGEMENT, (count - 1) & 0xFF);
  command.words.cdw11 = kDeallocate;
  command.phase = DataPhase::ToDevice;
  command.out = {reinterpret_cast<const BYTE*>(ranges.data()), count * sizeof(DsmRange)};
  return ofa.Run(command, IoLayout(count * sizeof(DsmRange)));
}

}  // namespace

// A zero count or null path returns 0 before the file is opened. The file must then supply all
// count × 512 bytes, or 0 is returned before any command is built.
int NvmeSSD::Compare(DWORD lba, WORD count, BYTE fua, const char* path) {
  if (count == 0 || path == nullptr) return 0;
  const DWORD dataBytes = static_cast<DWORD>(count) * kBlockBytes;
  FILE* file = nullptr;
  if (fopen_s(&file, path, "rb") != 0 || file == nullptr) {
    QRX_LOG(L"Compare -> Open data file fail!\n");
    return 0;
  }
  std::vector<BYTE> data(dataBytes);
  const std::size_t read = fread(data.data(), 1, dataBytes, file);
  fclose(file);
  if (read != dataBytes) {
    QRX_LOG(L"Compare -> Read data from file fail!\n");
    return 0;
  }
  NvmeCommand command = IoCommand(NVME_NVM_COMMAND_COMPARE, lba);
  // NLB is zero-based in the low bits and FUA is bit 30: count 8 with fua 1 gives 7 | 0x40000000.
  command.words.cdw12 = static_cast<DWORD>(count - 1) | static_cast<DWORD>(fua & 1) << 30;
  command.phase = DataPhase::ToDevice;
  command.out = data;
  return Ofa().Run(command, IoLayout(dataBytes));
}

int NvmeSSD::DataSetManagement(DWORD lbaLow, DWORD lbaHigh, DWORD length) {
  return SendRanges(Ofa(), {DsmRange{0, length, Lba(lbaLow, lbaHigh)}});
}

// Ranges queue in the object until DoDsm. Once 256 are held, each further range is rejected with
// 0.
int NvmeSSD::AddDsmRange(DWORD lbaLow, DWORD lbaHigh, DWORD length) {
  if (m_dsmStart.GetSize() >= kMaxDsmRanges) return 0;
  m_dsmStart.Add(Lba(lbaLow, lbaHigh));
  m_dsmLength.Add(length);
  return 1;
}

// All queued ranges go out in one command with attributes 0. Both arrays are emptied whatever the
// result, so a failed send is not retried.
int NvmeSSD::DoDsm() {
  const INT_PTR count = m_dsmStart.GetSize();
  if (count == 0 || m_dsmLength.GetSize() == 0) return 0;
  std::vector<DsmRange> ranges;
  for (INT_PTR i = 0; i < count; ++i) ranges.push_back(DsmRange{0, m_dsmLength[i], m_dsmStart[i]});
  const int result = SendRanges(Ofa(), ranges);
  m_dsmStart.RemoveAll();
  m_dsmLength.RemoveAll();
  return result;
}

// The zero-based block count fills the low 16 bits of CDW12 (count 1 writes 0), and no data area
// is sent.
int NvmeSSD::WriteUncorrectable(DWORD lba, WORD count) {
  NvmeCommand command = IoCommand(NVME_NVM_COMMAND_WRITE_UNCORRECTABLE, lba);
  command.words.cdw12 = static_cast<WORD>(count - 1);
  return Ofa().Run(command, IoLayout(OfaTransport::kNoDataArea));
}
