// The endpoints behind disks, volumes, storage ports and USB hubs. Each gives
// the answers that belong to the device itself (numbers, addresses, layout,
// descriptors, hub nodes) and hands every other request to the drive model of
// its controller; without a model such a request fails with
// ERROR_INVALID_FUNCTION.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ntddscsi.h"
#include "sim/endpoint.h"
#include "sim/topology.h"
#include "winioctl.h"

namespace sim {
class Machine;
}

namespace sim::storage {

// What the port driver reports about an adapter (StorageAdapterProperty).
struct AdapterFacts {
  STORAGE_BUS_TYPE busType = BusTypeUnknown;
  DWORD maximumTransferLength = 0;
  DWORD alignmentMask = 0;
};

class PortEndpoint final : public Endpoint {
 public:
  PortEndpoint(Machine& machine, std::string key, AdapterFacts adapter);
  [[nodiscard]] std::string TraceName() const override { return key_; }
  [[nodiscard]] IoResult Handle(const IoRequest& request) override;

 private:
  Machine& machine_;
  std::string key_;
  AdapterFacts adapter_;
};

struct DiskFacts {
  DiskInfo info;         // as machine.json describes the disk
  std::string modelKey;  // controller or USB device whose model serves the disk
  SCSI_ADDRESS address{};
  STORAGE_BUS_TYPE busType = BusTypeUnknown;
  AdapterFacts adapter;
};

class DiskEndpoint final : public Endpoint {
 public:
  DiskEndpoint(Machine& machine, DiskFacts facts);
  [[nodiscard]] std::string TraceName() const override { return facts_.info.key; }
  [[nodiscard]] IoResult Handle(const IoRequest& request) override;
  [[nodiscard]] DWORD Number() const { return facts_.info.number; }

 private:
  [[nodiscard]] IoResult QueryProperty(const IoRequest& request);
  [[nodiscard]] IoResult DriveLayout(const IoRequest& request) const;
  [[nodiscard]] IoResult SetCache(const IoRequest& request);
  void RemoveVolumesWithoutPartition();
  [[nodiscard]] IoResult ToModel(const IoRequest& request);

  Machine& machine_;
  DiskFacts facts_;
  DISK_CACHE_INFORMATION cache_{};
};

class VolumeEndpoint final : public Endpoint {
 public:
  VolumeEndpoint(std::string traceName, DWORD partitionNumber, std::shared_ptr<DiskEndpoint> disk);
  [[nodiscard]] std::string TraceName() const override { return traceName_; }
  [[nodiscard]] IoResult Handle(const IoRequest& request) override;

 private:
  std::string traceName_;
  DWORD partitionNumber_;
  std::shared_ptr<DiskEndpoint> disk_;
};

// A USB root hub: its ports and what is plugged into them.
class UsbHubEndpoint final : public Endpoint {
 public:
  UsbHubEndpoint(Machine& machine, std::string hostKey);
  [[nodiscard]] std::string TraceName() const override { return hostKey_ + ".hub"; }
  [[nodiscard]] IoResult Handle(const IoRequest& request) override;

 private:
  [[nodiscard]] const ControllerInfo* Host() const;
  // The device on a 1-based port while its device node is present.
  [[nodiscard]] const UsbDeviceInfo* Connected(DWORD port) const;
  [[nodiscard]] IoResult NodeInformation(const IoRequest& request) const;
  [[nodiscard]] IoResult ConnectionInformation(const IoRequest& request) const;
  [[nodiscard]] IoResult DriverKeyName(const IoRequest& request) const;
  [[nodiscard]] IoResult ConnectionName(const IoRequest& request) const;
  [[nodiscard]] IoResult Descriptor(const IoRequest& request) const;

  Machine& machine_;
  std::string hostKey_;
};

// A USB host controller: the name of its root hub and its driver key.
class UsbHostEndpoint final : public Endpoint {
 public:
  UsbHostEndpoint(Machine& machine, std::string key);
  [[nodiscard]] std::string TraceName() const override { return key_; }
  [[nodiscard]] IoResult Handle(const IoRequest& request) override;

 private:
  Machine& machine_;
  std::string key_;
};

// Text of a device registry property of the present node standing for a key.
[[nodiscard]] std::wstring PresentNodeText(Machine& machine, const std::string& deviceKey,
                                           DWORD property);
// Writes {header fields..., WCHAR name[]} answers: the USB name records put
// ActualLength (the full record size) after `prefixSize` bytes already
// filled, then the name as far as it fits.
[[nodiscard]] IoResult AnswerUsbName(const IoRequest& request, std::size_t prefixSize,
                                     std::size_t actualLengthOffset, const std::wstring& name);

}  // namespace sim::storage
