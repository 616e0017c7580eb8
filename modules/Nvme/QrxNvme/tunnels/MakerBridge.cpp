/*
 * Maps NVMe commands onto the bridge library's read and write calls. A read with data goes into a
 * page-aligned, zeroed staging buffer and reaches the caller only on result 0. A write passes the
 * caller's buffer straight through.
 */
#include "tunnels/MakerBridge.h"

#include <cstring>

#include "command/NvmeRequest.h"

int MakerBridge::Read(BYTE opcode, DWORD word1, DWORD word2, DWORD word3, void* data,
                      DWORD length) const {
  // With no data or no length nothing needs staging, so the caller's pointer goes to the library
  // as it is.
  if (length == 0 || data == nullptr)
    return nvme_.nvme_read(handle_, opcode, word1, word2, word3, data, length);
  nvme_request::RequestBuffer staging(length, 0);  // page-aligned, zeroed
  // An allocation failure gives -1 with no command sent.
  if (!staging.valid()) return -1;
  const int result = nvme_.nvme_read(handle_, opcode, word1, word2, word3, staging.data(), length);
  if (result == 0) std::memcpy(data, staging.data(), length);
  return result;
}

int MakerBridge::Write(BYTE opcode, DWORD word1, DWORD word2, DWORD word3, const void* data,
                       DWORD length) const {
  // The bridge library only reads a data-out buffer.
  return nvme_.nvme_write(handle_, opcode, word1, word2, word3, const_cast<void*>(data), length);
}
