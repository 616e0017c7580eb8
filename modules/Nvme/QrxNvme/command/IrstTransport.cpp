/*
 * Sends NVMe commands through the Intel RST miniport. Run passes Exchange the layout's area and
 * alignment with a lambda that fills the SRB header, address and command and then sends the buffer
 * in place. Completion dword 0 is read from the completion entry. RunVendor takes the area from
 * the vendor route and claims all of it as the data length. Send judges only the completion's
 * status code.
 */
#include "command/IrstTransport.h"

#include <cstdint>
#include <cstring>

#include "common/DeviceLog.h"

using nvme_request::RequestBuffer;

namespace {

// This is the first status code counted as success from the command-set and vendor ranges.
constexpr DWORD kFirstVendorStatus = 0x80;

}  // namespace

bool IrstTransport::Build(std::span<BYTE> request, const nvme_request::CommandWords& words,
                          DWORD dataLength) const {
  return nvme_request::FillIrstRequest(request, words, pathId_, dataLength);
}

int IrstTransport::Run(const NvmeCommand& command, const Layout& layout) const {
  return nvme_command::Exchange(command, {kDataOffset, kCompletionOffset}, layout.area,
                                layout.pageAligned, [&](RequestBuffer& request) {
                                  return Build(request.span(), command.words, layout.dataLength) &&
                                         Send(request.data(), request.size(), request.data(),
                                              request.size());
                                });
}

int IrstTransport::RunVendor(const NvmeVendorCommand& command) const {
  const DWORD area = vendor_command::RouteArea(command, VendorRoute::Irst);
  return Run(vendor_command::ToCommand(command, VendorRoute::Irst),
             Layout{.area = area, .dataLength = area});
}

int IrstTransport::Send(void* request, DWORD inLength, void* answer, DWORD outLength) const {
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(adapter_, IOCTL_SCSI_MINIPORT, request, inLength, answer,
                                  outLength, &returned, nullptr);
  if (!ok) {
    // Read before the logging below and restored before returning.
    const DWORD error = GetLastError();
    QRX_LOG(L"PassThroughIrst -> bRetValue: %d, hDevice: %d\n", ok,
            static_cast<int>(reinterpret_cast<std::intptr_t>(adapter_)));
    QRX_LOG(L"PassThroughIrst -> DeviceIoControl fail, GetLastError: %d\n", error);
    SetLastError(error);
    return 0;
  }
  // The driver passes command-set and vendor codes as they come; this route
  // counts them as success.
  const DWORD statusCode = nvme_request::StatusCodeOf(nvme_request::DwordAt(
      answer, outLength, kCompletionOffset + offsetof(NVME_COMPLETION_ENTRY, DW3)));
  // SC comes from completion DW3: 0x00 or 0x81 returns 1, while 0x02 is logged and returns 0.
  if (statusCode == 0 || statusCode >= kFirstVendorStatus) return 1;
  QRX_LOG(L"PassThroughIrst -> Get data error! pCplDword3->SF.SC: %u\n", statusCode);
  return 0;
}
