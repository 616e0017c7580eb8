/*
 * Builds the Linux device paths the machine shows and finds one by path. For each NVMe controller
 * whose drive model is an NVMe drive model, it adds a controller node `/dev/nvmeN` and a namespace
 * node `/dev/nvmeNn1`. It then adds one `/dev/sgN` node per disk, in topology order.
 * `FindLinuxNode` returns the first node whose path matches exactly, or null.
 */
#include "sim/linux_nodes.h"

#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"
#include "sim/topology.h"

namespace sim {

std::vector<LinuxNode> LinuxDeviceNodes(Machine& machine) {
  std::vector<LinuxNode> nodes;
  const Topology& topology = machine.GetTopology();
  // Only controllers that pass both checks take a number, so skipped ones leave no gap: an NVMe, a
  // RAID and an NVMe controller become nvme0 and nvme1.
  unsigned controllerIndex = 0;
  for (const ControllerInfo& controller : topology.controllers) {
    // Only a controller Linux would drive with its nvme driver: behind Intel
    // RST or without an NVMe model there is no controller to pass commands to.
    if (controller.kind != ControllerKind::Nvme) continue;
    // `Machine::Model` builds the model on first use, so listing the nodes can create a model and
    // its state folder.
    if (dynamic_cast<nvme::NvmeDriveModel*>(machine.Model(controller.key)) == nullptr) continue;
    const std::string base = "/dev/nvme" + std::to_string(controllerIndex);
    // Stays 0 when the controller has no disks or its first disk key is not in the topology.
    DWORD diskNumber = 0;
    if (!controller.diskKeys.empty()) {
      if (const DiskInfo* disk = topology.FindDisk(controller.diskKeys.front()))
        diskNumber = disk->number;
    }
    nodes.push_back(
        {LinuxNode::Kind::NvmeController, base, controller.key, diskNumber, controllerIndex});
    nodes.push_back(
        {LinuxNode::Kind::NvmeNamespace, base + "n1", controller.key, diskNumber, controllerIndex});
    ++controllerIndex;
  }
  // The sg numbers are counted apart from the nvme ones and cover every disk, including disks
  // behind NVMe controllers.
  unsigned diskIndex = 0;
  for (const DiskInfo& disk : topology.disks) {
    nodes.push_back({LinuxNode::Kind::ScsiGeneric, "/dev/sg" + std::to_string(diskIndex), disk.key,
                     disk.number, diskIndex});
    ++diskIndex;
  }
  return nodes;
}

const LinuxNode* FindLinuxNode(const std::vector<LinuxNode>& nodes, std::string_view path) {
  for (const LinuxNode& node : nodes) {
    if (node.path == path) return &node;
  }
  return nullptr;
}

}  // namespace sim
