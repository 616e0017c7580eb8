// The disks of the line's machines by number: their keys and device nodes.
#include "qc1300_machine.h"
#include "sim/device_tree.h"
#include "sim/machine.h"

namespace qc1300_test {

std::string DiskKey(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? std::string() : disk->key;
}

DEVINST DiskInstance(DWORD number) {
  const sim::DevNode* node = sim::Machine::Current().Devices().PresentByKey(DiskKey(number));
  return node == nullptr ? 0 : node->devInst;
}

}  // namespace qc1300_test
