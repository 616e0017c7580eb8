// SetupDiGetDeviceRegistryPropertyW: registry properties in the caller's
// buffer, sized in bytes (sizeof(WCHAR) per character, terminators counted;
// a multi-string ends with an extra NUL).
#include <cstring>
#include <vector>

#include "device_info_set.h"
#include "setupapi.h"
#include "tree_access.h"
#include "win/base.h"
#include "winreg.h"

namespace {

// The property's value as the bytes the caller receives.
std::vector<BYTE> ValueBytes(const platform::machine::PropertyValue& value) {
  // Each text is copied with its terminator, so a REG_SZ of n characters gives (n + 1) *
  // sizeof(WCHAR) bytes; an empty strings list still yields one empty string.
  std::vector<BYTE> bytes;
  auto appendText = [&](const std::wstring& text) {
    const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
    bytes.insert(bytes.end(), begin, begin + (text.size() + 1) * sizeof(WCHAR));
  };
  switch (value.type) {
    case REG_SZ: appendText(value.strings.empty() ? std::wstring() : value.strings.front()); break;
    // Each string ends with its own NUL and the empty string adds the final one; for example, "A"
    // and "BC" give 2 + 3 + 1 = 6 characters' worth of bytes.
    case REG_MULTI_SZ: {
      for (const std::wstring& text : value.strings) appendText(text);
      appendText(std::wstring());
      break;
    }
    case REG_DWORD:
      bytes.resize(sizeof(DWORD));
      std::memcpy(bytes.data(), &value.dword, sizeof(DWORD));
      break;
    // Any other type, such as REG_BINARY, is returned byte for byte as stored.
    default: bytes = value.binary; break;
  }
  return bytes;
}

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       DWORD Property, PDWORD PropertyRegDataType,
                                       PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  const platform::devices::SetMember* member = platform::devices::FindMember(*set, DeviceInfoData);
  if (member == nullptr) return FALSE;
  if (Property >= SPDRP_MAXIMUM_PROPERTY) return Refuse(ERROR_INVALID_REG_PROPERTY);
  if (PropertyBuffer == nullptr && PropertyBufferSize != 0) return Refuse(ERROR_INVALID_PARAMETER);

  // The property is read from the live tree, not from the set's snapshot.
  platform::devices::TreeAccess access;
  const platform::machine::DeviceNode* node = access.PresentNode(member->devInst);
  // A member whose device has left the tree gives ERROR_NO_SUCH_DEVINST, and a property the node
  // lacks gives ERROR_INVALID_DATA.
  if (node == nullptr) return Refuse(ERROR_NO_SUCH_DEVINST);
  auto found = node->properties.find(Property);
  if (found == node->properties.end()) return Refuse(ERROR_INVALID_DATA);

  const std::vector<BYTE> bytes = ValueBytes(found->second);
  const auto size = static_cast<DWORD>(bytes.size());
  // Type and required size are written even when the buffer is too small, so a first call with
  // size 0 learns how much to allocate.
  if (PropertyRegDataType != nullptr) *PropertyRegDataType = found->second.type;
  if (RequiredSize != nullptr) *RequiredSize = size;
  if (PropertyBufferSize < size) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  // size can be 0 for an empty binary value; the copy is then skipped, so a null buffer of size 0
  // is never touched.
  if (size > 0) std::memcpy(PropertyBuffer, bytes.data(), size);
  return TRUE;
}
