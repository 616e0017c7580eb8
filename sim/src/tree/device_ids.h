// Windows' texts for the simulated devices: instance IDs, hardware and
// compatible IDs, interface paths, class GUIDs and registry property codes.
#pragma once

#include <string>
#include <vector>

#include "guiddef.h"
#include "sim/topology.h"
#include "win/types.h"

namespace sim::device_ids {

// Device registry property codes (SPDRP_*).
inline constexpr DWORD kDeviceDesc = 0x00;
inline constexpr DWORD kHardwareId = 0x01;
inline constexpr DWORD kCompatibleIds = 0x02;
inline constexpr DWORD kService = 0x04;
inline constexpr DWORD kClass = 0x07;
inline constexpr DWORD kClassGuid = 0x08;
inline constexpr DWORD kDriver = 0x09;
inline constexpr DWORD kMfg = 0x0B;
inline constexpr DWORD kFriendlyName = 0x0C;
inline constexpr DWORD kLocationInformation = 0x0D;
inline constexpr DWORD kPhysicalDeviceObjectName = 0x0E;
inline constexpr DWORD kUiNumber = 0x10;
inline constexpr DWORD kBusNumber = 0x15;
inline constexpr DWORD kEnumeratorName = 0x16;
inline constexpr DWORD kAddress = 0x1C;

// Device setup classes.
inline constexpr GUID kClassScsiAdapter = {
    0x4D36E97B, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID kClassHdc = {
    0x4D36E96A, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID kClassDiskDrive = {
    0x4D36E967, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID kClassSystem = {
    0x4D36E97D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID kClassVolume = {
    0x71A27CDD, 0x812A, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
inline constexpr GUID kClassUsb = {
    0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Device interface classes.
inline constexpr GUID kInterfaceStoragePort = {
    0x2ACCFE60, 0xC130, 0x11D2, {0xB0, 0x82, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
inline constexpr GUID kInterfaceDisk = {
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
inline constexpr GUID kInterfaceVolume = {
    0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
inline constexpr GUID kInterfaceUsbHub = {
    0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
inline constexpr GUID kInterfaceUsbDevice = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
inline constexpr GUID kInterfaceUsbHostController = {
    0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};

// A stable 8-hex-digit text for an instance suffix ("4&1a2b3c4d&0&...").
[[nodiscard]] std::wstring SuffixHash(std::wstring_view seed);

// PCI: "PCI\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01\4&<hash>&0&<slot>".
[[nodiscard]] std::wstring PciInstanceId(const ControllerInfo& controller);
[[nodiscard]] std::vector<std::wstring> PciHardwareIds(const ControllerInfo& controller);
[[nodiscard]] std::vector<std::wstring> PciCompatibleIds(const ControllerInfo& controller);

// SCSI inquiry fields as the disk class pads them ('_' for blanks).
[[nodiscard]] std::wstring DiskIdField(std::string_view text, std::size_t width);
// USB disks take the serial number of their USB device (parentId's last part).
[[nodiscard]] std::wstring DiskInstanceId(const DiskInfo& disk, const std::wstring& parentId,
                                          DWORD pathId);
[[nodiscard]] std::vector<std::wstring> DiskHardwareIds(const DiskInfo& disk);
[[nodiscard]] std::vector<std::wstring> DiskCompatibleIds(const DiskInfo& disk);

[[nodiscard]] std::wstring UsbDeviceInstanceId(const UsbDeviceInfo& device);
[[nodiscard]] std::wstring VolumeInstanceId(const VolumeInfo& volume, ULONGLONG partitionOffset);

// "\\?\" + the instance ID with '\' as '#', then "#{interface guid}", in lower case.
// An instance ID as symbolic-link names spell it: lower case, "#" for "\\".
[[nodiscard]] std::wstring LinkForm(std::wstring_view instanceId);
[[nodiscard]] std::wstring InterfacePath(std::wstring_view instanceId, const GUID& interfaceClass);
// "{4d36e97b-...}\0001" as the DRIVER property names the driver key.
[[nodiscard]] std::wstring DriverKey(const GUID& classGuid, DWORD index);
[[nodiscard]] std::wstring GuidWide(const GUID& guid);  // upper case, braces

}  // namespace sim::device_ids
