// GetAdaptersAddresses: one IP_ADAPTER_ADDRESSES per adapter, with the names
// and descriptions placed after the records in the caller's buffer.
#include <cstring>
#include <vector>

#include "iphlpapi.h"
#include "platform/machine/services.h"

namespace {

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  // Rounds up to a multiple, for example AlignUp(5, 2) = 6.
  return (value + alignment - 1) / alignment * alignment;
}

// Includes the terminator, so L"ab" takes 6 bytes.
std::size_t WideBytes(const std::wstring& text) { return (text.size() + 1) * sizeof(WCHAR); }

// Bytes one adapter takes: the record, then its name, description, friendly
// name and empty DNS suffix.
std::size_t AdapterBytes(const platform::machine::NetworkAdapter& adapter) {
  std::size_t bytes = sizeof(IP_ADAPTER_ADDRESSES);
  // The ANSI name is rounded up to WCHAR size so the wide strings after it are aligned. A name
  // like "eth0" takes 5 bytes and rounds to 6.
  bytes += AlignUp(adapter.name.size() + 1, sizeof(WCHAR));
  bytes += WideBytes(adapter.description) + WideBytes(adapter.friendlyName) + sizeof(WCHAR);
  // Each adapter's share is rounded up so the next record starts aligned.
  return AlignUp(bytes, alignof(IP_ADAPTER_ADDRESSES));
}

}  // namespace

ULONG GetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved,
                           PIP_ADAPTER_ADDRESSES addresses, PULONG size) {
  (void)flags;
  if (size == nullptr || reserved != nullptr ||
      (family != AF_UNSPEC && family != AF_INET && family != AF_INET6)) {
    return ERROR_INVALID_PARAMETER;
  }
  const auto& adapters = platform::machine::Current().Os().adapters;
  // When the machine has no adapters, the call fails with ERROR_NO_DATA before *size is touched.
  if (adapters.empty()) return ERROR_NO_DATA;
  std::size_t needed = 0;
  for (const auto& adapter : adapters) needed += AdapterBytes(adapter);
  // A null buffer or a short size gets the exact byte count back in *size.
  if (addresses == nullptr || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  auto* base = reinterpret_cast<BYTE*>(addresses);
  // Zeroing leaves every unset field 0, including the last record's Next.
  std::memset(base, 0, needed);
  std::size_t at = 0;
  IP_ADAPTER_ADDRESSES* previous = nullptr;
  for (const auto& adapter : adapters) {
    auto* record = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(base + at);
    // Each adapter's strings start right after its own record, in the order AdapterBytes counts
    // them.
    std::size_t text = at + sizeof(IP_ADAPTER_ADDRESSES);
    auto placeWide = [&](const std::wstring& value) {
      auto* out = reinterpret_cast<WCHAR*>(base + text);
      std::memcpy(out, value.c_str(), WideBytes(value));
      text += WideBytes(value);
      return out;
    };
    record->u.s.Length = sizeof(IP_ADAPTER_ADDRESSES);
    record->u.s.IfIndex = adapter.ifIndex;
    record->AdapterName = reinterpret_cast<PCHAR>(base + text);
    std::memcpy(record->AdapterName, adapter.name.c_str(), adapter.name.size() + 1);
    text += AlignUp(adapter.name.size() + 1, sizeof(WCHAR));
    record->Description = placeWide(adapter.description);
    record->FriendlyName = placeWide(adapter.friendlyName);
    // An empty suffix is just the terminator, which is the lone sizeof(WCHAR) in AdapterBytes.
    record->DnsSuffix = placeWide(std::wstring());
    record->PhysicalAddressLength = static_cast<ULONG>(adapter.mac.size());
    if (!adapter.mac.empty()) {
      std::memcpy(record->PhysicalAddress, adapter.mac.data(), adapter.mac.size());
    }
    // MTU and link speeds are fixed values, the same for every adapter.
    record->Mtu = 1500;
    record->IfType = adapter.ifType;
    record->OperStatus = adapter.up ? IfOperStatusUp : IfOperStatusDown;
    record->Ipv6IfIndex = adapter.ifIndex;
    record->TransmitLinkSpeed = 1'000'000'000;
    record->ReceiveLinkSpeed = 1'000'000'000;
    if (previous != nullptr) previous->Next = record;
    previous = record;
    // The cursor advances by the same AdapterBytes that was summed into needed, so the writes stay
    // inside the size that was checked.
    at += AdapterBytes(adapter);
  }
  *size = static_cast<ULONG>(needed);
  return ERROR_SUCCESS;
}
