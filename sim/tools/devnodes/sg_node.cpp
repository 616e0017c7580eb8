/*
 * Serves SCSI generic ioctls by mapping sg version 3 requests onto Windows calls on the open's
 * disk handle. SgIoctl switches on the request. SG_IO checks the header, gathers any scatter list
 * into one buffer through DataBuffer, and sends a SCSI_PASS_THROUGH_DIRECT record with a sense
 * buffer after it. It then scatters read data back and fills the header's status fields. The
 * address queries go through IOCTL_SCSI_GET_ADDRESS. Timeout and reserved size live in the
 * OpenNode, so they persist per open, and the other queries answer constants.
 */
#include "sg_node.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "errno_map.h"
#include "ntddscsi.h"
#include "windows.h"

namespace devnodes {
namespace {

// The number SG_GET_VERSION_NUM writes to the caller's int.
constexpr int kSgVersion = 30536;  // 3.5.36: the v3 interface
// The midlayer's own requests that sg passes down (<scsi/scsi.h> numbers).
constexpr unsigned long kScsiIoctlGetIdLun = 0x5382;
constexpr unsigned long kScsiIoctlGetBusNumber = 0x5386;
// SCSI status CHECK CONDITION: sense bytes are copied to the caller only with this status.
constexpr BYTE kCheckCondition = 0x02;
// DRIVER_SENSE, reported in driver_status whenever sense bytes were counted.
constexpr unsigned short kDriverSense = 0x08;
// The sense buffer size. It is a BYTE, so it can be compared with mx_sb_len directly.
constexpr BYTE kSenseBytes = 96;  // the midlayer's sense buffer
// The peripheral type reported by SG_GET_SCSI_ID for every disk.
constexpr int kTypeDisk = 0x00;

int Fail(int error) {
  errno = error;
  return -1;
}

// The sense array sits right after the pass-through structure, and SenseInfoOffset is its offset
// within this struct. The same struct serves as the DeviceIoControl input and output.
struct PassThroughRecord {
  SCSI_PASS_THROUGH_DIRECT sptd;
  BYTE sense[kSenseBytes];
};

// The data of one request in one piece: the caller's buffer, or the
// gathered pieces of its scatter list.
class DataBuffer {
 public:
  // Without iovecs the span aliases dxferp and nothing is copied. With them, dxferp holds
  // iovec_count sg_iovec entries gathered into dxfer_len bytes. Pieces are copied in only for data
  // going to the device.
  DataBuffer(const sg_io_hdr& header, bool toDevice) : header_(header) {
    if (header.iovec_count == 0) {
      data_ = std::span<BYTE>(static_cast<BYTE*>(header.dxferp), header.dxfer_len);
      return;
    }
    gathered_.resize(header.dxfer_len);
    size_t at = 0;
    for (const sg_iovec& piece : Pieces()) {
      // Pieces are clamped to the total: with dxfer_len 100 and two 64-byte pieces, 64 and then 36
      // bytes are taken, and later pieces take 0.
      const size_t n = std::min(piece.iov_len, gathered_.size() - at);
      if (toDevice) std::memcpy(gathered_.data() + at, piece.iov_base, n);
      at += n;
    }
    // data_ views gathered_, which must not be resized afterwards.
    data_ = gathered_;
  }
  [[nodiscard]] std::span<BYTE> Data() const { return data_; }
  // Scatters what came from the device back into the caller's pieces.
  void Scatter() const {
    // Without iovecs the device wrote straight into dxferp.
    if (header_.iovec_count == 0) return;
    size_t at = 0;
    for (const sg_iovec& piece : Pieces()) {
      const size_t n = std::min(piece.iov_len, gathered_.size() - at);
      std::memcpy(piece.iov_base, gathered_.data() + at, n);
      at += n;
    }
  }

 private:
  // With iovec_count nonzero, dxferp is read as the scatter list, not as data.
  [[nodiscard]] std::span<const sg_iovec> Pieces() const {
    return {static_cast<const sg_iovec*>(header_.dxferp), header_.iovec_count};
  }
  // A reference to the caller's header, so a DataBuffer must not outlive the sg_io_hdr it was
  // built from.
  const sg_io_hdr& header_;
  std::vector<BYTE> gathered_;
  std::span<BYTE> data_;
};

int SgIo(const OpenNode& open, sg_io_hdr* header) {
  if (header == nullptr) return Fail(EFAULT);
  // Only the v3 header, whose interface_id is 'S', is accepted. Anything else reports ENOSYS.
  if (header->interface_id != 'S') return Fail(ENOSYS);
  if (header->cmdp == nullptr) return Fail(EFAULT);
  // The CDB must be from 6 bytes up to the size of the pass-through's Cdb array, or EMSGSIZE.
  if (header->cmd_len < 6 || header->cmd_len > sizeof(SCSI_PASS_THROUGH_DIRECT{}.Cdb))
    return Fail(EMSGSIZE);
  BYTE dataIn = SCSI_IOCTL_DATA_UNSPECIFIED;
  switch (header->dxfer_direction) {
    case SG_DXFER_NONE: break;
    case SG_DXFER_TO_DEV: dataIn = SCSI_IOCTL_DATA_OUT; break;
    case SG_DXFER_FROM_DEV:
    // TO_FROM_DEV counts as data-in: the buffer is not sent, only filled from the device.
    case SG_DXFER_TO_FROM_DEV: dataIn = SCSI_IOCTL_DATA_IN; break;
    default: return Fail(EINVAL);
  }
  // A zero length means no transfer, whatever direction was asked.
  if (header->dxfer_len == 0) dataIn = SCSI_IOCTL_DATA_UNSPECIFIED;
  if (dataIn != SCSI_IOCTL_DATA_UNSPECIFIED && header->dxferp == nullptr) return Fail(EFAULT);
  // Gathers the pieces only when the data goes out to the device.
  const DataBuffer data(*header, dataIn == SCSI_IOCTL_DATA_OUT);

  PassThroughRecord record{};
  record.sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  record.sptd.CdbLength = header->cmd_len;
  record.sptd.SenseInfoLength = kSenseBytes;
  record.sptd.SenseInfoOffset = offsetof(PassThroughRecord, sense);
  record.sptd.DataIn = dataIn;
  record.sptd.DataTransferLength = dataIn == SCSI_IOCTL_DATA_UNSPECIFIED ? 0 : header->dxfer_len;
  record.sptd.DataBuffer = dataIn == SCSI_IOCTL_DATA_UNSPECIFIED ? nullptr : data.Data().data();
  // sg timeouts are in milliseconds and Windows wants seconds, never 0: 60000 gives 60, and 500 or
  // 0 give 1.
  record.sptd.TimeOutValue = std::max<DWORD>(1, header->timeout / 1000);
  std::memcpy(record.sptd.Cdb, header->cmdp, header->cmd_len);
  DWORD returned = 0;
  if (!DeviceIoControl(open.disk, IOCTL_SCSI_PASS_THROUGH_DIRECT, &record, sizeof(record), &record,
                       sizeof(record), &returned, nullptr)) {
    // A failed DeviceIoControl maps GetLastError to errno and leaves the header's output fields
    // untouched.
    return Fail(ErrnoOf(GetLastError()));
  }
  // Only read data has to reach the caller's scatter pieces.
  if (dataIn == SCSI_IOCTL_DATA_IN) data.Scatter();

  const BYTE status = record.sptd.ScsiStatus;
  // Sense is counted only for CHECK CONDITION, using the length the port left in the record.
  const BYTE senseBytes = status == kCheckCondition ? record.sptd.SenseInfoLength : 0;
  // Limited by mx_sb_len, and nothing is written when the caller gave no sense buffer.
  const BYTE written = header->sbp == nullptr ? 0 : std::min(senseBytes, header->mx_sb_len);
  if (written != 0) std::memcpy(header->sbp, record.sense, written);
  header->status = status;
  // The status shifted right by one, as sg reports it: CHECK CONDITION 0x02 becomes 0x01.
  header->masked_status = static_cast<unsigned char>((status >> 1) & 0x7F);
  header->msg_status = 0;
  header->sb_len_wr = written;
  header->host_status = 0;
  header->driver_status = senseBytes != 0 ? kDriverSense : 0;
  const DWORD moved = dataIn == SCSI_IOCTL_DATA_UNSPECIFIED ? 0 : record.sptd.DataTransferLength;
  // The bytes not moved: a 512-byte request that moved 200 leaves 312. With no transfer, resid is
  // the whole dxfer_len.
  header->resid = static_cast<int>(header->dxfer_len - std::min(moved, header->dxfer_len));
  header->duration = 0;
  // Any nonzero SCSI status marks the request as checked.
  header->info = status != 0 ? SG_INFO_CHECK : SG_INFO_OK;
  return 0;
}

// The disk's place on its adapter, as the port reports it.
bool ScsiAddress(const OpenNode& open, SCSI_ADDRESS& address) {
  DWORD returned = 0;
  return DeviceIoControl(open.disk, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof(address),
                         &returned, nullptr) != FALSE;
}

// The id is zeroed first, so fields not set here read as 0. The queue depths are fixed at 1.
int ScsiId(const OpenNode& open, sg_scsi_id* id) {
  if (id == nullptr) return Fail(EFAULT);
  SCSI_ADDRESS address{};
  if (!ScsiAddress(open, address)) return Fail(ErrnoOf(GetLastError()));
  std::memset(id, 0, sizeof(*id));
  id->host_no = address.PortNumber;
  id->channel = address.PathId;
  id->scsi_id = address.TargetId;
  id->lun = address.Lun;
  id->scsi_type = kTypeDisk;
  id->h_cmd_per_lun = 1;
  id->d_queue_depth = 1;
  return 0;
}

// Packs target, LUN, path and port into bytes 0 through 3: port 1, path 0, target 2, LUN 0 give
// 0x01000002. out must hold two ints.
int IdLun(const OpenNode& open, int* out) {
  if (out == nullptr) return Fail(EFAULT);
  SCSI_ADDRESS address{};
  if (!ScsiAddress(open, address)) return Fail(ErrnoOf(GetLastError()));
  out[0] =
      address.TargetId | (address.Lun << 8) | (address.PathId << 16) | (address.PortNumber << 24);
  out[1] = address.PortNumber;  // host unique id
  return 0;
}

// Writes value through the caller's int pointer, or returns EFAULT for a null argument.
int PutInt(void* argument, int value) {
  if (argument == nullptr) return Fail(EFAULT);
  *static_cast<int*>(argument) = value;
  return 0;
}

}  // namespace

int SgIoctl(OpenNode& open, unsigned long request, void* argument) {
  switch (request) {
    case SG_IO: return SgIo(open, static_cast<sg_io_hdr*>(argument));
    case SG_GET_VERSION_NUM: return PutInt(argument, kSgVersion);
    // SG_GET_TIMEOUT is the only query whose answer is the return value itself.
    case SG_GET_TIMEOUT: return open.timeoutJiffies;  // the value itself, not through the argument
    case SG_SET_TIMEOUT:
      if (argument == nullptr) return Fail(EFAULT);
      // A negative timeout is refused with EIO. Any other value is stored as given.
      if (*static_cast<int*>(argument) < 0) return Fail(EIO);
      open.timeoutJiffies = *static_cast<int*>(argument);
      return 0;
    case SG_GET_RESERVED_SIZE: return PutInt(argument, open.reservedSize);
    case SG_SET_RESERVED_SIZE:
      if (argument == nullptr) return Fail(EFAULT);
      // A negative size is refused with EINVAL. Any other value is stored without rounding or a
      // limit.
      if (*static_cast<int*>(argument) < 0) return Fail(EINVAL);
      open.reservedSize = *static_cast<int*>(argument);
      return 0;
    case SG_EMULATED_HOST: return PutInt(argument, 0);
    // A fixed scatter-list size limit, 128, answered for every disk.
    case SG_GET_SG_TABLESIZE: return PutInt(argument, 128);
    case SG_GET_SCSI_ID: return ScsiId(open, static_cast<sg_scsi_id*>(argument));
    case kScsiIoctlGetIdLun: return IdLun(open, static_cast<int*>(argument));
    // The bus number reported is the adapter's port number.
    case kScsiIoctlGetBusNumber: {
      SCSI_ADDRESS address{};
      if (!ScsiAddress(open, address)) return Fail(ErrnoOf(GetLastError()));
      return PutInt(argument, address.PortNumber);
    }
    default:
      if (Debugging())
        std::fprintf(stderr, "fwsim devnodes: %s: ioctl 0x%lx not served\n", open.node.path.c_str(),
                     request);
      return Fail(ENOTTY);
  }
}

}  // namespace devnodes
