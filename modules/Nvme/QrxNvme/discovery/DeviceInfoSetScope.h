// Owns one SetupAPI device set for the duration of an operation.
#pragma once

#include <setupapi.h>

#include "discovery/DevInstList.h"

class DeviceInfoSetScope {
 public:
  explicit DeviceInfoSetScope(HDEVINFO set) : set_(set) {}
  ~DeviceInfoSetScope() {
    if (valid()) SetupDiDestroyDeviceInfoList(set_);
  }
  DeviceInfoSetScope(const DeviceInfoSetScope&) = delete;
  DeviceInfoSetScope& operator=(const DeviceInfoSetScope&) = delete;

  [[nodiscard]] bool valid() const { return set_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HDEVINFO get() const { return set_; }

  // Member `index` into `data`; false past the last member.
  [[nodiscard]] bool Member(DWORD index, SP_DEVINFO_DATA& data) const {
    data = {};
    data.cbSize = sizeof(SP_DEVINFO_DATA);
    return SetupDiEnumDeviceInfo(set_, index, &data) != FALSE;
  }

  // Walks the set from member 0 until `device` is found.
  [[nodiscard]] bool Find(DEVINST device, SP_DEVINFO_DATA& data,
                          DWORD* memberIndex = nullptr) const {
    for (DWORD index = 0; Member(index, data); ++index) {
      if (data.DevInst == device) {
        if (memberIndex != nullptr) *memberIndex = index;
        return true;
      }
    }
    return false;
  }

  // A property change of member `data` through the class installer:
  // `stateChange` (DICS_ENABLE or DICS_DISABLE) in `scope`, hardware
  // profile 0. False when the parameters or the installer fail.
  [[nodiscard]] bool ChangeState(SP_DEVINFO_DATA& data, DWORD stateChange, DWORD scope) const {
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = stateChange;
    params.Scope = scope;
    params.HwProfile = 0;
    return SetupDiSetClassInstallParamsW(set_, &data, &params.ClassInstallHeader, sizeof(params)) !=
               FALSE &&
           SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set_, &data) != FALSE;
  }
  // Whether the last change of member `data` waits for a restart
  // (DI_NEEDREBOOT or DI_NEEDRESTART in its install parameters).
  [[nodiscard]] bool NeedsRestart(SP_DEVINFO_DATA& data) const {
    SP_DEVINSTALL_PARAMS_W install{};
    install.cbSize = sizeof(install);
    return SetupDiGetDeviceInstallParamsW(set_, &data, &install) != FALSE &&
           (install.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART)) != 0;
  }

  // The set of all present devices of all classes.
  [[nodiscard]] static HDEVINFO AllPresent() {
    return SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  }
  // The present devices that expose `interfaceClass`.
  [[nodiscard]] static HDEVINFO PresentInterfaces(const GUID& interfaceClass) {
    return SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  }

  // Appends every present device that exposes `interfaceClass`, in order;
  // the number appended (0 when the set cannot be built).
  static int AppendMembers(const GUID& interfaceClass, DevInstList& list) {
    DeviceInfoSetScope set(PresentInterfaces(interfaceClass));
    if (!set.valid()) return 0;
    int appended = 0;
    SP_DEVINFO_DATA data;
    for (DWORD index = 0; set.Member(index, data); ++index) {
      list.Add(data.DevInst);
      ++appended;
    }
    return appended;
  }

 private:
  HDEVINFO set_;
};
