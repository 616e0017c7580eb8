/*
 * Answers the root hub and host controller requests that USB enumeration sends. The hub endpoint
 * looks up its host controller in the topology on each request and treats a device as plugged into
 * a port only while its device node is present. From that device's facts it builds the device,
 * configuration and string descriptors and the connection records. Name answers from the hub and
 * from the host controller share one routine that reports the full record size even when the name
 * does not fit, so a caller can retry with the right buffer.
 */
#include <cstring>
#include <vector>

#include "io_answers.h"
#include "setupapi.h"
#include "sim/machine.h"
#include "storage_endpoints.h"
#include "usbioctl.h"

namespace sim::storage {
namespace {

// String descriptor indexes placed in the device descriptor. Descriptor() serves the same indexes,
// so the two must stay in step.
constexpr UCHAR kStringManufacturer = 1;
constexpr UCHAR kStringProduct = 2;
constexpr UCHAR kStringSerial = 3;

USB_DEVICE_DESCRIPTOR DeviceDescriptor(const UsbDeviceInfo& device) {
  USB_DEVICE_DESCRIPTOR d{};
  d.bLength = sizeof(d);
  d.bDescriptorType = USB_DEVICE_DESCRIPTOR_TYPE;
  d.bcdUSB = 0x0320;
  d.bMaxPacketSize0 = 9;  // 512 bytes, as SuperSpeed devices encode it
  d.idVendor = device.vendorId;
  d.idProduct = device.productId;
  d.bcdDevice = device.bcdDevice;
  // A field that is empty in the device facts gets index 0, which tells the host no such string
  // exists.
  d.iManufacturer = device.manufacturer.empty() ? 0 : kStringManufacturer;
  d.iProduct = device.productText.empty() ? 0 : kStringProduct;
  d.iSerialNumber = device.serial.empty() ? 0 : kStringSerial;
  d.bNumConfigurations = 1;
  return d;
}

// Mass storage, bulk-only: one configuration, one interface, bulk IN and OUT.
std::vector<BYTE> ConfigurationDescriptor() {
  return {9,
          USB_CONFIGURATION_DESCRIPTOR_TYPE,
          32,
          0,
          1,
          1,
          0,
          0x80,
          112,
          9,
          USB_INTERFACE_DESCRIPTOR_TYPE,
          0,
          0,
          2,
          0x08,
          0x06,
          0x50,
          0,
          7,
          USB_ENDPOINT_DESCRIPTOR_TYPE,
          0x81,
          0x02,
          0x00,
          0x04,
          0,
          7,
          USB_ENDPOINT_DESCRIPTOR_TYPE,
          0x02,
          0x02,
          0x00,
          0x04,
          0};
}

// A string descriptor carries UTF-16LE text on the wire.
std::vector<BYTE> StringDescriptor(const std::string& text) {
  // The length byte is filled in last, once the vector's final size is known.
  std::vector<BYTE> bytes{0, USB_STRING_DESCRIPTOR_TYPE};
  // Each byte of the text is widened to one UTF-16 unit with a zero high byte. For example, "AB"
  // becomes 41 00 42 00 after the 2-byte head, so the length byte is 6.
  for (unsigned char c : text) {
    bytes.push_back(c);
    bytes.push_back(0);
  }
  bytes[0] = static_cast<BYTE>(bytes.size());
  return bytes;
}

}  // namespace

// Gives an empty string when the node is absent, when it lacks the property, or when the property
// holds no strings. Otherwise it gives the first string.
std::wstring PresentNodeText(Machine& machine, const std::string& deviceKey, DWORD property) {
  const DevNode* node = machine.Devices().PresentByKey(deviceKey);
  if (node == nullptr) return {};
  auto it = node->properties.find(property);
  if (it == node->properties.end() || it->second.strings.empty()) return {};
  return it->second.strings.front();
}

IoResult AnswerUsbName(const IoRequest& request, std::size_t prefixSize,
                       std::size_t actualLengthOffset, const std::wstring& name) {
  // The smallest acceptable output is the prefix plus one WCHAR, which leaves room for an empty
  // name's terminator.
  const std::size_t fixedSize = prefixSize + sizeof(WCHAR);
  if (request.out == nullptr || request.outSize < fixedSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // The size includes the terminator. For example, a 4-byte prefix with name "ABC" gives 4 + 4*2 =
  // 12. An output of 6 then gets ActualLength 12 and an empty name, and reports 6 bytes.
  const auto actual = static_cast<ULONG>(prefixSize + (name.size() + 1) * sizeof(WCHAR));
  std::memcpy(static_cast<BYTE*>(request.out) + actualLengthOffset, &actual, sizeof(actual));
  auto* text = reinterpret_cast<WCHAR*>(static_cast<BYTE*>(request.out) + prefixSize);
  if (request.outSize < actual) {
    text[0] = 0;  // too small for the name: the caller learns ActualLength
    return Succeed(static_cast<DWORD>(fixedSize));
  }
  std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return Succeed(actual);
}

// ---- Root hub ------------------------------------------------------------------

UsbHubEndpoint::UsbHubEndpoint(Machine& machine, std::string hostKey)
    : machine_(machine), hostKey_(std::move(hostKey)) {}

const ControllerInfo* UsbHubEndpoint::Host() const {
  return machine_.GetTopology().FindController(hostKey_);
}

// A device listed on the port but whose node is not present counts as unplugged, so connection
// queries report NoDeviceConnected for it.
const UsbDeviceInfo* UsbHubEndpoint::Connected(DWORD port) const {
  const ControllerInfo* host = Host();
  if (host == nullptr) return nullptr;
  for (const UsbDeviceInfo& device : host->usbDevices) {
    if (device.port == port && machine_.Devices().PresentByKey(device.key) != nullptr)
      return &device;
  }
  return nullptr;
}

IoResult UsbHubEndpoint::Handle(const IoRequest& request) {
  // Reads and writes are not served by a hub; only the listed IOCTLs are.
  if (request.kind != IoRequest::Kind::Ioctl) return Fail(ERROR_INVALID_FUNCTION);
  switch (request.code) {
    case IOCTL_USB_GET_NODE_INFORMATION: return NodeInformation(request);
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION:
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX: return ConnectionInformation(request);
    case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME: return DriverKeyName(request);
    case IOCTL_USB_GET_NODE_CONNECTION_NAME: return ConnectionName(request);
    case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: return Descriptor(request);
    default: return Fail(ERROR_INVALID_FUNCTION);
  }
}

IoResult UsbHubEndpoint::NodeInformation(const IoRequest& request) const {
  USB_NODE_INFORMATION info{};
  info.NodeType = UsbHub;
  USB_HUB_DESCRIPTOR& hub = info.u.HubInformation.HubDescriptor;
  hub.bDescriptorLength = 9;
  hub.bDescriptorType = USB_HUB_DESCRIPTOR_TYPE;
  const ControllerInfo* host = Host();
  // A missing host controller yields a hub with no ports rather than a failure.
  hub.bNumberOfPorts = static_cast<UCHAR>(host == nullptr ? 0 : host->usbPorts);
  hub.bPowerOnToPowerGood = 10;
  return AnswerRecord(request, info);
}

// The port number comes in the first ULONG of the caller's record.
static bool ReadPort(const IoRequest& request, std::size_t recordSize, ULONG& port) {
  // The input must hold the whole record for the request, not just the leading port number.
  if (request.in == nullptr || request.inSize < recordSize) return false;
  std::memcpy(&port, request.in, sizeof(port));
  return true;
}

IoResult UsbHubEndpoint::ConnectionInformation(const IoRequest& request) const {
  ULONG port = 0;
  // Both the input and the output must hold at least the fixed connection record. A short buffer
  // on either side fails with the same error.
  if (!ReadPort(request, sizeof(USB_NODE_CONNECTION_INFORMATION), port) || request.out == nullptr ||
      request.outSize < sizeof(USB_NODE_CONNECTION_INFORMATION)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  const ControllerInfo* host = Host();
  // Ports are 1-based. Port 0, or a port past the host's port count, is rejected.
  if (host == nullptr || port == 0 || port > host->usbPorts) return Fail(ERROR_INVALID_PARAMETER);
  USB_NODE_CONNECTION_INFORMATION_EX info{};  // same layout; byte 23 is LowSpeed or Speed
  info.ConnectionIndex = port;
  info.ConnectionStatus = NoDeviceConnected;
  std::vector<USB_PIPE_INFO> pipes;
  if (const UsbDeviceInfo* device = Connected(port)) {
    info.DeviceDescriptor = DeviceDescriptor(*device);
    info.CurrentConfigurationValue = 1;
    // On the older request this byte is LowSpeed, so 0 there means not low speed.
    info.Speed = request.code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX ? UsbSuperSpeed : 0;
    info.DeviceIsHub = FALSE;
    // Each connected port gets its own address, one above its port number. For example, port 3
    // gets address 4.
    info.DeviceAddress = static_cast<USHORT>(port + 1);
    info.ConnectionStatus = DeviceConnected;
    const std::vector<BYTE> config = ConfigurationDescriptor();
    // These offsets must match where the endpoint descriptors sit in the byte list of
    // ConfigurationDescriptor().
    for (std::size_t at : {std::size_t{18}, std::size_t{25}}) {
      USB_PIPE_INFO pipe{};
      std::memcpy(&pipe.EndpointDescriptor, config.data() + at, sizeof(USB_ENDPOINT_DESCRIPTOR));
      pipes.push_back(pipe);
    }
    info.NumberOfOpenPipes = static_cast<ULONG>(pipes.size());
  }
  // The pipe records follow the fixed record directly, as the EX layout expects.
  std::vector<BYTE> bytes(sizeof(info) + pipes.size() * sizeof(USB_PIPE_INFO));
  std::memcpy(bytes.data(), &info, sizeof(info));
  if (!pipes.empty()) {
    std::memcpy(bytes.data() + sizeof(info), pipes.data(), pipes.size() * sizeof(USB_PIPE_INFO));
  }
  // Pipes that do not fit are left out; the fixed part always fits here.
  return Succeed(CopyOut(request, bytes.data(), static_cast<DWORD>(bytes.size())));
}

IoResult UsbHubEndpoint::DriverKeyName(const IoRequest& request) const {
  ULONG port = 0;
  if (!ReadPort(request, sizeof(USB_NODE_CONNECTION_DRIVERKEY_NAME), port)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  const ControllerInfo* host = Host();
  if (host == nullptr || port == 0 || port > host->usbPorts) return Fail(ERROR_INVALID_PARAMETER);
  const UsbDeviceInfo* device = Connected(port);
  // The port is in range but nothing present is plugged in, so there is no driver key to report.
  if (device == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  IoResult result =
      AnswerUsbName(request, offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName),
                    offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, ActualLength),
                    PresentNodeText(machine_, device->key, SPDRP_DRIVER));
  // The port number is written back into the record's first field. This happens after the name is
  // written because input and output may share the same buffer.
  if (result.ok) std::memcpy(request.out, &port, sizeof(port));
  return result;
}

IoResult UsbHubEndpoint::ConnectionName(const IoRequest& request) const {
  ULONG port = 0;
  if (!ReadPort(request, sizeof(USB_NODE_CONNECTION_NAME), port)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  const ControllerInfo* host = Host();
  if (host == nullptr || port == 0 || port > host->usbPorts) return Fail(ERROR_INVALID_PARAMETER);
  // Only hubs have a node name; the devices here are not hubs.
  IoResult result = AnswerUsbName(request, offsetof(USB_NODE_CONNECTION_NAME, NodeName),
                                  offsetof(USB_NODE_CONNECTION_NAME, ActualLength), L"");
  // Echoes the port into the record's first field, as DriverKeyName does.
  if (result.ok) std::memcpy(request.out, &port, sizeof(port));
  return result;
}

IoResult UsbHubEndpoint::Descriptor(const IoRequest& request) const {
  USB_DESCRIPTOR_REQUEST head{};
  // The output must hold at least the request header that is echoed back ahead of the descriptor
  // data.
  if (InputRecord(request, head) == nullptr || request.out == nullptr ||
      request.outSize < sizeof(USB_DESCRIPTOR_REQUEST)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  // There is no separate range check here: Connected() finds nothing for port 0 or an unknown
  // port, so those fail as not connected.
  const UsbDeviceInfo* device = Connected(head.ConnectionIndex);
  if (device == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<BYTE> data;
  // The high byte of wValue selects the descriptor type and the low byte the index. For example,
  // 0x0302 asks for string index 2, the product text.
  const UCHAR type = static_cast<UCHAR>(head.SetupPacket.wValue >> 8);
  const UCHAR index = static_cast<UCHAR>(head.SetupPacket.wValue & 0xFF);
  if (type == USB_DEVICE_DESCRIPTOR_TYPE) {
    const USB_DEVICE_DESCRIPTOR d = DeviceDescriptor(*device);
    data.assign(reinterpret_cast<const BYTE*>(&d), reinterpret_cast<const BYTE*>(&d) + sizeof(d));
  } else if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE && index == 0) {
    data = ConfigurationDescriptor();
  } else if (type == USB_STRING_DESCRIPTOR_TYPE && index == 0) {
    data = {4, USB_STRING_DESCRIPTOR_TYPE, 0x09, 0x04};  // English (United States)
  } else if (type == USB_STRING_DESCRIPTOR_TYPE && index == kStringManufacturer) {
    data = StringDescriptor(device->manufacturer);
  } else if (type == USB_STRING_DESCRIPTOR_TYPE && index == kStringProduct) {
    data = StringDescriptor(device->productText);
  } else if (type == USB_STRING_DESCRIPTOR_TYPE && index == kStringSerial) {
    data = StringDescriptor(device->serial);
  } else {
    return Fail(ERROR_GEN_FAILURE);  // the device stalls the request
  }
  // The data is capped by the shortest of three limits: the descriptor's size, the setup packet's
  // wLength and the space after the header. For example, wLength 9 on a configuration request
  // returns only its first 9 bytes.
  const std::size_t room = request.outSize - sizeof(USB_DESCRIPTOR_REQUEST);
  const std::size_t count = std::min<std::size_t>({data.size(), head.SetupPacket.wLength, room});
  // The header is copied back ahead of the data, so the caller finds its request at the start of
  // the output.
  std::memcpy(request.out, &head, sizeof(head));
  std::memcpy(static_cast<BYTE*>(request.out) + sizeof(head), data.data(), count);
  return Succeed(static_cast<DWORD>(sizeof(head) + count));
}

// ---- Host controller ---------------------------------------------------------------

UsbHostEndpoint::UsbHostEndpoint(Machine& machine, std::string key)
    : machine_(machine), key_(std::move(key)) {}

IoResult UsbHostEndpoint::Handle(const IoRequest& request) {
  if (request.kind != IoRequest::Kind::Ioctl) return Fail(ERROR_INVALID_FUNCTION);
  // Both host answers share this layout: ActualLength at offset 0, followed by the name.
  const std::size_t nameAt = offsetof(USB_ROOT_HUB_NAME, RootHubName);
  if (request.code == IOCTL_USB_GET_ROOT_HUB_NAME) {
    const ControllerInfo* host = machine_.GetTopology().FindController(key_);
    std::wstring name = host == nullptr ? std::wstring() : host->rootHubInterfacePath;
    // A path missing that prefix is used as it stands; a missing controller gives an empty name.
    if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);  // the link name, without its prefix
    return AnswerUsbName(request, nameAt, 0, name);
  }
  if (request.code == IOCTL_GET_HCD_DRIVERKEY_NAME) {
    // The driver key comes from this controller's own present node. An absent node gives an empty
    // name, not a failure.
    return AnswerUsbName(request, nameAt, 0, PresentNodeText(machine_, key_, SPDRP_DRIVER));
  }
  return Fail(ERROR_INVALID_FUNCTION);
}

}  // namespace sim::storage
