/*
 * Looks up devices of the current simulated machine for tests: the present node of a device key, a
 * disk's key and present node by its number, and the controller of an NVMe drive model.
 */
#include "machine_devices.h"

#include "sim/device_tree.h"
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"

namespace test_support {

DEVINST PresentInstance(const std::string& key) {
  const sim::DevNode* node = sim::Machine::Current().Devices().PresentByKey(key);
  return node == nullptr ? 0 : node->devInst;
}

std::string DiskKey(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? std::string() : disk->key;
}

// Chains the two lookups: the disk number gives its key, and the key gives the node present now.
DEVINST DiskInstance(DWORD number) { return PresentInstance(DiskKey(number)); }

sim::nvme::Controller& NvmeControllerOf(const std::string& key) {
  auto* model = dynamic_cast<sim::nvme::NvmeDriveModel*>(sim::Machine::Current().Model(key));
  return model->GetController();
}

}  // namespace test_support
