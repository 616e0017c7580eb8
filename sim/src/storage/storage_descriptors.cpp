/*
 * Builds the adapter and device descriptors as byte vectors and hands them to one shared answer
 * routine. That routine applies the query-type rules and the partial-copy rule, so both
 * descriptors behave alike for existence queries, for short outputs and for outputs that take only
 * the header.
 */
#include "storage_descriptors.h"

#include <cstring>
#include <vector>

#include "io_answers.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace sim::storage {
namespace {

// Answers a descriptor held in `bytes` (whose first 8 bytes are the header):
// an existence query succeeds with nothing; a standard query gets as much of
// the descriptor as fits, at least the header.
IoResult AnswerDescriptor(const IoRequest& request, const STORAGE_PROPERTY_QUERY& query,
                          const std::vector<BYTE>& bytes) {
  // Only the two query types are accepted. Any other QueryType fails before the output is
  // examined.
  if (query.QueryType == PropertyExistsQuery) return Succeed(0);
  if (query.QueryType != PropertyStandardQuery) return Fail(ERROR_INVALID_PARAMETER);
  // An output of exactly the header size gets just the header, from which a caller can read Size
  // and ask again with a larger buffer.
  if (request.out == nullptr || request.outSize < sizeof(STORAGE_DESCRIPTOR_HEADER)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  return Succeed(CopyOut(request, bytes.data(), static_cast<DWORD>(bytes.size())));
}

// Appends the text plus a terminating zero and returns the offset where the text begins. For
// example, on a 40-byte vector, "ATA" returns 40 and grows the vector to 44.
DWORD AppendText(std::vector<BYTE>& bytes, const std::string& text) {
  const auto offset = static_cast<DWORD>(bytes.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return offset;
}

}  // namespace

IoResult AnswerAdapterProperty(Machine& machine, const std::string& key, const IoRequest& request,
                               const STORAGE_PROPERTY_QUERY& query, AdapterFacts adapter) {
  // The facts arrive by value, so the fault's zero affects only this answer and never the
  // endpoint's stored adapter.
  if (machine.GetFaults().ZeroesMaxTransfer(key)) adapter.maximumTransferLength = 0;
  STORAGE_ADAPTER_DESCRIPTOR descriptor{};
  descriptor.Version = sizeof(descriptor);
  descriptor.Size = sizeof(descriptor);
  descriptor.MaximumTransferLength = adapter.maximumTransferLength;
  // Derived from the transfer length in 4096-byte pages plus one. For example, 131072 gives 33,
  // and a zeroed length still gives 1.
  descriptor.MaximumPhysicalPages = adapter.maximumTransferLength / 4096 + 1;
  descriptor.AlignmentMask = adapter.alignmentMask;
  descriptor.CommandQueueing = TRUE;
  descriptor.BusType = static_cast<BYTE>(adapter.busType);
  descriptor.BusMajorVersion = 1;
  descriptor.SrbType = 1;      // extended SRBs
  descriptor.AddressType = 0;  // bus target LUN addressing
  std::vector<BYTE> bytes(sizeof(descriptor));
  std::memcpy(bytes.data(), &descriptor, sizeof(descriptor));
  return AnswerDescriptor(request, query, bytes);
}

IoResult AnswerDeviceProperty(const IoRequest& request, const STORAGE_PROPERTY_QUERY& query,
                              const DiskFacts& disk) {
  STORAGE_DEVICE_DESCRIPTOR descriptor{};
  // The vector starts as room for the fixed part; the strings follow it. The offsets and Size are
  // known only after appending, so the fixed part is copied in last and only up to
  // RawDeviceProperties, which leaves the strings intact.
  std::vector<BYTE> bytes(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
  descriptor.VendorIdOffset = AppendText(bytes, disk.info.vendor);
  descriptor.ProductIdOffset = AppendText(bytes, disk.info.product);
  descriptor.ProductRevisionOffset = AppendText(bytes, disk.info.revision);
  // An empty serial gets offset 0 and adds no bytes.
  descriptor.SerialNumberOffset =
      disk.info.serial.empty() ? 0 : AppendText(bytes, disk.info.serial);
  descriptor.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
  descriptor.Size = static_cast<DWORD>(bytes.size());
  descriptor.DeviceType = 0;  // direct-access block device
  descriptor.RemovableMedia = FALSE;
  descriptor.CommandQueueing = disk.busType != BusTypeUsb;
  descriptor.BusType = disk.busType;
  std::memcpy(bytes.data(), &descriptor, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
  return AnswerDescriptor(request, query, bytes);
}

}  // namespace sim::storage
