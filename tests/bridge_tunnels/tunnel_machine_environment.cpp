// Before the first platform call, selects the tests' machine: the
// "usb-asmedia" machine with the "usb-jmicron" bridge added on port 2 as disk 2.
#include <nlohmann/json.hpp>

#include "test_machine.h"

namespace {

using nlohmann::json;

[[maybe_unused]] const bool g_machineWritten =
    !test_support::SelectMachine(
         "usb-asmedia",
         [](json& machine) {
           auto jmicron = sim::BuildTemplate("usb-jmicron");
           json* host = test_support::UsbHost(machine);
           json* jmicronHost = jmicron ? test_support::UsbHost(*jmicron) : nullptr;
           if (host == nullptr || jmicronHost == nullptr) return;
           json device = (*jmicronHost)["usb"]["devices"].at(0);
           device["port"] = 2;
           device["disk"]["number"] = 2;
           (*host)["usb"]["devices"].push_back(device);
         },
         "fw-tunnels")
         .empty();

}  // namespace
