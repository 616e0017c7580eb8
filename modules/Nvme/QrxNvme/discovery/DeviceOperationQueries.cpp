// DeviceOperation: instance IDs, registry properties, interface paths and
// device relations from the device manager.
#include <cstring>
#include <memory>
#include <new>

#include "common/DeviceLog.h"
#include "discovery/DeviceInfoSetScope.h"
#include "discovery/DeviceOperation.h"

namespace {

// Size in characters of the instance-ID buffer, which differs between the program and library
// builds.
constexpr ULONG kInstanceIdChars = kProgramRevision ? 256 : 1024;

// The values of the registry types REG_SZ and REG_MULTI_SZ, the only two property types
// GetDevPropertyStr turns into text.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegMultiSz = 7;

// Characters of a property buffer of `bytes` bytes, plus room for two zeros.
int PropertyChars(DWORD bytes) { return static_cast<int>(bytes / sizeof(WCHAR)) + 2; }

}  // namespace

// The result of CM_Get_Device_IDW is ignored; the zeroed buffer makes a failure yield an empty id,
// which callers treat as no device.
void DeviceOperation::GetDeviceInstanceId(DEVINST device, CString& id) {
  id.Empty();
  WCHAR buffer[kInstanceIdChars] = {};
  (void)CM_Get_Device_IDW(device, buffer, kInstanceIdChars, 0);
  // Forces termination in case the buffer was filled to its last character.
  buffer[kInstanceIdChars - 1] = L'\0';
  id += buffer;
}

bool DeviceOperation::GetDevPropertyStr(DEVINST device, DWORD property, CString& text) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetDevPropertyStr";
  text.Empty();
  DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  if (!set.valid()) {
    QRX_LOG(L"%s -> Get device infolist fail!\n", kName);
    return false;
  }
  SP_DEVINFO_DATA data;
  if (!set.Find(device, data)) return false;

  DWORD type = 0;
  DWORD required = 0;
  // The sizing call passes no buffer; if it succeeds or reports zero bytes, there is nothing to
  // read and the method returns false.
  if (SetupDiGetDeviceRegistryPropertyW(set.get(), &data, property, &type, nullptr, 0, &required) ||
      required == 0) {
    return false;
  }
  // Two extra zeroed characters follow the data; a 10-byte property gives a 7-character buffer, so
  // the data stays terminated even without its own trailing zeros.
  const int chars = PropertyChars(required);
  std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[static_cast<size_t>(chars)]());
  if (!buffer) return false;
  if (!SetupDiGetDeviceRegistryPropertyW(set.get(), &data, property, &type,
                                         reinterpret_cast<BYTE*>(buffer.get()), required,
                                         &required)) {
    return false;
  }
  // Any other property type returns true with text left empty.
  if (type == kRegSz) {
    text += buffer.get();
  } else if (type == kRegMultiSz) {
    // JoinMultiSz gets the whole buffer length, so the list's separating zeros become tabs up to
    // the two guard characters.
    JoinMultiSz(buffer.get(), chars, text);
  }
  return true;
}

bool DeviceOperation::GetDevPropertyDWORD(DEVINST device, DWORD property, DWORD& value) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetDevPropertyDWORD";
  DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  if (!set.valid()) {
    if constexpr (kProgramRevision) {
      QRX_LOG(L"%s-> Get device infolist fail!\n", kName);
    } else {
      QRX_LOG(L"%s -> Get device infolist fail!\n", kName);
    }
    return false;
  }
  SP_DEVINFO_DATA data;
  if (!set.Find(device, data)) return false;

  DWORD type = 0;
  DWORD required = 0;
  BYTE small[sizeof(DWORD)] = {};
  // A property of up to 4 bytes is read in this one call.
  if (SetupDiGetDeviceRegistryPropertyW(set.get(), &data, property, &type, small, sizeof(small),
                                        &required)) {
    std::memcpy(&value, small, sizeof(DWORD));
    return true;
  }
  // A failure that needs at most 4 bytes is a real error, not a short buffer.
  if (required <= sizeof(DWORD)) return false;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[required]());
  if (!buffer) return false;
  if (!SetupDiGetDeviceRegistryPropertyW(set.get(), &data, property, &type, buffer.get(), required,
                                         &required)) {
    return false;
  }
  // For a larger property, only its first 4 bytes become value.
  std::memcpy(&value, buffer.get(), sizeof(DWORD));
  return true;
}

bool DeviceOperation::GetDevPathForCreatefile(DEVINST device, const GUID* interfaceClass,
                                              CString& path) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetDevPathForCreatefile";
  path.Empty();
  CString instanceId;
  GetDeviceInstanceId(device, instanceId);
  // No ID (DEVINST 0, or a device that no longer exists): an empty
  // enumerator would ask for every present device's interfaces.
  if (instanceId.IsEmpty()) return false;
  // The set holds only this instance's interfaces of interfaceClass, so the first interface whose
  // detail can be read gives the path.
  DeviceInfoSetScope set(
      SetupDiGetClassDevsW(interfaceClass, instanceId.GetString(), nullptr,
                           DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) {
    QRX_LOG(L"%s -> Get device infolist fail!\n", kName);
    return false;
  }
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    // Running out of interfaces ends the search with false.
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, interfaceClass, index, &interfaceData))
      return false;
    DWORD required = 0;
    (void)SetupDiGetDeviceInterfaceDetailW(set.get(), &interfaceData, nullptr, 0, &required,
                                           nullptr);
    // A size smaller than the fixed header means there is no usable detail, so that interface is
    // skipped.
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::unique_ptr<BYTE[]> storage(new (std::nothrow) BYTE[required]());
    if (!storage) return false;
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.get());
    // cbSize must be the fixed structure size, not the allocated size.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set.get(), &interfaceData, detail, required, nullptr,
                                          nullptr))
      continue;
    // Counts the characters that fit after the DevicePath offset; wcsnlen bounds the copy so a
    // missing terminator cannot run past the allocation.
    const size_t chars =
        (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    path = CString(detail->DevicePath, static_cast<int>(wcsnlen(detail->DevicePath, chars)));
    if constexpr (kProgramRevision) QRX_LOG(L"%s -> %s\n", kName, path.GetString());
    return true;
  }
}

// Appends the parent's children in order, the device itself included; returns false with nothing
// appended when the device has no parent or the parent reports no child.
bool DeviceOperation::GetSiblingDevices(DEVINST device, DevInstList& list) {
  DEVINST parent = 0;
  if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) return false;
  DEVINST child = 0;
  if (CM_Get_Child(&child, parent, 0) != CR_SUCCESS) return false;
  list.Add(child);
  DEVINST sibling = 0;
  while (CM_Get_Sibling(&sibling, child, 0) == CR_SUCCESS) {
    list.Add(sibling);
    child = sibling;
  }
  return true;
}

// Builds text by prepending lines, so the siblings appear in reverse order below the ancestors,
// and any text already in the caller's string ends up last. At depth 3 this gives the depth-1
// ancestor with 1 tab, the parent with 2, then each sibling after 3 tabs with a space or, for this
// device, a star; the root at depth 0 gets no line.
void DeviceOperation::GetDevRelationInDeviceManagement(DEVINST device, CString& text) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetDevRelationInDeviceManagement";
  // Stays 0 if CM_Get_Depth fails, which gives the sibling lines no extra tabs and produces no
  // ancestor lines.
  ULONG depth = 0;
  (void)CM_Get_Depth(&depth, device, 0);

  DevInstList siblings;
  (void)GetSiblingDevices(device, siblings);
  for (INT_PTR i = 0; i < siblings.GetSize(); ++i) {
    CString description;
    (void)GetDevPropertyStr(siblings[i], SPDRP_DEVICEDESC, description);
    QRX_LOG(L"%s -> %s\n", kName, description.GetString());
    CString line(L"\r\n");
    for (ULONG tab = 1; tab < depth; ++tab) line += L'\t';
    line += siblings[i] == device ? L"\t*" : L"\t ";
    line += description;
    text = line + text;
  }

  DEVINST current = device;
  for (ULONG level = depth; level > 1; --level) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, current, 0) != CR_SUCCESS) break;
    current = parent;
    CString description;
    (void)GetDevPropertyStr(current, SPDRP_DEVICEDESC, description);
    QRX_LOG(L"%s -> %s\n", kName, description.GetString());
    CString line(L"\r\n");
    for (ULONG tab = 0; tab < level - 1; ++tab) line += L'\t';
    line += description;
    text = line + text;
  }
}

// version and date are emptied first and filled only when a compatible driver's description
// contains the device's description.
bool DeviceOperation::GetDeviceDriverVerAndDate(DEVINST device, CString& version, CString& date) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetDeviceDriverVerAndDate";
  version.Empty();
  date.Empty();
  CString instanceId;
  GetDeviceInstanceId(device, instanceId);
  if (instanceId.IsEmpty()) return false;
  DeviceInfoSetScope set(
      SetupDiGetClassDevsW(nullptr, instanceId.GetString(), nullptr,
                           DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) {
    QRX_LOG(L"%s -> Get device infolist fail!\n", kName);
    return false;
  }
  SP_DEVINFO_DATA data;
  DWORD memberIndex = 0;
  if (!set.Find(device, data, &memberIndex)) return false;
  CString description;
  (void)GetDevPropertyStr(device, SPDRP_DEVICEDESC, description);
  // From here on, every path destroys the driver list before returning.
  if (!SetupDiBuildDriverInfoList(set.get(), &data, SPDIT_COMPATDRIVER)) return false;

  bool found = false;
  for (DWORD index = memberIndex;; ++index) {
    SP_DRVINFO_DATA_V2_W driver{};
    driver.cbSize = sizeof(driver);
    if (!SetupDiEnumDriverInfoW(set.get(), &data, SPDIT_COMPATDRIVER, index, &driver)) break;
    // The first match wins; FormatDriverVersion and FormatDriverDate write into the caller's
    // strings.
    if (CString(driver.Description).Find(description.GetString()) >= 0) {
      FormatDriverVersion(driver.DriverVersion, version);
      FormatDriverDate(driver.DriverDate, date);
      found = true;
      break;
    }
  }
  (void)SetupDiDestroyDriverInfoList(set.get(), &data, SPDIT_COMPATDRIVER);
  return found;
}

bool DeviceOperation::GetBDFNumByDevInst(DEVINST device, int& bus, int& deviceNumber,
                                         int& function) {
  // All three stay -1 unless both properties are read, so any failure leaves them at -1.
  bus = deviceNumber = function = -1;
  DWORD busNumber = 0;
  DWORD address = 0;
  if (!GetDevPropertyDWORD(device, SPDRP_BUSNUMBER, busNumber)) return false;
  if (!GetDevPropertyDWORD(device, SPDRP_ADDRESS, address)) return false;
  bus = static_cast<int>(busNumber);
  // The address property holds the device number in its high 16 bits and the function in its low
  // 16; 0x00020001 gives device 2, function 1.
  deviceNumber = static_cast<int>(address >> 16);
  function = static_cast<int>(address & 0xFFFF);
  if constexpr (kProgramRevision) {
    QRX_LOG(L"%s -> busNum %d devNum %d funNum %d address 0x%X\n",
            L"DeviceOperation::GetBDFNumByDevInst", bus, deviceNumber, function, address);
  }
  return true;
}

bool DeviceOperation::RescanDevices() {
  DEVINST root = 0;
  // A null device ID locates the root of the device tree; re-enumerating it with flags 0 rescans
  // the tree beneath it.
  if (CM_Locate_DevNode_ExW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL, nullptr) != CR_SUCCESS)
    return false;
  return CM_Reenumerate_DevNode_Ex(root, 0, nullptr) == CR_SUCCESS;
}
