/*
 * Moves a device to another driver service in every place the machine keeps the binding: the
 * node's Service property, the topology's controller entries, the live drive model and the machine
 * description on disk. It then schedules the restart and records a trace event. The matching uses
 * the node's device key.
 */
#include "driver_binding.h"

#include "platform/text.h"
#include "sim/drive_model.h"
#include "sim/machine.h"
#include "sim/pnp.h"
#include "sim/trace.h"
#include "tree/device_ids.h"

namespace sim {

void RebindController(Machine& machine, DWORD devInst, const std::wstring& service,
                      ULONGLONG delayMs) {
  std::lock_guard lock(machine.Lock());
  DevNode* node = machine.Devices().Change(devInst);
  // An unknown instance changes nothing and records no event.
  if (node == nullptr) return;
  PropertyValue value;
  value.type = 1;  // REG_SZ
  value.strings = {service};
  node->properties[device_ids::kService] = value;
  const std::string key = node->deviceKey;
  for (ControllerInfo& controller : machine.GetTopology().controllers) {
    if (controller.key == key) controller.service = service;
  }
  if (DriveModel* model = machine.Model(key)) model->BindService(service);
  (void)Machine::EditDescription(machine.Folder(), [&](nlohmann::json& description) {
    for (nlohmann::json& controller : description["pci"]) {
      if (controller.value("key", "") == key) controller["service"] = platform::ToUtf8(service);
    }
  });
  // Scheduled only after every copy of the binding names the new service.
  ScheduleDriverRestart(machine, devInst, delayMs);
  machine.GetTrace().Event(
      "driver-rebind",
      {{"device", key}, {"service", platform::ToUtf8(service)}, {"delay_ms", delayMs}});
}

}  // namespace sim
