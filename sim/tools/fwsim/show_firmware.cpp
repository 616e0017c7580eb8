// fwsim show: each NVMe drive's firmware as its firmware slot log reports it.
// The drive is asked directly, not through a route: looking at a machine
// sends no device request (nothing in the trace) and meets no injected fault.
#include <array>
#include <iostream>
#include <string>

#include "commands.h"
#include "show_sections.h"
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"

namespace fwsim {
namespace {

using sim::nvme::NvmeCommand;
using sim::nvme::Queue;

// Get Log Page of the firmware slot information (log 03h, 512 bytes): byte 0
// is AFI (bits 2:0 the running slot, bits 6:4 the slot the next reset
// activates, 0 for none), revisions of slots 1 to 7 at 8 + 8 * (slot - 1).
constexpr BYTE kGetLogPage = 0x02;
constexpr BYTE kFirmwareSlotLog = 0x03;
constexpr std::size_t kSlotLogBytes = 512;
constexpr std::size_t kRevisionOffset = 8;
constexpr std::size_t kRevisionBytes = 8;
constexpr int kSlots = 7;

std::string Revision(const std::array<BYTE, kSlotLogBytes>& log, int slot) {
  const std::size_t at = kRevisionOffset + kRevisionBytes * static_cast<std::size_t>(slot - 1);
  std::string text(reinterpret_cast<const char*>(log.data() + at), kRevisionBytes);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

void ShowController(const std::string& key, sim::nvme::Controller& controller) {
  std::cout << "  " << key << "  ";
  if (controller.Offline()) {
    std::cout << "no answer: the drive lost its power (back at the next power cycle)\n";
    return;
  }
  NvmeCommand command;
  command.opcode = kGetLogPage;
  command.nsid = 0xFFFFFFFF;
  command.cdw10 = kFirmwareSlotLog | ((kSlotLogBytes / 4 - 1) << 16);
  std::array<BYTE, kSlotLogBytes> log{};
  const auto completion = controller.Execute(Queue::Admin, command, log);
  if (!completion.Ok()) {
    std::cout << "firmware slot log refused (SCT " << int{completion.Sct()} << ", SC "
              << int{completion.Sc()} << ")\n";
    return;
  }
  const int running = log[0] & 0x07;
  const int next = (log[0] >> 4) & 0x07;
  std::cout << "runs " << controller.ActiveRevision() << " from slot " << running << "; ";
  if (next == 0) {
    std::cout << "nothing pending for the next reset\n";
  } else {
    std::cout << "the next reset activates slot " << next << " (" << Revision(log, next) << ")\n";
  }
  std::cout << "    slots:";
  for (int slot = 1; slot <= kSlots; ++slot) {
    const std::string revision = Revision(log, slot);
    if (!revision.empty()) std::cout << "  " << slot << " " << revision;
  }
  std::cout << "\n";
}

}  // namespace

void ShowDriveFirmware(sim::Machine& machine) {
  std::cout << "\nDrive firmware (firmware slot log):";
  bool any = false;
  for (const std::string& key : machine.ModelKeys()) {
    auto* model = dynamic_cast<sim::nvme::NvmeDriveModel*>(machine.Model(key));
    if (model == nullptr) continue;
    if (!any) std::cout << "\n";
    any = true;
    sim::nvme::Controller& controller = model->GetController();
    controller.SetCommandFaults({});  // the drive as it stands, not as a fault answers
    ShowController(key, controller);
  }
  if (!any) std::cout << " no NVMe drive on PCIe\n";
}

}  // namespace fwsim
