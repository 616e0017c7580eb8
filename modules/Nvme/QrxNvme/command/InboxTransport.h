// The Windows inbox NVMe driver's route: protocol commands
// (IOCTL_STORAGE_PROTOCOL_COMMAND) and protocol-specific property queries
// (IOCTL_STORAGE_QUERY_PROPERTY) on the disk handle, and the "FIRMWARE"
// requests on the controller handle; the only caller of DeviceIoControl for
// them.
//
// Layout of a protocol command: STORAGE_PROTOCOL_COMMAND (80 bytes), the
// 64-byte command at 80, 64 bytes of error information at 144, the data from
// 208; the to-device or from-device length and offset follow the direction.
// A property query: STORAGE_PROPERTY_QUERY's head and the protocol-specific
// record (48 bytes), the data after it; the answer overwrites it with a data
// descriptor. Quirks: a command succeeds on ReturnStatus 1 alone; a query's
// answer is the call's result, its data valid only with a valid descriptor.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <span>

#include "command/NvmeCommand.h"
#include "command/NvmeVendorCommand.h"
#include "command/WindowsFirmware.h"

class InboxTransport {
 public:
  static constexpr DWORD kDataOffset = nvme_request::kInboxDataOffset;
  static constexpr DWORD kReturnDataOffset =
      offsetof(STORAGE_PROTOCOL_COMMAND, FixedProtocolReturnData);

  // What one property query asks.
  struct PropertyQuery {
    STORAGE_PROPERTY_ID property = StorageAdapterProtocolSpecificProperty;
    DWORD dataType = 0;
    DWORD value = 0;     // CNS, log id or feature id
    DWORD subValue = 0;  // per operation
    DWORD length = 0;    // NVMe data bytes
  };
  // The log lines of one operation's query, and the check its data needs.
  struct QueryTexts {
    const wchar_t* allocationFailed = L"";
    const wchar_t* descriptorInvalid = L"";  // its one argument is GetLastError
    bool logsDescriptor = false;             // then the descriptor's Version and Size
    const wchar_t* succeeded = L"";
    const wchar_t* dataInvalid = nullptr;
    bool (*dataValid)(std::span<const BYTE> data) = nullptr;
  };

  InboxTransport(HANDLE disk, HANDLE controller) : disk_(disk), controller_(controller) {}

  // A protocol command with a data area of `area` bytes.
  [[nodiscard]] int Run(const NvmeCommand& command, DWORD area) const;
  [[nodiscard]] int RunVendor(const NvmeVendorCommand& command) const;
  // The builder: the command's head and command; the data area is the rest.
  [[nodiscard]] static bool Build(std::span<BYTE> request, const nvme_request::CommandWords& words,
                                  DWORD direction);
  // The sender: 1 when the call succeeded and ReturnStatus is 1.
  [[nodiscard]] int Send(void* request, DWORD inLength, void* answer, DWORD outLength) const;

  // Sends the query. Only when the call succeeded and the answer is valid
  // does `in` receive the window at `inOffset` of the data and *dw0 the
  // completion dword 0. Answers the call's result, valid or not.
  [[nodiscard]] int Query(const PropertyQuery& query, const QueryTexts& texts, std::span<BYTE> in,
                          DWORD inOffset, DWORD* dw0) const;

  [[nodiscard]] WindowsFirmware Firmware() const {
    return WindowsFirmware(controller_, WindowsFirmware::Dialect::Inbox);
  }

 private:
  HANDLE disk_;
  HANDLE controller_;
};
